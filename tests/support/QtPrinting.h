/*
 * GoogleTest finds these PrintTo overloads by argument-dependent lookup, so they must sit in the
 * Qt types' own namespace.
 */
#pragma once

// Lets GoogleTest print Qt values in failure messages.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& value, std::ostream* os) {
    *os << '"' << value.toStdString() << '"';
}
inline void PrintTo(const QByteArray& value, std::ostream* os) {
    *os << '"' << value.toStdString() << '"';
}
// Items are not quoted: {"a, b"} and {"a", "b"} both print as [a, b].
inline void PrintTo(const QStringList& value, std::ostream* os) {
    *os << '[' << value.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE
