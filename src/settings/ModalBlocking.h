#pragma once

class QWidget;

namespace pellora {

// A dialog modal to `window` or to the whole program is up. The window manager may still give
// the blocked window the keyboard, and Qt runs its shortcuts before it drops blocked keys, so a
// window's own shortcuts ask this first.
bool blockedByModal(const QWidget* window);

}  // namespace pellora
