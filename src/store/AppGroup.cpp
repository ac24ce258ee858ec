/*
 * Turns groups into JSON text and back. Reading runs in two passes: AppGroup::read() collects the
 * last value of each known key in a GroupFields, and groupFrom() judges them once the object has
 * ended. Writing walks the fieldWriters table, either as it stands or through a sorted list of
 * pointers into it. The list and QJsonValue functions are wrappers around these two paths, so the
 * rules for what makes a readable group live in one place. A new field needs a key constant, a
 * GroupFields member, a branch in read(), a line in groupFrom() and a table entry.
 */
#include "store/AppGroup.h"

#include "store/JsonReader.h"
#include "store/JsonWriter.h"
#include "store/UuidText.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace pellora {

namespace {

using Kind = JsonReader::Kind;
using Scalar = JsonReader::Scalar;

const QLatin1String idKey("id");
const QLatin1String nameKey("name");
const QLatin1String emojiKey("emoji");
const QLatin1String appsKey("apps");
const QLatin1String isPinnedKey("isPinned");
const QLatin1String isStandaloneKey("isStandalone");
const QLatin1String iconNameKey("iconName");
const QLatin1String iconStyleKey("iconStyle");
const QLatin1String iconColorKey("iconColor");
const QLatin1String iconFillKey("iconFill");
const QLatin1String popupColumnsKey("popupColumns");
const QLatin1String popupMaxRowsKey("popupMaxRows");
const QLatin1String popupShowsTitlesKey("popupShowsTitles");
const QLatin1String popupAnchorKey("popupAnchor");

// Compares the raw bytes of a key, so no QString has to be built for each key of each group. The
// sizes are compared first, which keeps memcmp within both buffers.
bool is(QByteArrayView key, QLatin1String name) {
    return key.size() == name.size() && std::memcmp(key.data(), name.data(), key.size()) == 0;
}

// The last value of each key of one group object, judged once the object has ended.
struct GroupFields {
    // An empty optional means the key never appeared, which is not the same as a JSON null: null
    // is stored as a Scalar of kind null. The kind is not checked on storing, so a wrongly typed
    // value does no harm if a later duplicate key replaces it.
    std::optional<Scalar> id, name, emoji;
    std::optional<Scalar> isPinned, isStandalone, iconName, iconColor;
    std::optional<Scalar> iconStyle, iconFill, popupColumns, popupMaxRows, popupShowsTitles,
        popupAnchor;
    // The two flags tell "no apps key" from "apps key with a bad value". Either one refuses the
    // group, while an empty array is a valid list.
    bool hasApps = false;
    bool appsReadable = false;
    QList<AppItem> apps;
};

// An array of items; false when it is no array or an item is unreadable.
bool readApps(JsonReader& reader, QList<AppItem>& apps) {
    // A repeated apps key replaces the earlier list instead of adding to it.
    apps.clear();
    if (reader.peek() != Kind::array) {
        // The value must be consumed even when it is of no use, or the reader would not stand at
        // the next key afterwards.
        reader.skipValue();
        return false;
    }
    bool readable = true;
    // Room for 16 items up front saves regrowing for usual groups; longer lists still grow as
    // needed.
    apps.reserve(16);
    reader.beginArray();
    while (reader.hasNextElement()) {
        if (std::optional<AppItem> item = AppItem::read(reader)) {
            apps.append(std::move(*item));
        } else {
            // The loop goes on after an unreadable item, so that the whole array is consumed and
            // the keys behind it can still be read.
            readable = false;
        }
    }
    // The loop also ends when the text is malformed, so the reader's own state is asked as well.
    return readable && !reader.failed();
}

// Absent or null reads as false; anything but a Boolean is an error.
bool flag(const std::optional<Scalar>& value, bool& ok) {
    // The caller's ok is only ever set to false here, never back to true, so one variable can
    // gather the outcome of several calls.
    if (!value || value->kind == Kind::null) {
        return false;
    }
    if (value->kind != Kind::boolean) {
        ok = false;
        return false;
    }
    return value->boolean;
}

// Absent or null reads as absent; anything but text is an error.
std::optional<QString> optionalText(const std::optional<Scalar>& value, bool& ok) {
    if (!value || value->kind == Kind::null) {
        return std::nullopt;
    }
    if (value->kind != Kind::string) {
        ok = false;
        return std::nullopt;
    }
    return value->string;
}

// Together with the two functions below, this is the lenient counterpart of optionalText(): a
// value of the wrong type counts as absent and does not make the group unreadable.
std::optional<QString> textIfAny(const std::optional<Scalar>& value) {
    return value && value->kind == Kind::string ? std::optional<QString>(value->string)
                                                : std::nullopt;
}

// A number for which exactInteger() has no result counts as absent too. No range is checked here,
// so zero or a negative number is not turned away by this function.
std::optional<std::int64_t> integerIfAny(const std::optional<Scalar>& value) {
    if (!value || value->kind != Kind::number) {
        return std::nullopt;
    }
    return value->number.exactInteger();
}

std::optional<bool> booleanIfAny(const std::optional<Scalar>& value) {
    return value && value->kind == Kind::boolean ? std::optional<bool>(value->boolean)
                                                 : std::nullopt;
}

// Applies the strict rules first and the fallbacks afterwards. Texts and apps are moved out of the
// fields, so a GroupFields can be used for one call only.
std::optional<AppGroup> groupFrom(GroupFields& fields) {
    AppGroup group;
    // The identifier's kind has to be settled before its text is parsed in the next step.
    if (!fields.id || fields.id->kind != Kind::string) {
        return std::nullopt;
    }
    const std::optional<QUuid> uuid = uuidFromString(fields.id->string);
    if (!uuid || !fields.name || fields.name->kind != Kind::string || !fields.emoji ||
        fields.emoji->kind != Kind::string || !fields.hasApps || !fields.appsReadable) {
        return std::nullopt;
    }
    group.id = *uuid;
    group.name = std::move(fields.name->string);
    group.emoji = std::move(fields.emoji->string);
    group.apps = std::move(fields.apps);

    // All four values are examined before ok is tested; a single wrong type among them refuses the
    // group.
    bool ok = true;
    group.isPinned = flag(fields.isPinned, ok);
    group.isStandalone = flag(fields.isStandalone, ok);
    group.iconName = optionalText(fields.iconName, ok);
    group.iconColor = optionalText(fields.iconColor, ok);
    if (!ok) {
        return std::nullopt;
    }

    // Look values never refuse a group. A missing style, a number in its place or a text that
    // names no style all give the emoji style, and the fill falls back to solid in the same way.
    const auto style = textIfAny(fields.iconStyle);
    group.iconStyle = style ? groupIconStyleFromRawValue(*style).value_or(GroupIconStyle::emoji)
                            : GroupIconStyle::emoji;
    const auto fill = textIfAny(fields.iconFill);
    group.iconFill = fill ? groupIconFillFromRawValue(*fill).value_or(GroupIconFill::solid)
                          : GroupIconFill::solid;
    group.popupColumns = integerIfAny(fields.popupColumns);
    group.popupMaxRows = integerIfAny(fields.popupMaxRows);
    group.popupShowsTitles = booleanIfAny(fields.popupShowsTitles);
    // Unlike style and fill, an unknown anchor becomes absent, which means that the global setting
    // applies.
    const auto anchor = textIfAny(fields.popupAnchor);
    group.popupAnchor = anchor ? popupAnchorFromRawValue(*anchor) : std::nullopt;
    return group;
}

}  // namespace

