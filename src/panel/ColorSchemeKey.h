#pragma once

#include "platform/ColorScheme.h"

class QObject;

namespace pellora {

// The colour scheme handed down an object tree beside the palette (the panel's root sets both):
// set on an object, it holds for it and everything under it unless a descendant sets its own.
platform::ColorScheme colorScheme(const QObject* object);
void setColorScheme(QObject* object, platform::ColorScheme scheme);

}  // namespace pellora
