/*
 * Describes a bundle as sorted text, one line per path, and compares two such texts. Computing
 * walks the tree, writes a line by the kind of each entry and sorts at the end; comparing splits
 * both texts back into maps keyed by path and walks them side by side. Both halves rely on
 * percent-encoding, which keeps spaces and line breaks out of the fields.
 */
#include "codesign/BundleManifest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include <sys/stat.h>

namespace pellora::codesign {

namespace fs = std::filesystem;

const char* const BundleManifest::relativePath = "Contents/_CodeSignature/CodeResources";

namespace {

// Paths and link targets may hold any byte but '/' and NUL; the lines hold them percent-encoded.
QByteArray encoded(const std::string& bytes) {
    // The slash stays readable, while a space becomes %20 and a line break %0A, so neither can
    // split a field or a line.
    return QByteArray::fromStdString(bytes).toPercentEncoding("/");
}

std::optional<QByteArray> fileHash(const fs::path& path, QString* error) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file through the device in pieces, so a large binary need not fit in memory.
    if (!hash.addData(&file)) {
        *error = QStringLiteral("%1: cannot be read").arg(file.fileName());
        return std::nullopt;
    }
    return hash.result().toHex();
}

// The line's path, which every line ends with.
QByteArray pathOf(const QByteArray& line) {
    // The last space always precedes the path, since encoded paths hold none: "folder
    // Contents/My%20App" gives "Contents/My%20App". A line without a space is returned whole,
    // because -1 + 1 is 0.
    return line.mid(line.lastIndexOf(' ') + 1);
}

std::map<QByteArray, QByteArray> byPath(const QByteArray& manifest) {
    std::map<QByteArray, QByteArray> lines;
    for (const QByteArray& line : manifest.split('\n')) {
        if (!line.isEmpty()) {
            // If a path occurs twice, emplace keeps the first line and drops the later one.
            lines.emplace(pathOf(line), line);
        }
    }
    return lines;
}

}  // namespace

std::optional<QByteArray> BundleManifest::compute(const QString& bundle, QString* error) {
    const fs::path root = fs::path(bundle.toStdString());
    std::error_code failure;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, failure);
    QList<QByteArray> lines;
    // A failed increment also ends the loop, so an incomplete walk is told from a finished one
    // only by the check of the error code below.
    for (; !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
        const fs::path path = it->path();
        const std::string relative = path.lexically_relative(root).generic_string();
        if (relative == relativePath) {
            continue;
        }
        struct stat status {};
        // lstat describes the link itself; stat would describe its target, and a link would be
        // sealed as a file or folder.
        if (::lstat(path.c_str(), &status) != 0) {
            *error = QStringLiteral("%1: %2").arg(QString::fromStdString(path.string()),
                                                  QString::fromLocal8Bit(std::strerror(errno)));
            return std::nullopt;
        }
        const QByteArray name = encoded(relative);
        if (S_ISREG(status.st_mode)) {
            const std::optional<QByteArray> hash = fileHash(path, error);
            if (!hash) {
                return std::nullopt;
            }
            lines.append("file " + *hash + ((status.st_mode & S_IXUSR) ? " x " : " - ") + name);
        } else if (S_ISLNK(status.st_mode)) {
            const fs::path target = fs::read_symlink(path, failure);
            if (failure) {
                // Leaves at once, because the next increment would overwrite the error code
                // reported after the loop.
                break;
            }
            lines.append("link " + encoded(target.string()) + ' ' + name);
        } else if (S_ISDIR(status.st_mode)) {
            lines.append("folder " + name);
        } else {
            *error = QStringLiteral("%1: not a file, folder or link")
                         .arg(QString::fromStdString(path.string()));
            return std::nullopt;
        }
    }
    if (failure) {
        *error = QStringLiteral("%1: %2").arg(bundle, QString::fromStdString(failure.message()));
        return std::nullopt;
    }
    // Directory order is unspecified, so sorting is what makes equal trees give equal bytes. The
    // key is the path, not the line, which would group entries by kind.
    std::sort(lines.begin(), lines.end(),
              [](const QByteArray& a, const QByteArray& b) { return pathOf(a) < pathOf(b); });
    QByteArray manifest;
    for (const QByteArray& line : lines) {
        manifest += line + '\n';
    }
    return manifest;
}

QString BundleManifest::firstDifference(const QByteArray& sealed, const QByteArray& current) {
    const std::map<QByteArray, QByteArray> before = byPath(sealed);
    const std::map<QByteArray, QByteArray> now = byPath(current);
    auto a = before.begin();
    auto b = now.begin();
    auto report = [](const QByteArray& path, const char* what) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(path)) + QStringLiteral(": ") +
               QLatin1String(what);
    };
    while (a != before.end() || b != now.end()) {
        // Both maps are in path order, so the smaller key is missing from the other side. With a,
        // b, d sealed and a, c, d present, a matches, then b sorts before c and is reported as
        // removed.
        if (b == now.end() || (a != before.end() && a->first < b->first)) {
            return report(a->first, "removed");
        }
        if (a == before.end() || b->first < a->first) {
            return report(b->first, "added");
        }
        // Whole lines are compared, so a new hash, execute bit, link target or kind of entry all
        // count as modified.
        if (a->second != b->second) {
            return report(a->first, "modified");
        }
        ++a;
        ++b;
    }
    return {};
}

}  // namespace pellora::codesign
