#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

namespace pellora {

// The spoken phrases of the shortcut actions, kept as data for the Siri pane: nothing on this
// desktop listens for them.
class PelloraShortcuts {
public:
    struct Shortcut {
        // The title of the action the phrases run.
        QString intentTitle;
        // Each phrase is a prefix, the group, groupPhraseJoin, the application's name.
        QStringList phrasePrefixes;
        QString shortTitle;
        // The symbol drawn beside it.
        QString systemImageName;
    };

    static constexpr QLatin1String groupPhraseJoin{" group in "};

    // Launch, Quit, Show, in that order.
    static QList<Shortcut> appShortcuts();
    // One phrase as it reads for a group and the application's name.
    static QString phrase(const QString& prefix, const QString& groupName,
                          const QString& applicationName);
};

}  // namespace pellora
