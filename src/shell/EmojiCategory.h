#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

namespace pellora {

// One named section of the emoji palette.
struct EmojiCategory {
    QUuid id;
    QString name;
    QStringList items;
};

}  // namespace pellora
