#pragma once

#include "store/PLTheme.h"

class QObject;

namespace pellora {

// The palette handed down an object tree (a window and its views): set on an object, it holds
// for that object and everything under it unless a descendant sets its own.
struct PLThemeKey {
    static const PLTheme& defaultValue() { return PLTheme::lightSolid(); }
};

// The palette in effect at `object`: the nearest one set on it or an ancestor, else the default.
PLTheme plTheme(const QObject* object);
void setPLTheme(QObject* object, const PLTheme& theme);

}  // namespace pellora
