// The bundle signing tool shipped inside Pellora.app: it seals a bundle's contents in a manifest
// and checks a bundle against its manifest. Nothing on Linux enforces the seal; it tells a
// complete, unaltered copy from a damaged one.
//
//   codesign [--force] [--deep] --sign - <bundle>     exit 0, or 1 with one line
//   codesign --verify [--strict] <bundle>             exit 0, or 1 with one line
// Anything else is a usage error: exit 2.
#include "codesign/BundleManifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

using pellora::codesign::BundleManifest;

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return 1;
}

int usage(const char* problem) {
    std::fprintf(stderr,
                 "codesign: %s\nusage: codesign [--force] [--deep] --sign - <bundle>\n"
                 "       codesign --verify [--strict] <bundle>\n",
                 problem);
    return 2;
}

QString manifestPath(const QString& bundle) {
    return bundle + QLatin1Char('/') + QLatin1String(BundleManifest::relativePath);
}

int sign(const QString& bundle, bool force) {
    const QString manifest = manifestPath(bundle);
    if (!force && QFileInfo::exists(manifest)) {
        return fail(bundle + QStringLiteral(": is already signed"));
    }
    // The folder is part of what is sealed, so it exists before the contents are read.
    if (!QDir().mkpath(QFileInfo(manifest).absolutePath())) {
        return fail(QFileInfo(manifest).absolutePath() + QStringLiteral(": cannot be created"));
    }
    QString error;
    const std::optional<QByteArray> contents = BundleManifest::compute(bundle, &error);
    if (!contents) {
        return fail(error);
    }
    QSaveFile file(manifest);
    if (!file.open(QIODevice::WriteOnly) || file.write(*contents) != contents->size() ||
        !file.commit()) {
        return fail(manifest + QStringLiteral(": ") + file.errorString());
    }
    return 0;
}

int verify(const QString& bundle) {
    QFile file(manifestPath(bundle));
    if (!QFileInfo(file.fileName()).isFile() || QFileInfo(file.fileName()).isSymLink()) {
        return fail(bundle + QStringLiteral(": code object is not signed at all"));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(file.fileName() + QStringLiteral(": ") + file.errorString());
    }
    const QByteArray sealed = file.readAll();
    QString error;
    const std::optional<QByteArray> current = BundleManifest::compute(bundle, &error);
    if (!current) {
        return fail(error);
    }
    const QString difference = BundleManifest::firstDifference(sealed, *current);
    if (!difference.isEmpty()) {
        return fail(bundle + QStringLiteral(": a sealed resource is missing or invalid: ") +
                    difference);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool force = false;
    bool signing = false;
    bool verifying = false;
    QString identity;
    QString bundle;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--force")) {
            force = true;
        } else if (argument == QLatin1String("--deep") || argument == QLatin1String("--strict")) {
            // Nested code is sealed with the rest, and every check is strict.
        } else if (argument == QLatin1String("--sign")) {
            if (++i == arguments.size()) {
                return usage("--sign needs an identity");
            }
            signing = true;
            identity = arguments.at(i);
        } else if (argument == QLatin1String("--verify")) {
            verifying = true;
        } else if (argument.startsWith(QLatin1Char('-'))) {
            return usage("unknown option");
        } else if (!bundle.isEmpty()) {
            return usage("one bundle at a time");
        } else {
            bundle = argument;
        }
    }
    if (signing == verifying) {
        return usage("give either --sign or --verify");
    }
    if (bundle.isEmpty()) {
        return usage("no bundle given");
    }
    if (signing && identity != QLatin1String("-")) {
        return fail(identity + QStringLiteral(": no identity found (only ad hoc signing, \"-\")"));
    }
    const QFileInfo folder(bundle);
    if (!folder.isDir() || folder.isSymLink()) {
        return fail(bundle + QStringLiteral(": not a bundle folder"));
    }
    const QString path = QDir::cleanPath(folder.absoluteFilePath());
    return signing ? sign(path, force) : verify(path);
}
