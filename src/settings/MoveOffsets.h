#pragma once

#include <QList>

#include <algorithm>
#include <vector>

namespace pellora {

// A list's move of several rows at once: the items at `offsets` (any order, repeats and
// positions outside the list ignored) keep their order and land before the item that stood at
// `destination` before the move; `destination` may be the list's size (the end). Used by the
// editor's application list and the settings window's group list alike.
template <class T>
void moveOffsets(QList<T>& list, const QList<qsizetype>& offsets, qsizetype destination) {
    const qsizetype count = list.size();
    std::vector<bool> moving(static_cast<std::size_t>(count), false);
    bool any = false;
    for (const qsizetype offset : offsets) {
        if (offset >= 0 && offset < count) {
            moving[static_cast<std::size_t>(offset)] = true;
            any = true;
        }
    }
    if (!any) {
        return;
    }
    destination = std::clamp<qsizetype>(destination, 0, count);
    QList<T> before;
    QList<T> moved;
    QList<T> after;
    for (qsizetype i = 0; i < count; ++i) {
        QList<T>& part = moving[static_cast<std::size_t>(i)] ? moved
                         : i < destination                   ? before
                                                             : after;
        part.append(std::move(list[i]));
    }
    before.append(std::move(moved));
    before.append(std::move(after));
    list = std::move(before);
}

}  // namespace pellora
