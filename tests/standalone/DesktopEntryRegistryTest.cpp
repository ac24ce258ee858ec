/*
 * Registers applications through the real registry in a temporary home and reads the entries back
 * with GLib, so the escaping is judged by a reader that shares no code with the writer. Names and
 * paths full of characters special to the format must come back as given, save for two control
 * characters in a name. Identifiers that would lead out of the entries' folder must be refused,
 * and percent signs are checked as plain text through the static helpers.
 */
#include "platform/linux/DesktopEntryRegistry.h"
#include "standalone/DesktopEntryReading.h"
#include "standalone/StandaloneFixture.h"

namespace pellora {
namespace {

using platform::DesktopEntryRegistry;

class DesktopEntryRegistryTest : public test::ContextTest {
protected:
    DesktopEntryRegistry registry{platform::FileLocations::shared()};
};

TEST_F(DesktopEntryRegistryTest, HostileNamesAndPathsReadBackAsTheyWere) {
    const struct {
        QString name;
        QString program;
    } cases[] = {
        {QStringLiteral("X\nExec=/bin/evil\n[Desktop Action x]"),
         home.path(
             QStringLiteral("Applications/Pellora Groups/X_Exec_.app/Contents/MacOS/Pellora"))},
        {QStringLiteral("  lead\tand\\back\r"),
         home.path(QStringLiteral("a \"q\" $HOME `id` \\ b/P"))},
        {QStringLiteral("\U0001F468\u200D\U0001F4BB caf\u00e9 %f"),
         home.path(QStringLiteral("'single' ;&|<>*?#~/P"))},
        {QStringLiteral("bell\x07 del\x7f"), home.path(QStringLiteral("line\nbreak/P"))},
    };
    int index = 0;
    for (const auto& c : cases) {
        const QString identifier = QStringLiteral("com.pellora.agent.T%1").arg(index++);
        const QString icon = home.path(QStringLiteral("icons/with space.png"));
        // Desktops skip entries whose program is not there.
        test::writeBytes(c.program, "#!/bin/true\n");
        // The execute bit is needed as well as the file: GLib gives no info for an entry whose
        // program it cannot find as an executable.
        QFile::setPermissions(c.program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QString error;
        ASSERT_TRUE(registry.registerApplication({identifier, c.name, c.program, icon}, &error))
            << error.toStdString();
        const QString path = registry.entryPath(identifier);
        EXPECT_EQ(path, home.dataHome() + QStringLiteral("/applications/") + identifier +
                            QStringLiteral(".desktop"));
        const QByteArray text = test::readBytes(path);
        // The count is the same for every case because a newline in a name or path must be written
        // escaped. Left raw, the first name would add an Exec line and an action group of its own.
        EXPECT_EQ(text.count('\n'), 6) << text.toStdString();
        EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\nName="));

        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(QFile::encodeName(path));
        ASSERT_NE(info, nullptr) << text.toStdString();
        QString expectedName = c.name;
        // "bell\x07 del\x7f" reads back with U+FFFD in both places, while the tab and carriage
        // return of the second case survive.
        expectedName.replace(QChar(0x07), QChar(0xfffd)).replace(QChar(0x7f), QChar(0xfffd));
        EXPECT_EQ(QString::fromUtf8(g_app_info_get_name(G_APP_INFO(info))), expectedName);
        // A list of one: the spaces, quotes and "$HOME" in a path must neither split nor expand
        // it.
        EXPECT_EQ(test::commandOf(info), QStringList{c.program}) << text.toStdString();
        char* readIcon = g_desktop_app_info_get_string(info, "Icon");
        EXPECT_EQ(QString::fromUtf8(readIcon), icon);
        g_free(readIcon);
        EXPECT_FALSE(g_desktop_app_info_has_key(info, "Actions"));
        g_object_unref(info);
    }
}

TEST(DesktopEntryTextTest, PercentSignsInTheProgramAreDoubled) {
    // GLib's loader looks for the program before it undoes "%%", so this is checked as text.
    EXPECT_EQ(DesktopEntryRegistry::quoteExec(QStringLiteral("/h/100% sure/%u")),
              QStringLiteral("\"/h/100%% sure/%%u\""));
    // Only Exec gives "%f" a meaning, so other values keep a single percent sign.
    EXPECT_EQ(DesktopEntryRegistry::escapeValue(QStringLiteral("%f")), QStringLiteral("%f"));
}

TEST_F(DesktopEntryRegistryTest, UnregisterRemovesTheEntryAndIdentifiersStayInTheFolder) {
    ASSERT_TRUE(registry.registerApplication({QStringLiteral("com.pellora.agent.A"),
                                              QStringLiteral("A"),
                                              QStringLiteral("/bin/true"),
                                              {}}));
    const QString path = registry.entryPath(QStringLiteral("com.pellora.agent.A"));
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_FALSE(test::readBytes(path).contains("Icon="));
    registry.unregisterApplication(QStringLiteral("com.pellora.agent.A"));
    EXPECT_FALSE(QFileInfo::exists(path));
    // Removing an entry that is already gone must be harmless.
    registry.unregisterApplication(QStringLiteral("com.pellora.agent.A"));

    for (const QString& identifier : {QString(), QStringLiteral("../escape"),
                                      QStringLiteral(".hidden"), QStringLiteral("a/b")}) {
        QString error;
        EXPECT_FALSE(registry.registerApplication(
            {identifier, QStringLiteral("N"), QStringLiteral("/bin/true"), {}}, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(registry.entryPath(identifier).isEmpty());
    }
    // Joined to the entries' folder, "../escape" would land here, one level up.
    EXPECT_FALSE(QFileInfo::exists(home.dataHome() + QStringLiteral("/escape.desktop")));
}

}  // namespace
}  // namespace pellora
