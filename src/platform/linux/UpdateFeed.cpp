/*
 * Parses an RSS feed of releases and picks the newest one that a given system can run.
 * UpdateFeed::parse() hands the document to a Reader, which walks from rss through channel to item
 * and keeps the items whose versions are well formed. newest() relies on that check, because
 * compareVersions() takes its input to be digits and dots. An XML error at any depth fails the
 * whole parse, so no partial list comes out.
 */
#include "platform/linux/UpdateFeed.h"

#include <QXmlStreamReader>

namespace pellora::platform {

namespace {

// QChar::isDigit() would also accept the digits of other scripts, which do not compare by value
// with these as text.
bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The number without its leading zeros, so numbers of any length compare as text.
QStringView significant(QStringView number) {
    qsizetype at = 0;
    // Stops before the last digit, so "007" becomes "7" but "000" becomes "0" and not an empty
    // text.
    while (at + 1 < number.size() && number.at(at) == QLatin1Char('0')) {
        ++at;
    }
    return number.mid(at);
}

int compareNumbers(QStringView left, QStringView right) {
    left = significant(left);
    right = significant(right);
    // Without leading zeros the longer number is the larger one: "10" beats "9" although it sorts
    // before it as text. As nothing is converted to an integer, nothing can overflow.
    if (left.size() != right.size()) {
        return left.size() < right.size() ? -1 : 1;
    }
    const int order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QUrl linkFrom(const QString& text) {
    // Strict mode makes malformed text an invalid URL instead of repairing it.
    return text.isEmpty() ? QUrl() : QUrl(text, QUrl::StrictMode);
}

bool fail(QString* error, const QString& message) {
    if (error) {
        *error = message;
    }
    return false;
}

// Whoever handles a child element must consume it through its end tag, by reading its text,
// walking its children or skipping it. Otherwise nextElement() would take the child's end for the
// parent's and the parent's loop would stop early.
class Reader {
public:
    explicit Reader(const QByteArray& document) : xml_(document) {}

    bool read(std::vector<UpdateItem>& items, QString* error) {
        if (!nextElement()) {
            // The empty message makes finish() report the XML reader's own error, with its line.
            return finish(error, xml_.hasError()
                                     ? QString()
                                     : QStringLiteral("The update feed is an empty document."));
        }
        if (xml_.name() != QLatin1String("rss") || !xml_.namespaceUri().isEmpty()) {
            return finish(error, QStringLiteral("The update feed is not an RSS document."));
        }
        while (nextElement()) {
            if (xml_.name() == QLatin1String("channel") && xml_.namespaceUri().isEmpty()) {
                readChannel(items);
            } else {
                xml_.skipCurrentElement();
            }
        }
        return finish(error, {});
    }

private:
    // The next child element of the current one; false at its end or on an error.
    bool nextElement() {
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
                case QXmlStreamReader::StartElement:
                    return true;
                case QXmlStreamReader::EndElement:
                    return false;
                // After raiseError() the reader counts as at its end, so the enclosing loops all
                // stop and finish() reports the error.
                case QXmlStreamReader::DTD:
                    // Entity declarations have no place in a feed.
                    xml_.raiseError(QStringLiteral("a document type declaration"));
                    return false;
                default:
                    break;
            }
        }
        return false;
    }

    void readChannel(std::vector<UpdateItem>& items) {
        while (nextElement()) {
            if (xml_.name() == QLatin1String("item") && xml_.namespaceUri().isEmpty()) {
                UpdateItem item;
                // A refused item is dropped without failing the feed.
                if (readItem(item)) {
                    items.push_back(std::move(item));
                }
            } else {
                xml_.skipCurrentElement();
            }
        }
    }