// Sets only what the caller gave and a random identifier; the other fields keep the defaults of
// the struct, so a new group is neither pinned nor standalone and has no popup overrides.
AppGroup AppGroup::created(QString name, QString emoji, QList<AppItem> apps) {
    AppGroup group;
    group.id = QUuid::createUuid();
    group.name = std::move(name);
    group.emoji = std::move(emoji);
    group.apps = std::move(apps);
    return group;
}

// Consumes exactly one value when the text is well formed, whatever its kind, so a caller in the
// middle of an array can go on with the next element.
std::optional<AppGroup> AppGroup::read(JsonReader& reader) {
    if (reader.peek() != Kind::object) {
        reader.skipValue();
        return std::nullopt;
    }
    GroupFields fields;
    reader.beginObject();
    while (const std::optional<QByteArrayView> key = reader.nextKey()) {
        std::optional<Scalar>* target = nullptr;
        if (is(*key, appsKey)) {
            // Both results are overwritten at each apps key, so a good list after a bad one makes
            // the group readable, and a bad one after a good one makes it unreadable.
            fields.hasApps = true;
            fields.appsReadable = readApps(reader, fields.apps);
            continue;
        }
        if (is(*key, idKey)) {
            target = &fields.id;
        } else if (is(*key, nameKey)) {
            target = &fields.name;
        } else if (is(*key, emojiKey)) {
            target = &fields.emoji;
        } else if (is(*key, isPinnedKey)) {
            target = &fields.isPinned;
        } else if (is(*key, isStandaloneKey)) {
            target = &fields.isStandalone;
        } else if (is(*key, iconNameKey)) {
            target = &fields.iconName;
        } else if (is(*key, iconStyleKey)) {
            target = &fields.iconStyle;
        } else if (is(*key, iconColorKey)) {
            target = &fields.iconColor;
        } else if (is(*key, iconFillKey)) {
            target = &fields.iconFill;
        } else if (is(*key, popupColumnsKey)) {
            target = &fields.popupColumns;
        } else if (is(*key, popupMaxRowsKey)) {
            target = &fields.popupMaxRows;
        } else if (is(*key, popupShowsTitlesKey)) {
            target = &fields.popupShowsTitles;
        } else if (is(*key, popupAnchorKey)) {
            target = &fields.popupAnchor;
        }
        if (target) {
            *target = reader.readScalar();
        } else {
            // An unknown key is passed over with its whole value, so extra keys do not make a
            // group unreadable. They are not kept and are missing when the group is written again.
            reader.skipValue();
        }
    }
    // The loop ends at the closing brace but also on malformed text. Without this test a group cut
    // off after its required keys could pass as complete.
    if (reader.failed()) {
        return std::nullopt;
    }
    return groupFrom(fields);
}

