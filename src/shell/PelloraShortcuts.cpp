/*
 * Supplies the table of shortcut actions, with titles taken from the intent types, and joins a
 * prefix, a group and an application name into one phrase. The list is built anew on each call.
 */
#include "shell/PelloraShortcuts.h"

#include "shell/LaunchGroupIntent.h"
#include "shell/QuitGroupIntent.h"
#include "shell/ShowGroupIntent.h"

namespace pellora {

QList<PelloraShortcuts::Shortcut> PelloraShortcuts::appShortcuts() {
    return {
        {LaunchGroupIntent::title,
         {QStringLiteral("Launch "), QStringLiteral("Start "), QStringLiteral("Fire up ")},
         QStringLiteral("Launch Group"),
         QStringLiteral("arrow.up.forward.app")},
        {QuitGroupIntent::title,
         {QStringLiteral("Stop "), QStringLiteral("End "), QStringLiteral("Wind down ")},
         QStringLiteral("Quit Group"),
         QStringLiteral("xmark.circle")},
        {ShowGroupIntent::title,
         {QStringLiteral("Show "), QStringLiteral("Bring up "), QStringLiteral("Go to ")},
         QStringLiteral("Show Group"),
         QStringLiteral("dock.rectangle")},
    };
}

QString PelloraShortcuts::phrase(const QString& prefix, const QString& groupName,
                                 const QString& applicationName) {
    // No space is added here, so a prefix must bring its own: "Launch ", "Work" and "Notes" give
    // "Launch Work group in Notes".
    return prefix + groupName + groupPhraseJoin + applicationName;
}

}  // namespace pellora
