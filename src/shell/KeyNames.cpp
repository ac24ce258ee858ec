/*
 * Turns Mac modifier glyphs into Linux key names. adapt scans a text for runs of glyphs,
 * modifierOf maps each glyph to a Qt modifier flag, and combination spells the collected flags,
 * plus a key that touches the run, as one label. No state is kept between calls.
 */
#include "shell/KeyNames.h"

#include <QStringList>

namespace pellora::KeyNames {

namespace {

constexpr char16_t commandGlyph = u'\u2318';
constexpr char16_t optionGlyph = u'\u2325';
constexpr char16_t shiftGlyph = u'\u21E7';
constexpr char16_t controlGlyph = u'\u2303';

// Control and Command both become Ctrl: Linux has no second key for them.
Qt::KeyboardModifiers modifierOf(QChar glyph) {
    switch (glyph.unicode()) {
        case commandGlyph:
        case controlGlyph:
            return Qt::ControlModifier;
        case optionGlyph:
            return Qt::AltModifier;
        case shiftGlyph:
            return Qt::ShiftModifier;
        default:
            return Qt::NoModifier;
    }
}

}  // namespace

QString command() {
    return QStringLiteral("Ctrl");
}

QString option() {
    return QStringLiteral("Alt");
}

QString shift() {
    return QStringLiteral("Shift");
}

QString combination(Qt::KeyboardModifiers modifiers, const QString& key) {
    QStringList parts;
    if (modifiers & Qt::ControlModifier) {
        parts.append(command());
    }
    if (modifiers & Qt::AltModifier) {
        parts.append(option());
    }
    if (modifiers & Qt::ShiftModifier) {
        parts.append(shift());
    }
    // Without a key nothing is appended, so the label never ends in a stray plus sign.
    if (!key.isEmpty()) {
        parts.append(key);
    }
    return parts.join(QLatin1Char('+'));
}

QString adapt(const QString& text) {
    QString result;
    result.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        Qt::KeyboardModifiers run;
        qsizetype end = i;
        // Flags are OR-ed, so a repeated glyph, or Control beside Command, adds nothing: "⌃⌘K"
        // gives "Ctrl+K". The order of the glyphs is lost too; combination sets its own.
        while (end < text.size() && modifierOf(text.at(end)) != Qt::NoModifier) {
            run |= modifierOf(text.at(end));
            ++end;
        }
        if (end == i) {
            result.append(text.at(i));
            ++i;
            continue;
        }
        // A glyph run directly followed by a key names a combination; one the key follows after
        // a space ("⌘ + Click") stays a run of modifiers.
        QString key;
        if (end < text.size() && !text.at(end).isSpace()) {
            // A character outside the basic plane takes two QChars; taking only the first would
            // split the surrogate pair.
            key = text.mid(end, text.at(end).isHighSurrogate() ? 2 : 1);
            end += key.size();
        }
        result.append(combination(run, key));
        i = end;
    }
    return result;
}

}  // namespace pellora::KeyNames