namespace {

// One key of a group object: written only when the group has a value for it.
struct FieldWriter {
    // The key serves only for sorting. Each function writes its key itself, because an unset
    // optional field must write neither key nor value.
    QLatin1String key;
    void (*write)(const AppGroup& group, JsonWriter& writer, AppGroup::KeyOrder order);
};

template <class T>
void writeOptional(JsonWriter& writer, QLatin1String key, const std::optional<T>& value) {
    // Nothing is written for an unset value, so reading the object again gives an unset value too.
    if (value) {
        writer.key(key);
        writer.value(*value);
    }
}

// In the order of the groups file.
const FieldWriter fieldWriters[] = {
    {idKey,
     [](const AppGroup& g, JsonWriter& w, AppGroup::KeyOrder) {
         w.key(idKey);
         w.value(uuidString(g.id));
     }},
    {nameKey,
     [](const AppGroup& g, JsonWriter& w, AppGroup::KeyOrder) {
         w.key(nameKey);
         w.value(g.name);
     }},
    {emojiKey,
     [](const AppGroup& g, JsonWriter& w, AppGroup::KeyOrder) {
         w.key(emojiKey);
         w.value(g.emoji);
     }},
    {appsKey,
     [](const AppGroup& g, JsonWriter& w, AppGroup::KeyOrder order) {
         w.key(appsKey);
         w.beginArray();
         for (const AppItem& app : g.apps) {
             // Items have a KeyOrder type of their own, so the group's order is translated and a
             // sorted group also has sorted items.
             app.write(w, order == AppGroup::KeyOrder::sorted ? AppItem::KeyOrder::sorted
                                                              : AppItem::KeyOrder::stored);
         }
         w.endArray();
     }},
    {isPinnedKey,
     [](const AppGroup& g, JsonWriter& w, AppGroup::KeyOrder) {
         w.key(isPinnedKey);
         w.value(g.isPinned);
     }},
    {isStandaloneKey,
     [](const AppGroup& g, JsonWriter& w, AppGroup::KeyOrder) {
         w.key(isStandaloneKey);
         w.value(g.isStandalone);
     }},
    {iconNameKey, [](const AppGroup& g, JsonWriter& w,
                     AppGroup::KeyOrder) { writeOptional(w, iconNameKey, g.iconName); }},
    {iconStyleKey,
     [](const AppGroup& g, JsonWriter& w, AppGroup::KeyOrder) {
         // Style and fill are written even at their default value; only optional fields are left
         // out.
         w.key(iconStyleKey);
         w.value(rawValue(g.iconStyle));
     }},
    {iconColorKey, [](const AppGroup& g, JsonWriter& w,
                      AppGroup::KeyOrder) { writeOptional(w, iconColorKey, g.iconColor); }},
    {iconFillKey,
     [](const AppGroup& g, JsonWriter& w, AppGroup::KeyOrder) {
         w.key(iconFillKey);
         w.value(rawValue(g.iconFill));
     }},
    {popupColumnsKey,
     [](const AppGroup& g, JsonWriter& w, AppGroup::KeyOrder) {
         writeOptional(w, popupColumnsKey, g.popupColumns);
     }},
    {popupMaxRowsKey,
     [](const AppGroup& g, JsonWriter& w, AppGroup::KeyOrder) {
         writeOptional(w, popupMaxRowsKey, g.popupMaxRows);
     }},
    {popupShowsTitlesKey,
     [](const AppGroup& g, JsonWriter& w, AppGroup::KeyOrder) {
         writeOptional(w, popupShowsTitlesKey, g.popupShowsTitles);
     }},
    {popupAnchorKey,
     [](const AppGroup& g, JsonWriter& w, AppGroup::KeyOrder) {
         // writeOptional() hands the value to the writer as it is, but an anchor must first become
         // its raw text, so the test is repeated here.
         if (g.popupAnchor) {
             w.key(popupAnchorKey);
             w.value(rawValue(*g.popupAnchor));
         }
     }},
};

// The same writers with their keys in byte order.
const std::vector<const FieldWriter*>& sortedFieldWriters() {
    // Built at the first sorted write and kept from then on. The pointers stay valid because they
    // point into the constant table above.
    static const std::vector<const FieldWriter*> sorted = [] {
        std::vector<const FieldWriter*> list;
        for (const FieldWriter& field : fieldWriters) {
            list.push_back(&field);
        }
        // The order is by bytes, not by language rules: "iconStyle" comes before "id" because 'c'
        // is less than 'd', and "id" before "isPinned".
        std::sort(list.begin(), list.end(), [](const FieldWriter* a, const FieldWriter* b) {
            return std::string_view(a->key.data(), size_t(a->key.size())) <
                   std::string_view(b->key.data(), size_t(b->key.size()));
        });
        return list;
    }();
    return sorted;
}

}  // namespace

