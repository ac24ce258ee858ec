/*
 * Checks the desktop actions built from groups in two forms: the list an agent offers for its one
 * group, and the flattened list the main program offers for several. The first test carries the
 * actions through DesktopEntryRegistry::entryText() and compares the finished entry as text, while
 * the second looks at the action values directly. Both build their groups with fixedGroup(), whose
 * constant ids let the expected identifiers and arguments be written out.
 */
#include "platform/linux/DesktopEntryRegistry.h"
#include "shell/DockDesktopActions.h"


#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::DesktopEntryRegistry;

// Swaps the id of the new group for a known one. The input is lower case in braces and the
// expected output upper case without them, so the tests pin that conversion too.
AppGroup fixedGroup(const char* id, const QString& name, QList<AppItem> apps) {
    AppGroup group = AppGroup::created(name, QStringLiteral("\U0001F52C"), std::move(apps));
    group.id = QUuid::fromString(QLatin1String(id));
    return group;
}

// The space in the program's path makes the quoting in Exec matter: unquoted, the path would split
// into two arguments.
platform::ApplicationRegistration entry(const QString& identifier, const QString& name,
                                        QList<platform::ApplicationAction> actions) {
    return {identifier, name, QStringLiteral("/opt/My Apps/Pellora.app/Contents/MacOS/Pellora"),
            QStringLiteral("/opt/icon.png"), std::move(actions)};
}

// An agent's entry lists its group flat, then its own Quit; names keep "&" and "_" as
// written, and every Exec runs the program itself with quoted arguments.
TEST(DockDesktopActions, AnAgentsEntryListsItsGroupAndItsQuit) {
    const AppGroup group =
        fixedGroup("{0b6a2c8e-1111-4a2b-9c3d-000000000001}", QStringLiteral("R&D"),
                   {AppItem{QStringLiteral("a_b"), QStringLiteral("org.example.ab")},
                    AppItem{QStringLiteral("Term"), QStringLiteral("xterm")}});
    const QString text = QString::fromUtf8(DesktopEntryRegistry::entryText(
        entry(QStringLiteral("com.pellora.agent.0B6A2C8E-1111-4A2B-9C3D-000000000001"), group.name,
              DockDesktopActions::forAgent(group))));
    const QString exec = QStringLiteral(
        "Exec=\"/opt/My Apps/Pellora.app/Contents/MacOS/Pellora\" \"--dock-action\" ");
    const QString id = QStringLiteral("\"--group\" \"0B6A2C8E-1111-4A2B-9C3D-000000000001\"");
    // The whole text is compared, so the order of keys and sections and the blank lines count.
    // Applications are numbered from 1 in group order, and each identifier in Actions has its own
    // section below.
    EXPECT_EQ(
        text.toStdString(),
        (QStringLiteral("[Desktop Entry]\nType=Application\nName=R&D\n"
                        "Exec=\"/opt/My Apps/Pellora.app/Contents/MacOS/Pellora\"\n"
                        "Icon=/opt/icon.png\nTerminal=false\n"
                        "Actions=app-1;app-2;open-all;hide-all;quit-all;quit;\n"
                        "\n[Desktop Action app-1]\nName=a_b\n") +
         exec + QStringLiteral("\"launch-app\" ") + id +
         QStringLiteral(" \"--app\" \"org.example.ab\"\n"
                        "\n[Desktop Action app-2]\nName=Term\n") +
         exec + QStringLiteral("\"launch-app\" ") + id + QStringLiteral(" \"--app\" \"xterm\"\n") +
         QStringLiteral("\n[Desktop Action open-all]\nName=Open All\n") + exec +
         QStringLiteral("\"open-all\" ") + id + QStringLiteral("\n") +
         QStringLiteral("\n[Desktop Action hide-all]\nName=Hide All\n") + exec +
         QStringLiteral("\"hide-all\" ") + id + QStringLiteral("\n") +
         QStringLiteral("\n[Desktop Action quit-all]\nName=Quit All\n") + exec +
         QStringLiteral("\"quit-all\" ") + id + QStringLiteral("\n") +
         QStringLiteral("\n[Desktop Action quit]\nName=Quit R&D\n") + exec +
         QStringLiteral("\"quit\"\n"))
            .toStdString());

    // After the group changes, the entry follows.
    AppGroup edited = group;
    // Two applications gave 2 + 3 + 1 = 6 actions; with a_b gone, 1 + 3 + 1 = 5 remain and Term
    // moves to the front.
    edited.apps.removeFirst();
    const QList<platform::ApplicationAction> actions = DockDesktopActions::forAgent(edited);
    // Ends the test on a wrong count, since constFirst() must not be called on an empty list.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions.constFirst().name, QStringLiteral("Term"));

    // An empty group leaves only the Quit.
    edited.apps.clear();
    EXPECT_EQ(DockDesktopActions::forAgent(edited).size(), 1);
}

// The main program's entry cannot nest: each group gives its three group entries, titled after
// it, and its applications are left out.
TEST(DockDesktopActions, TheMainEntryFlattensEachGroupToItsThreeEntries) {
    const AppGroup work =
        fixedGroup("{0b6a2c8e-1111-4a2b-9c3d-000000000002}", QStringLiteral("Work"),
                   {AppItem{QStringLiteral("Term"), QStringLiteral("xterm")}});
    // Without applications this group must add nothing: the two groups give three actions, not
    // six.
    const AppGroup empty =
        fixedGroup("{0b6a2c8e-1111-4a2b-9c3d-000000000003}", QStringLiteral("Empty"), {});
    const QList<platform::ApplicationAction> actions = DockDesktopActions::forGroups({work, empty});
    QStringList names;
    QStringList identifiers;
    for (const platform::ApplicationAction& action : actions) {
        names.append(action.name);
        identifiers.append(action.identifier);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("\U0001F52C Work: Open All"),
                                  QStringLiteral("\U0001F52C Work: Hide All"),
                                  QStringLiteral("\U0001F52C Work: Quit All")}));
    // The group's id is part of the identifier because one entry holds actions of several groups,
    // and identifiers must stay distinct within it. An agent's entry has one group and uses the
    // bare "open-all".
    EXPECT_EQ(identifiers.constFirst(),
              QStringLiteral("open-all-0B6A2C8E-1111-4A2B-9C3D-000000000002"));
    EXPECT_EQ(actions.constFirst().arguments,
              (QStringList{QStringLiteral("--dock-action"), QStringLiteral("open-all"),
                           QStringLiteral("--group"),
                           QStringLiteral("0B6A2C8E-1111-4A2B-9C3D-000000000002")}));
    EXPECT_TRUE(DockDesktopActions::forGroups({}).isEmpty());
}

}  // namespace
}  // namespace pellora
