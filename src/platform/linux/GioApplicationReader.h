#pragma once

#include "platform/ApplicationReader.h"

#include <QStringList>

namespace pellora::platform {

class FileLocations;

// Bundle folders through their Info.plist; desktop entries through GIO. A desktop entry's
// identifier is its desktop-file ID without ".desktop"; its name the untranslated "Name".
class GioApplicationReader : public ApplicationReader {
public:
    explicit GioApplicationReader(const FileLocations& locations);

    std::optional<ApplicationInfo> readApplication(const QUrl& url) const override;

    // The desktop-file ID of the entry at `path`: relative to the first XDG applications
    // folder that holds it, with "/" turned into "-"; for an entry elsewhere, its file name.
    QString desktopFileID(const QString& path) const;

private:
    // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS entry's, read at every call.
    QStringList applicationFolders() const;

    const FileLocations& locations_;
};

}  // namespace pellora::platform
