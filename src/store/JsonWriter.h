#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <cstdint>
#include <vector>

namespace pellora {

// JSON text written in one pass: the caller opens and closes arrays and objects and writes keys
// and values in order; commas and escapes are the writer's. Text is written as UTF-8 with only
// the quote, the backslash and control characters escaped. Compact, or pretty for files people
// read: two spaces of indent per level, one member per line.
class JsonWriter {
public:
    enum class Style { compact, pretty };

    explicit JsonWriter(qsizetype expectedSize = 0, Style style = Style::compact);

    void beginArray();
    void endArray();
    void beginObject();
    void endObject();
    void key(QLatin1String name);
    void key(const QString& name);

    void value(const QString& text);
    void value(QLatin1String text);
    void value(bool flag);
    void value(std::int64_t number);
    void null();

    const QByteArray& bytes() const { return out_; }
    QByteArray take() { return std::move(out_); }

private:
    void separate();
    void newLine(size_t depth);
    void close(char bracket);
    void appendString(const QString& text);
    void appendLatin1String(QLatin1String text);

    QByteArray out_;
    std::vector<char> first_;  // per open container: nothing written in it yet
    bool afterKey_ = false;
    bool pretty_ = false;
};

}  // namespace pellora
