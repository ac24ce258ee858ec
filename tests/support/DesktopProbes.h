#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace pellora::test {

// Looking at a real X desktop from outside, with the tools a user has: xdotool, xwininfo and the
// screen-grab test program.

// Runs a program to its end while the event loop keeps turning; its standard output, or nothing
// when it did not end well.
std::optional<QString> runToEnd(const QString& program, const QStringList& arguments);

// The mapped windows `xdotool search --onlyvisible <arguments>` finds.
QStringList visibleWindows(const QStringList& arguments);

// A window's frame-less rectangle on the root window, as xwininfo reports it for `window`
// (e.g. {"-id", id} or {"-root"}).
std::optional<QRect> windowGeometry(const QStringList& window);

// Writes the whole display as build/screenshots/<name>. Whether it was written.
bool grabScreen(const QString& name);

}  // namespace pellora::test
