#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pellora::codesign {

// The sealed contents of a bundle: one line for every path under it except the manifest
// itself, sorted by path. Regular files are sealed by the SHA-256 of their bytes and their
// owner's execute bit, symbolic links by their target (never followed), folders by being there.
// Modification times are not part of it.
class BundleManifest {
public:
    // "Contents/_CodeSignature/CodeResources", relative to the bundle.
    static const char* const relativePath;

    // The manifest of the bundle as it is now; nothing, with `error`, when some path cannot be
    // read or is of a kind that cannot be sealed.
    static std::optional<QByteArray> compute(const QString& bundle, QString* error);

    // The first path where two manifests differ, with what differs ("added", "removed",
    // "modified"); empty when they are the same.
    static QString firstDifference(const QByteArray& sealed, const QByteArray& current);
};

}  // namespace pellora::codesign
