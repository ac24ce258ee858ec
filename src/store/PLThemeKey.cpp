/*
 * Stores a palette as a named property on a QObject and finds it by walking up through the
 * parents.
 */
#include "store/PLThemeKey.h"

#include <QObject>
#include <QVariant>

namespace pellora {

namespace {

constexpr const char* propertyName = "pellora.plTheme";

}  // namespace

PLTheme plTheme(const QObject* object) {
    for (const QObject* o = object; o; o = o->parent()) {
        const QVariant value = o->property(propertyName);
        // An object without the property yields an invalid QVariant, so the walk moves on.
        if (value.metaType() == QMetaType::fromType<PLTheme>()) {
            return value.value<PLTheme>();
        }
    }
    return PLThemeKey::defaultValue();
}

void setPLTheme(QObject* object, const PLTheme& theme) {
    object->setProperty(propertyName, QVariant::fromValue(theme));
}

}  // namespace pellora
