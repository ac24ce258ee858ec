#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QMimeData;

// The drag payload that names an application of a group by its bundle identifier, written by a
// tile being dragged and read by the tiles and the sidebar's group rows.
namespace pellora::ReorderPayload {

inline constexpr QLatin1String scheme{"x-pellora-reorder"};

// "x-pellora-reorder:" followed by the identifier.
QString text(const QString& bundleID);
// The payload as a URL; nothing when the text is no valid URL (then the tile offers no drag).
std::optional<QUrl> url(const QString& bundleID);

// The dropped URLs as the sender wrote them, one per entry, in order: the lines of
// "text/uri-list" when present (so the scheme is seen as written), else the URLs Qt decoded.
QStringList droppedTexts(const QMimeData& data);

// The identifier of the first payload among the dropped URL texts, whose scheme is exactly
// "x-pellora-reorder" (letter case counts): everything after "x-pellora-reorder:", maybe empty.
// Nothing when no text is a payload.
std::optional<QString> read(const QStringList& urlTexts);

}  // namespace pellora::ReorderPayload