// The order changes only the sequence of keys. Both branches run the same functions, so the
// content is equal.
void AppGroup::write(JsonWriter& writer, KeyOrder order) const {
    writer.beginObject();
    if (order == KeyOrder::sorted) {
        for (const FieldWriter* field : sortedFieldWriters()) {
            field->write(*this, writer, order);
        }
    } else {
        for (const FieldWriter& field : fieldWriters) {
            field.write(*this, writer, order);
        }
    }
    writer.endObject();
}

// Goes through text so that read() applies the same rules here as for the groups file. Duplicate
// keys cannot occur on this path, since a QJsonObject holds each key once.
std::optional<AppGroup> AppGroup::fromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QByteArray json = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    JsonReader reader(json);
    std::optional<AppGroup> group = read(reader);
    return reader.atEnd() ? group : std::nullopt;
}

// The stored key order is lost here, because QJsonObject keeps its keys sorted.
QJsonObject AppGroup::toJson() const {
    JsonWriter writer;
    write(writer);
    return QJsonDocument::fromJson(writer.bytes()).object();
}

std::optional<QList<AppGroup>> AppGroup::decodeList(const QByteArray& json) {
    // Editors may save the file with a UTF-8 byte-order mark; it carries no meaning.
    QByteArrayView text(json);
    if (text.startsWith("\xEF\xBB\xBF")) {
        // Drops the three bytes of the mark. The view and the reader refer to the caller's bytes,
        // which have to stay alive until the list is complete.
        text = text.sliced(3);
    }
    JsonReader reader(text);
    if (!reader.beginArray()) {
        return std::nullopt;
    }
    QList<AppGroup> groups;
    while (reader.hasNextElement()) {
        std::optional<AppGroup> group = read(reader);
        if (!group) {
            return std::nullopt;  // one unreadable group makes the whole list unreadable
        }
        groups.append(std::move(*group));
    }
    // Text after the closing bracket also makes the list unreadable. A plain "[]" passes and gives
    // an empty list, which callers must tell apart from no result.
    if (!reader.atEnd()) {
        return std::nullopt;
    }
    return groups;
}

// Uses the stored key order for each group; an empty list gives an empty array, which decodeList()
// accepts.
QByteArray AppGroup::encodeList(const QList<AppGroup>& groups) {
    JsonWriter writer(groups.size() * 1600);
    writer.beginArray();
    for (const AppGroup& group : groups) {
        group.write(writer);
    }
    writer.endArray();
    return writer.take();
}

}  // namespace pellora