    bool readItem(UpdateItem& item) {
        while (nextElement()) {
            const QStringView ns = xml_.namespaceUri();
            const QStringView name = xml_.name();
            // RSS's own elements count only without a namespace, so a link element from some other
            // vocabulary is not taken for the release page. When an element is repeated, the last
            // one wins.
            if (ns.isEmpty() && name == QLatin1String("link")) {
                item.pageURL = linkFrom(text());
            } else if (ns.isEmpty() && name == QLatin1String("description")) {
                item.releaseNotes = text();
            } else if (ns == QLatin1String(UpdateFeed::namespaceURI)) {
                if (name == QLatin1String("version")) {
                    item.version = text();
                } else if (name == QLatin1String("shortVersionString")) {
                    item.shortVersion = text();
                } else if (name == QLatin1String("releaseNotesLink")) {
                    item.releaseNotesURL = linkFrom(text());
                } else if (name == QLatin1String("minimumSystemVersion")) {
                    item.minimumSystemVersion = text();
                } else {
                    xml_.skipCurrentElement();
                }
            } else {
                xml_.skipCurrentElement();
            }
        }
        // Tested after the loop because the elements may come in any order. A missing version is
        // empty and so refused; a missing minimum means no limit, while a malformed one drops the
        // item.
        return UpdateFeed::isVersion(item.version) &&
               (item.minimumSystemVersion.isEmpty() ||
                UpdateFeed::isVersion(item.minimumSystemVersion));
    }

    // Trimming lets a number that stands on its own line in the XML pass isVersion().
    QString text() { return xml_.readElementText(QXmlStreamReader::SkipChildElements).trimmed(); }

    bool finish(QString* error, const QString& message) {
        if (!message.isEmpty()) {
            return fail(error, message);
        }
        // Reading to the end catches a damaged tail after the channel.
        while (!xml_.atEnd() && !xml_.hasError()) {
            xml_.readNext();
        }
        if (xml_.hasError()) {
            return fail(error, QStringLiteral("The update feed cannot be read: %1 (line %2).")
                                   .arg(xml_.errorString())
                                   .arg(xml_.lineNumber()));
        }
        return true;
    }

    QXmlStreamReader xml_;
};

}  // namespace

std::optional<UpdateFeed> UpdateFeed::parse(const QByteArray& document, QString* error) {
    UpdateFeed feed;
    Reader reader(document);
    if (!reader.read(feed.items_, error)) {
        return std::nullopt;
    }
    return feed;
}

std::optional<UpdateItem> UpdateFeed::newest(const QString& systemVersion) const {
    const UpdateItem* best = nullptr;
    for (const UpdateItem& item : items_) {
        // A system version that is no version rules out just the items that state a minimum, and
        // never reaches compareVersions().
        if (!item.minimumSystemVersion.isEmpty() &&
            (!isVersion(systemVersion) ||
             compareVersions(item.minimumSystemVersion, systemVersion) > 0)) {
            continue;
        }
        if (!best || compareVersions(item.version, best->version) > 0) {
            best = &item;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return *best;
}

bool UpdateFeed::isVersion(QStringView text) {
    if (text.isEmpty()) {
        return false;
    }
    // True at the start and after each dot, which refuses ".1", "1..2" and, by the final test,
    // "1.".
    bool expectDigit = true;
    for (const QChar c : text) {
        if (isAsciiDigit(c)) {
            expectDigit = false;
        } else if (c == QLatin1Char('.') && !expectDigit) {
            expectDigit = true;
        } else {
            return false;
        }
    }
    return !expectDigit;
}

int UpdateFeed::compareVersions(QStringView left, QStringView right) {
    const QStringView zero = u"0";
    qsizetype l = 0;
    qsizetype r = 0;
    while (l < left.size() || r < right.size()) {
        // Returns the number that starts at the given position and moves the position past the dot
        // behind it. After the last number the position is size + 1, so the loop has to test with
        // less-than, not for equality.
        auto take = [](QStringView text, qsizetype& at) {
            qsizetype end = text.indexOf(QLatin1Char('.'), at);
            if (end < 0) {
                end = text.size();
            }
            const QStringView number = text.mid(at, end - at);
            at = end + 1;
            return number;
        };
        const QStringView a = l < left.size() ? take(left, l) : zero;
        const QStringView b = r < right.size() ? take(right, r) : zero;
        if (const int order = compareNumbers(a, b)) {
            return order;
        }
    }
    return 0;
}

}  // namespace pellora::platform
