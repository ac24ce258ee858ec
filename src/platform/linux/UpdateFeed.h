#pragma once

#include "platform/UpdateEngine.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace pellora::platform {

// The update feed: an RSS 2.0 channel whose items are releases. Each item holds, besides RSS's
// own <link> (the release page) and <description> (plain-text notes), elements in our namespace:
// <version> (the build), <shortVersionString>, <releaseNotesLink> and, optionally,
// <minimumSystemVersion>. Unknown elements are skipped; an item without a usable version is left
// out.
class UpdateFeed {
public:
    static constexpr const char* namespaceURI = "https://ostrel.com/xmlns/pellora-updates";

    // Nothing, with a description in `error`, when the document is not such a feed, or declares
    // a document type.
    static std::optional<UpdateFeed> parse(const QByteArray& document, QString* error = nullptr);

    const std::vector<UpdateItem>& items() const { return items_; }

    // The release with the highest version among those that run on `systemVersion`; nothing
    // when none does. Of equal versions the first listed.
    std::optional<UpdateItem> newest(const QString& systemVersion) const;

    // A version is decimal numbers joined by "." ("42", "1.10.3").
    static bool isVersion(QStringView text);
    // Number by number, a missing number counting as 0 ("1.0" equals "1"); -1, 0 or 1. Both must
    // be versions.
    static int compareVersions(QStringView left, QStringView right);

private:
    std::vector<UpdateItem> items_;
};

}  // namespace pellora::platform
