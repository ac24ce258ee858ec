/*
 * Stores the scheme as a bool in a dynamic property and finds it by walking up the parents to the
 * nearest object that has one.
 */
#include "panel/ColorSchemeKey.h"

#include <QObject>
#include <QVariant>

namespace pellora {

namespace {

constexpr const char* propertyName = "pellora.colorScheme";

}  // namespace

platform::ColorScheme colorScheme(const QObject* object) {
    for (const QObject* o = object; o; o = o->parent()) {
        const QVariant value = o->property(propertyName);
        if (value.isValid()) {
            return value.toBool() ? platform::ColorScheme::dark : platform::ColorScheme::light;
        }
    }
    // A null object, or a chain with nothing set, counts as light.
    return platform::ColorScheme::light;
}

void setColorScheme(QObject* object, platform::ColorScheme scheme) {
    object->setProperty(propertyName, scheme == platform::ColorScheme::dark);
}

}  // namespace pellora
