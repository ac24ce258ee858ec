#pragma once

#include "platform/FileLocations.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace pellora::fuzz {

// A private home for a harness: HOME and the XDG folders point into a fresh temporary folder,
// so nothing a harness does reaches the user's own files. It answers as the standard folders.
class FuzzHome : public platform::FileLocations {
public:
    FuzzHome() {
        if (!root_.isValid()) {
            std::fprintf(stderr, "cannot make a temporary folder\n");
            std::abort();
        }
        for (const char* name : {"home", "data", "config", "cache", "runtime"}) {
            QDir(root_.path()).mkpath(QString::fromLatin1(name));
        }
        QFile::setPermissions(path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", QFile::encodeName(path("home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(path("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(path("cache")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }

    QString path(const QString& relative) const { return root_.filePath(relative); }

    QString applicationSupportDirectory() const override { return path("data"); }
    QString applicationsDirectory() const override { return path("home/Applications"); }
    QString temporaryDirectory() const override { return path("tmp"); }
    QString configurationDirectory() const override { return path("config"); }
    QString homeDirectory() const override { return path("home"); }

    // Writes `bytes` to `relative`, making its folders; aborts when that cannot be done.
    QString write(const QString& relative, const QByteArray& bytes) const {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            std::abort();
        }
        return file;
    }

private:
    QTemporaryDir root_;
};

// Stops the run with a message; libFuzzer keeps the input that led here.
[[noreturn]] inline void fault(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace pellora::fuzz
