/*
 * Writes an identifier as a URL for a drag and finds it again in dropped data. The texts from
 * droppedTexts go to read, and raw text is preferred because QUrl lower-cases the scheme, which
 * would hide a difference in letter case.
 */
#include "panel/ReorderPayload.h"

#include <QMimeData>

namespace pellora::ReorderPayload {

QString text(const QString& bundleID) {
    return scheme + QLatin1Char(':') + bundleID;
}

std::optional<QUrl> url(const QString& bundleID) {
    QUrl result(text(bundleID), QUrl::StrictMode);
    // Strict parsing refuses an identifier with, say, a space instead of repairing it.
    if (!result.isValid() || result.scheme() != scheme) {
        return std::nullopt;
    }
    return result;
}

QStringList droppedTexts(const QMimeData& data) {
    static const QString uriList = QStringLiteral("text/uri-list");
    QStringList texts;
    if (data.hasFormat(uriList)) {
        // RFC 2483: CRLF-separated, "#" starts a comment line.
        const QString raw = QString::fromUtf8(data.data(uriList));
        for (const QString& line : raw.split(QLatin1Char('\n'))) {
            // Trimming also removes the CR left by splitting at LF.
            const QString entry = line.trimmed();
            if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#'))) {
                texts.append(entry);
            }
        }
        // A list with only comments gives no texts; the decoded URLs are not tried.
        return texts;
    }
    for (const QUrl& dropped : data.urls()) {
        texts.append(QString::fromUtf8(dropped.toEncoded()));
    }
    return texts;
}

std::optional<QString> read(const QStringList& urlTexts) {
    const QString prefix = scheme + QLatin1Char(':');
    for (const QString& entry : urlTexts) {
        if (entry.startsWith(prefix, Qt::CaseSensitive)) {
            return entry.mid(prefix.size());
        }
    }
    return std::nullopt;
}

}  // namespace pellora::ReorderPayload
