/*
 * Runs LinuxWorkspace against real files and real processes in the test's own home folder: it
 * writes desktop entries and bundle folders, asks the workspace to find, open, list or quit them,
 * and compares the answers. Launched programs are recorders that leave a file named by their pid
 * with the arguments they got, so the records folder is what tells a test which starts took place
 * and how. The workspace is made at its first use, after a test has put files, variables and the
 * fake window control in the state it needs. Starts, ends and bus messages arrive with a delay, so
 * the tests poll for them, and where something must not happen they first wait for a later event
 * or a short pause. For logind and the file manager the test itself plays the service on the
 * session bus.
 */
#include "platform/linux/LinuxWorkspace.h"

#include "fakes/FakeWindowControl.h"
#include "platform/Bundle.h"
#include "platform/linux/DesktopLauncher.h"
#include "platform/linux/LinuxRunningApplication.h"
#include "platform/linux/ProcessTable.h"
#include "platform/linux/QtDispatch.h"
#include "platform/linux/XdgFileLocations.h"
#include "support/InstalledApplications.h"
#include "support/QtPrinting.h"
#include "support/ScopedEnvironment.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <map>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload must sit in the namespace
// of QUrl. That is Qt's own namespace when Qt was built with one, and the global one otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QUrl& url, std::ostream* os) {
    *os << url.toString().toStdString();
}
QT_END_NAMESPACE

namespace pellora {
namespace {

using platform::LinuxWorkspace;
using platform::RunningApplicationPtr;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// A bound for a child that never shows up; no test depends on how fast it does.
constexpr int kPatienceMs = 30000;

// Shared ground for the tests. The constructor only prepares folders and variables and does not
// make a workspace, so a test body can still change what the workspace will meet.
class LinuxWorkspaceTest : public test::ContextTest {
protected:
    LinuxWorkspaceTest() {
        // GIO reads these folders once per process, at its first use: set them first.
        environment.set("XDG_DATA_DIRS", home.root() + QStringLiteral("/system"));
        // Recorders write here, one file per process. The folder has to exist and the variable has
        // to be set before a launch, because a child inherits the environment as it is at its
        // start.
        records = home.root() + QStringLiteral("/records");
        QDir().mkpath(records);
        environment.set("PELLORA_RECORD_DIR", records);
        // Off unless a test asks for windows. Tests that do so switch it on before their first
        // call of workspace().
        windows.isAvailable = false;
    }

    // Ends recorders that were told to linger. They are found through their records and not
    // through the workspace, so those it does not list, such as one from another display, are
    // reached as well. The body runs before the members are destroyed, so the folder's path is
    // still there.
    ~LinuxWorkspaceTest() override {
        for (const auto& [pid, arguments] : recordedArguments()) {
            ::kill(pid, SIGKILL);
        }
    }

    // Desktop entries are read from the user's folder and from the one that XDG_DATA_DIRS names.
    // When both hold a file of the same name, the tests expect the user's one to count.
    QString userApplications() const { return home.dataHome() + QStringLiteral("/applications"); }
    QString systemApplications() const {
        return home.root() + QStringLiteral("/system/applications");
    }
    QString applicationsFolder() const { return home.path(QStringLiteral("Applications")); }

    // Makes the workspace at the first call and returns the same one afterwards, so connections
    // made on it hold for the rest of the test. Whatever must be true at its creation has to be
    // arranged before this call.
    LinuxWorkspace& workspace() {
        if (!workspace_) {
            workspace_ = std::make_unique<LinuxWorkspace>(locations, windows, dispatch);
        }
        return *workspace_;
    }

    // Writes an entry that runs the recorder and returns the entry's path. The field code goes in
    // as it stands after a space, so it may carry options too: "--open %F" gives "Exec=<recorder>
    // --open %F". An empty one leaves the program alone on the line.
    QString recorderEntry(const QString& name, const QString& fieldCode) {
        return test::writeDesktopEntry(
            userApplications(), name + QStringLiteral(".desktop"),
            {QStringLiteral("Type=Application"), QStringLiteral("Name=") + name,
             QStringLiteral("Exec=") + test::testProgram(QStringLiteral("argument-recorder")) +
                 (fieldCode.isEmpty() ? QString() : QLatin1Char(' ') + fieldCode)});
    }

    // What each recorder process was given, by pid.
    std::map<pid_t, QStringList> recordedArguments() const {
        // Sorted by pid, which need not be the order of the starts. Taking begin() therefore makes
        // sense just where a single record is expected.
        std::map<pid_t, QStringList> result;
        for (const QFileInfo& file :
             QDir(records).entryInfoList({QStringLiteral("*.args")}, QDir::Files)) {
            QFile input(file.filePath());
            // A record that cannot be opened is left out, so it does not count as arrived.
            if (!input.open(QIODevice::ReadOnly)) {
                continue;
            }
            QStringList arguments;
            const QByteArray bytes = input.readAll();
            // NUL is the one byte that cannot occur inside an argument, so splitting there keeps
            // spaces, quotes and line breaks intact. "a", NUL, "b", NUL splits into "a", "b" and
            // an empty piece, which is dropped below. An empty file gives one empty piece and so
            // ends as an empty list, meaning no arguments.
            for (const QByteArray& argument : bytes.split('\0')) {
                // Decoded as Qt decodes file names, so that the result compares equal to the paths
                // taken from file addresses.
                arguments.append(QFile::decodeName(argument));
            }
            arguments.removeLast();  // after the final NUL
            // The pid is the file's name up to its first dot: "1234.args" gives 1234.
            result[file.baseName().toInt()] = arguments;
        }
        return result;
    }

    // Waits until at least `count` records are there, then reads the folder again and demands
    // exactly that number, so a surplus start that has shown up by then fails the test. One that
    // comes still later goes unnoticed; tests that must rule it out wait and count again.
    bool waitForRecords(std::size_t count) {
        return test::waitUntil([&] { return recordedArguments().size() >= count; }, kPatienceMs) &&
               recordedArguments().size() == count;
    }

    // Awkward file names that must each arrive as one argument.
    QList<QUrl> awkwardFiles() {
        // The space in the folder's name puts a space into each path, also into those whose file
        // name has none, such as "-rf".
        const QString folder = home.path(QStringLiteral("Documents/a folder"));
        QDir().mkpath(folder);
        QList<QUrl> urls;
        // Between them the names hold both kinds of quotes, a command substitution and a variable,
        // a leading dash that looks like an option, and a semicolon with backticks. Callers slice
        // the list by position: mid(1) drops the name with the quotes, mid(0, 3) the one with the
        // semicolon. Keep the order when adding names.
        for (const char* name :
             {"it's \"quoted\".txt", "$(touch pwned) $HOME.txt", "-rf", "semi;colon `tick`.txt"}) {
            const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
            QFile file(path);
            // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in
            // a function that returns one.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            urls.append(QUrl::fromLocalFile(path));
        }
        return urls;
    }

    test::ScopedEnvironment environment;
    QString records;
    platform::XdgFileLocations locations;
    test::FakeWindowControl windows;
    platform::QtDispatch dispatch;
    // Declared last so that it is destroyed first: the workspace was handed the locations, the
    // windows and the dispatcher above, which must outlive it.
    std::unique_ptr<LinuxWorkspace> workspace_;
};

// Gives the local paths in the same order. An address that is not a file has no local path and
// would become an empty string, so callers add web addresses to their expectation by hand.
QStringList pathsOf(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        paths.append(url.toLocalFile());
    }
    return paths;
}

// Each file written here differs in one respect that decides whether its identifier is found. All
// lookups happen after all files are written, through one workspace.
TEST_F(LinuxWorkspaceTest, FindsDesktopEntriesByTheirIdentifiers) {
    const QString program = test::testProgram(QStringLiteral("argument-recorder"));
    const QString exec = QStringLiteral("Exec=") + program;
    const QStringList app{QStringLiteral("Type=Application"), QStringLiteral("Name=App"), exec};
    // The same file name goes into both folders, but just the user's path is kept, as that is the
    // one the lookup is expected to return.
    const QString userEditor = test::writeDesktopEntry(
        userApplications(), QStringLiteral("org.example.Editor.desktop"), app);
    test::writeDesktopEntry(systemApplications(), QStringLiteral("org.example.Editor.desktop"),
                            app);
    const QString system = test::writeDesktopEntry(
        systemApplications(), QStringLiteral("org.example.System.desktop"), app);
    // A subfolder's name becomes part of the identifier.
    const QString konsole =
        test::writeDesktopEntry(userApplications(), QStringLiteral("kde/konsole.desktop"), app);
    // NoDisplay keeps an entry out of menus but leaves it installed, so it is expected to be
    // found. Hidden=true, used below, means the entry counts as deleted.
    const QString quiet =
        test::writeDesktopEntry(userApplications(), QStringLiteral("quiet.desktop"),
                                app + QStringList{QStringLiteral("NoDisplay=true")});
    test::writeDesktopEntry(userApplications(), QStringLiteral("hidden.desktop"),
                            app + QStringList{QStringLiteral("Hidden=true")});
    // TryExec names a program that must exist for the entry to count as installed. The Exec line
    // itself is fine here, so the missing program is the sole reason to refuse it.
    test::writeDesktopEntry(userApplications(), QStringLiteral("missing.desktop"),
                            app + QStringList{QStringLiteral("TryExec=/nonexistent/program")});
    // A well-formed entry of a type that is not an application.
    test::writeDesktopEntry(userApplications(), QStringLiteral("link.desktop"),
                            {QStringLiteral("Type=Link"), QStringLiteral("Name=Link"),
                             QStringLiteral("URL=https://example.com")});
    // A user's entry that hides a system one takes it away.
    test::writeDesktopEntry(systemApplications(), QStringLiteral("org.example.Gone.desktop"), app);
    test::writeDesktopEntry(userApplications(), QStringLiteral("org.example.Gone.desktop"),
                            app + QStringList{QStringLiteral("Hidden=true")});

    // No path means that nothing may be found. "konsole" fails because the subfolder is part of
    // the identifier, "org.example.editor" because identifiers are compared with their case, and
    // the empty one must not match whatever entry comes first.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"org.example.Editor", userEditor},
        {"org.example.System", system},
        {"kde-konsole", konsole},
        {"quiet", quiet},
        {"konsole", std::nullopt},
        {"hidden", std::nullopt},
        {"missing", std::nullopt},
        {"link", std::nullopt},
        {"org.example.Gone", std::nullopt},
        {"org.example.editor", std::nullopt},
        {"", std::nullopt}};
    for (const auto& [identifier, path] : cases) {
        const std::optional<QUrl> url =
            workspace().urlForApplication(QString::fromUtf8(identifier));
        EXPECT_EQ(url, path ? std::optional(QUrl::fromLocalFile(*path)) : std::nullopt)
            << identifier;
    }
}

// A window tells its instance and class name, and the index has to get from there to an entry. The
// cases cover three ways: the entry's StartupWMClass, the whole identifier without regard to case,
// and the identifier's last part.
TEST_F(LinuxWorkspaceTest, MatchesWindowClassesToDesktopEntries) {
    const QString exec =
        QStringLiteral("Exec=") + test::testProgram(QStringLiteral("argument-recorder"));
    // All entries share the name "A" and the same program, so a match can come from the file name
    // or the extra lines alone.
    auto entry = [&](const char* file, QStringList extra = {}) {
        test::writeDesktopEntry(
            userApplications(), QString::fromUtf8(file),
            QStringList{QStringLiteral("Type=Application"), QStringLiteral("Name=A"), exec} +
                extra);
    };
    // No part of this identifier reads "gimp-2.10", so StartupWMClass is what connects the two.
    entry("org.gimp.GIMP.desktop", {QStringLiteral("StartupWMClass=gimp-2.10")});
    entry("org.example.Viewer.desktop");
    // The later one in sorted order is written first, so that the order of writing does not by
    // itself lead to the expected answer.
    entry("org.example.b.Tool.desktop");
    entry("org.example.a.Tool.desktop");
    auto& index = workspace().desktopEntries();
    const std::tuple<const char*, const char*, std::optional<QString>> cases[] = {
        {"gimp-2.10", "Gimp-2.10", QStringLiteral("org.gimp.GIMP")},
        {"org.example.viewer", "", QStringLiteral("org.example.Viewer")},
        {"viewer", "Viewer", QStringLiteral("org.example.Viewer")},
        // Two entries end in ".Tool": the first in sorted order.
        {"tool", "Tool", QStringLiteral("org.example.a.Tool")},
        {"inkscape", "Inkscape", std::nullopt},
        {"", "", std::nullopt}};
    // The empty pair stands for a window without a class; it has to match nothing, although
    // entries without a StartupWMClass exist.
    for (const auto& [instance, className, identifier] : cases) {
        EXPECT_EQ(index.identifierForWindowClass(QString::fromUtf8(instance),
                                                 QString::fromUtf8(className)),
                  identifier)
            << instance;
    }
}

// Shows how far the search for bundles goes: into plain subfolders, but neither into a bundle nor
// through a link. The bundles out of reach have identifiers of their own, so finding one would
// show at once.
TEST_F(LinuxWorkspaceTest, FindsBundleFoldersInTheApplicationsFolderAndItsSubfolders) {
    const QString tool = test::writeBundle(applicationsFolder() + QStringLiteral("/Tool.app"),
                                           {QStringLiteral("com.example.tool")});
    const QString group =
        test::writeBundle(applicationsFolder() + QStringLiteral("/Pellora Groups/Work.app"),
                          {QStringLiteral("com.pellora.agent.1234")});
    // Inside a bundle is not searched; a linked folder is not followed.
    test::writeBundle(tool + QStringLiteral("/Contents/Helpers/Helper.app"),
                      {QStringLiteral("com.example.helper")});
    const QString elsewhere = home.root() + QStringLiteral("/elsewhere");
    test::writeBundle(elsewhere + QStringLiteral("/Linked.app"),
                      {QStringLiteral("com.example.linked")});
    // Asserted, because without the link the lookup of the linked bundle would come up empty for
    // the wrong reason.
    ASSERT_TRUE(QFile::link(elsewhere, applicationsFolder() + QStringLiteral("/Linked folder")));
    // A bundle without an identifier cannot be asked for; it is here so that the search has to get
    // past it and still find the others.
    test::writeBundle(applicationsFolder() + QStringLiteral("/NoIdentifier.app"), {});
    // A bundle wins over a desktop entry of the same identifier.
    test::writeDesktopEntry(
        userApplications(), QStringLiteral("com.example.tool.desktop"),
        {QStringLiteral("Type=Application"), QStringLiteral("Name=Tool"),
         QStringLiteral("Exec=") + test::testProgram(QStringLiteral("argument-recorder"))});

    EXPECT_EQ(workspace().urlForApplication(QStringLiteral("com.example.tool")),
              QUrl::fromLocalFile(tool));
    EXPECT_EQ(workspace().urlForApplication(QStringLiteral("com.pellora.agent.1234")),
              QUrl::fromLocalFile(group));
    EXPECT_EQ(workspace().urlForApplication(QStringLiteral("com.example.helper")), std::nullopt);
    EXPECT_EQ(workspace().urlForApplication(QStringLiteral("com.example.linked")), std::nullopt);
}

// One application is installed both as a bundle and as a desktop entry, one as an entry alone, and
// one entry is not for display. The list must hold the first two once each.
TEST_F(LinuxWorkspaceTest, ListsTheApplicationsToChooseFromOncePerIdentifier) {
    const QStringList app{
        QStringLiteral("Type=Application"), QStringLiteral("Name=App"),
        QStringLiteral("Exec=") + test::testProgram(QStringLiteral("argument-recorder"))};
    const QString tool = test::writeBundle(applicationsFolder() + QStringLiteral("/Tool.app"),
                                           {QStringLiteral("com.example.tool")});
    // Shares its identifier with the bundle above, so it must not add a second line to the list.
    test::writeDesktopEntry(userApplications(), QStringLiteral("com.example.tool.desktop"), app);
    const QString editor = test::writeDesktopEntry(
        systemApplications(), QStringLiteral("org.example.Editor.desktop"), app);
    test::writeDesktopEntry(userApplications(), QStringLiteral("helper.desktop"),
                            app + QStringList{QStringLiteral("NoDisplay=true")});

    QStringList listed = pathsOf(workspace().installedApplications());
    // The order of the list is not tested. The expected side is not sorted, so it relies on the
    // bundle's path coming before that of the system folder.
    listed.sort();
    // Compared as one text with a path per line, which shows a missing or surplus path readably
    // when it fails.
    EXPECT_EQ(listed.join(QLatin1Char('\n')).toStdString(),
              QStringList({tool, editor}).join(QLatin1Char('\n')).toStdString());
    // NoDisplay takes an entry out of the list to choose from, not out of the lookup by
    // identifier.
    EXPECT_TRUE(workspace().urlForApplication(QStringLiteral("helper"))) << "still installed";
}

// The workspace is already in use when the bundle appears and when it goes again, so an answer
// remembered from an earlier look has to be given up both times.
TEST_F(LinuxWorkspaceTest, SeesABundleInstalledLater) {
    // This first miss matters: it makes the workspace look while the bundle is not there. Without
    // it the later find could come from a first look and would say nothing about noticing changes.
    EXPECT_EQ(workspace().urlForApplication(QStringLiteral("com.example.late")), std::nullopt);
    const QString late = test::writeBundle(applicationsFolder() + QStringLiteral("/Late.app"),
                                           {QStringLiteral("com.example.late")});
    EXPECT_TRUE(test::waitUntil([&] {
        return workspace().urlForApplication(QStringLiteral("com.example.late")) ==
               std::optional(QUrl::fromLocalFile(late));
    }));
    QDir(late).removeRecursively();
    EXPECT_TRUE(test::waitUntil(
        [&] { return !workspace().urlForApplication(QStringLiteral("com.example.late")); }));
}

// The same course as for bundles, for an entry in the user's folder. That folder may not even
// exist at the first lookup, as the entry is the first thing this test writes there.
TEST_F(LinuxWorkspaceTest, SeesADesktopEntryInstalledLater) {
    const QString identifier = QStringLiteral("org.example.Later");
    EXPECT_EQ(workspace().urlForApplication(identifier), std::nullopt);
    // The identifier serves as the entry's name too, so the file becomes
    // "org.example.Later.desktop".
    const QString entry = recorderEntry(identifier, {});
    EXPECT_TRUE(test::waitUntil([&] {
        return workspace().urlForApplication(identifier) ==
               std::optional(QUrl::fromLocalFile(entry));
    }));
    QFile::remove(entry);
    EXPECT_TRUE(test::waitUntil([&] { return !workspace().urlForApplication(identifier); }));
}

// An icon is told either as a file path or as a name to look up in the icon theme, and both stay
// empty when there is none to use.
TEST_F(LinuxWorkspaceTest, TellsWhatAnIconIsDrawnFrom) {
    const QString exec =
        QStringLiteral("Exec=") + test::testProgram(QStringLiteral("argument-recorder"));
    const QString named =
        test::writeDesktopEntry(userApplications(), QStringLiteral("named.desktop"),
                                {QStringLiteral("Type=Application"), QStringLiteral("Name=N"), exec,
                                 QStringLiteral("Icon=accessories-text-editor")});
    // An absolute path is to be passed on as it stands; the test does not create that file.
    const QString absolute =
        test::writeDesktopEntry(userApplications(), QStringLiteral("absolute.desktop"),
                                {QStringLiteral("Type=Application"), QStringLiteral("Name=A"), exec,
                                 QStringLiteral("Icon=/opt/app/icon.png")});
    const QString none = test::writeDesktopEntry(
        userApplications(), QStringLiteral("none.desktop"),
        {QStringLiteral("Type=Application"), QStringLiteral("Name=A"), exec});
    const QString png = home.root() + QStringLiteral("/icon.png");
    // The picture's content does not matter, as no test here draws it. It just has to be a file
    // that can be copied.
    QImage(8, 8, QImage::Format_ARGB32).save(png);
    const QString withIcon = test::writeBundle(
        applicationsFolder() + QStringLiteral("/WithIcon.app"),
        {QStringLiteral("com.example.icon"), {}, {}, QStringLiteral("AppIcon.png"), png});
    // The bundle names its icon without an extension and gets no icon file from the helper. The
    // file is put in place by hand below as "AppIcon.png", so the lookup has to add the extension
    // itself.
    const QString withoutExtension = test::writeBundle(
        applicationsFolder() + QStringLiteral("/Bare.app"),
        {QStringLiteral("com.example.bare"), {}, {}, QStringLiteral("AppIcon"), {}});
    // QFile::copy makes no folders, so this needs the Resources folder to be there already.
    QFile::copy(png, withoutExtension + QStringLiteral("/Contents/Resources/AppIcon.png"));
    // Icon names are taken relative to Contents/Resources. Three steps up from there lead out of
    // the bundle into the Applications folder, so no icon is to be reported.
    const QString escaping = test::writeBundle(
        applicationsFolder() + QStringLiteral("/Escaping.app"),
        {QStringLiteral("com.example.escaping"), {}, {}, QStringLiteral("../../../icon.png"), {}});

    // Packs both parts of the answer into a pair, so that a single comparison also checks that the
    // other part is empty.
    auto icon = [&](const QString& path) {
        const auto result = workspace().iconForApplication(QUrl::fromLocalFile(path));
        return std::pair(result.filePath, result.themeName);
    };
    EXPECT_EQ(icon(named), std::pair(QString(), QStringLiteral("accessories-text-editor")));
    EXPECT_EQ(icon(absolute), std::pair(QStringLiteral("/opt/app/icon.png"), QString()));
    EXPECT_EQ(icon(none), std::pair(QString(), QString()));
    EXPECT_EQ(icon(withIcon),
              std::pair(withIcon + QStringLiteral("/Contents/Resources/AppIcon.png"), QString()));
    EXPECT_EQ(
        icon(withoutExtension),
        std::pair(withoutExtension + QStringLiteral("/Contents/Resources/AppIcon.png"), QString()));
    EXPECT_EQ(icon(escaping), std::pair(QString(), QString()));
}

// %F stands for all files at once, so one process must receive everything.
TEST_F(LinuxWorkspaceTest, OpensAwkwardFileNamesAsOneArgumentEach) {
    const QString entry =
        recorderEntry(QStringLiteral("org.example.Many"), QStringLiteral("--open %F"));
    const QList<QUrl> files = awkwardFiles();
    ASSERT_TRUE(workspace().openURLs(files, QUrl::fromLocalFile(entry), true));
    ASSERT_TRUE(waitForRecords(1));
    // Four files give five arguments: the option first, then the paths in the order they were
    // passed. A path split at its spaces would make more.
    EXPECT_EQ(recordedArguments().begin()->second,
              QStringList{QStringLiteral("--open")} + pathsOf(files));
    // Had a shell read the names, "$(touch pwned)" would have left this file in the working
    // folder. Both the documents' folder and the test's own are looked at, since either could have
    // been that folder.
    EXPECT_FALSE(QFile::exists(home.path(QStringLiteral("Documents/a folder/pwned"))));
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));
}

// %f takes a single file, so opening three files has to start three processes with one argument
// each.
TEST_F(LinuxWorkspaceTest, StartsOneProcessPerFileForASingleFileCode) {
    const QString entry = recorderEntry(QStringLiteral("org.example.One"), QStringLiteral("%f"));
    const QList<QUrl> files = awkwardFiles().mid(0, 3);
    ASSERT_TRUE(workspace().openURLs(files, QUrl::fromLocalFile(entry), true));
    ASSERT_TRUE(waitForRecords(3));
    QStringList received;
    for (const auto& [pid, arguments] : recordedArguments()) {
        ASSERT_EQ(arguments.size(), 1);
        received.append(arguments.first());
    }
    // The records come sorted by pid, which says nothing sure about which file was started first,
    // so the order is left open.
    EXPECT_THAT(received, UnorderedElementsAre(files[0].toLocalFile(), files[1].toLocalFile(),
                                               files[2].toLocalFile()));
}

// %U takes the whole list, so two files still make one process.
TEST_F(LinuxWorkspaceTest, HandsFileUrisToAnUriCode) {
    const QString entry = recorderEntry(QStringLiteral("org.example.Uris"), QStringLiteral("%U"));
    const QList<QUrl> files = awkwardFiles().mid(0, 2);
    ASSERT_TRUE(workspace().openURLs(files, QUrl::fromLocalFile(entry), false));
    ASSERT_TRUE(waitForRecords(1));
    // GIO hands local files over as paths even here; either way, each is one argument.
    const QStringList arguments = recordedArguments().begin()->second;
    ASSERT_EQ(arguments.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(arguments[i] == files[i].toLocalFile() || QUrl(arguments[i]) == files[i])
            << arguments[i].toStdString();
    }
}

// An address goes to its scheme's own handler only; without one nothing starts.
TEST_F(LinuxWorkspaceTest, OpensAnAddressWithItsSchemesHandlerOnly) {
    // The entry offers itself for a scheme made up for this test, so no application installed on
    // the machine can answer in its place.
    test::writeDesktopEntry(
        userApplications(), QStringLiteral("org.example.Scheme.desktop"),
        {QStringLiteral("Type=Application"), QStringLiteral("Name=Scheme"),
         QStringLiteral("MimeType=x-scheme-handler/pellora-test;"),
         QStringLiteral("Exec=") + test::testProgram(QStringLiteral("argument-recorder")) +
             QStringLiteral(" %u")});
    // Chosen as the default, as `xdg-mime default` does.
    QFile choices(home.configHome() + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(choices.open(QIODevice::WriteOnly));
    choices.write(
        "[Default Applications]\n"
        "x-scheme-handler/pellora-test=org.example.Scheme.desktop\n");
    // Closing writes the buffered text to disk. The choice must be readable before the address is
    // opened, as it is read from this file.
    choices.close();
    const QUrl address(QStringLiteral("pellora-test://open/a b?x=$(y)"));
    ASSERT_TRUE(workspace().openURL(address));
    ASSERT_TRUE(waitForRecords(1));
    const QStringList arguments = recordedArguments().begin()->second;
    ASSERT_EQ(arguments.size(), 1);
    // Compared as parsed addresses, so it does not matter whether the space arrives encoded.
    EXPECT_EQ(QUrl(arguments[0]), address);

    // Three refusals: a scheme that no entry here handles, an empty address, and one without a
    // scheme.
    EXPECT_FALSE(workspace().openURL(QUrl(QStringLiteral("shortcuts://"))));
    EXPECT_FALSE(workspace().openURL(QUrl()));
    EXPECT_FALSE(workspace().openURL(QUrl(QStringLiteral("no-scheme"))));
    // Gives a wrongly started program time to write its record, so that the count below can catch
    // it.
    QTest::qWait(200);
    EXPECT_EQ(recordedArguments().size(), 1u);
}

// A bundle has no field codes that say how to pass documents. Files are expected as plain paths
// and other addresses as text, all to one process.
TEST_F(LinuxWorkspaceTest, OpensFilesWithABundleAsAbsolutePaths) {
    const QString bundle =
        test::writeBundle(applicationsFolder() + QStringLiteral("/Recorder.app"),
                          {QStringLiteral("com.example.recorder"), QStringLiteral("Recorder"),
                           test::testProgram(QStringLiteral("argument-recorder"))});
    const QList<QUrl> files = awkwardFiles();
    // The web address comes last and holds a space. It is expected encoded, as "a%20b", whereas
    // the spaces in the file paths arrive as they are.
    ASSERT_TRUE(workspace().openURLs(files + QList{QUrl(QStringLiteral("https://example.com/a b"))},
                                     QUrl::fromLocalFile(bundle), true));
    ASSERT_TRUE(waitForRecords(1));
    EXPECT_EQ(recordedArguments().begin()->second,
              pathsOf(files) + QStringList{QStringLiteral("https://example.com/a%20b")});
}

// Collects launches that must be answered with false: field codes inside quotes, bundles without a
// usable executable, and addresses that are no application at all.
TEST_F(LinuxWorkspaceTest, RefusesWhatItCannotStartSafely) {
    // The field code stands inside quotes here. The specification of desktop entries forbids that
    // and leaves the outcome undefined, so the launch is to be refused as a whole.
    const QString quotedCode = test::writeDesktopEntry(
        userApplications(), QStringLiteral("quoted.desktop"),
        {QStringLiteral("Type=Application"), QStringLiteral("Name=Q"),
         QStringLiteral("Exec=") + test::testProgram(QStringLiteral("argument-recorder")) +
             QStringLiteral(" \"%f\"")});
    const QString singleQuotedCode = test::writeDesktopEntry(
        userApplications(), QStringLiteral("single.desktop"),
        {QStringLiteral("Type=Application"), QStringLiteral("Name=S"),
         QStringLiteral("Exec=") + test::testProgram(QStringLiteral("argument-recorder")) +
             QStringLiteral(" '--file=%f'")});
    // The bundle names an executable, but no program is given to put there.
    const QString noExecutable =
        test::writeBundle(applicationsFolder() + QStringLiteral("/Empty.app"),
                          {QStringLiteral("com.example.empty"), QStringLiteral("Missing")});
    // Taken from Contents/MacOS, four steps up lead out of the bundle. A bundle may start just
    // what lies within it.
    const QString escaping = test::writeBundle(
        applicationsFolder() + QStringLiteral("/Escaping.app"),
        {QStringLiteral("com.example.escaping"), QStringLiteral("../../../../bin/sh")});
    const QList<QUrl> files = awkwardFiles();
    EXPECT_FALSE(workspace().openURLs(files, QUrl::fromLocalFile(quotedCode), true));
    // Without a quote in the names, GIO would split them at their spaces.
    EXPECT_FALSE(workspace().openURLs(files.mid(1), QUrl::fromLocalFile(singleQuotedCode), true));
    EXPECT_FALSE(workspace().openApplication(QUrl::fromLocalFile(noExecutable), true));
    EXPECT_FALSE(workspace().openApplication(QUrl::fromLocalFile(escaping), true));
    // A folder that exists but is neither a bundle nor a desktop entry.
    EXPECT_FALSE(workspace().openApplication(QUrl::fromLocalFile(home.root()), true));
    // The address ends like a desktop entry but is not a local file, so the ending alone must not
    // be enough.
    EXPECT_FALSE(
        workspace().openApplication(QUrl(QStringLiteral("https://example.com/app.desktop")), true));
}

TEST_F(LinuxWorkspaceTest, RefusesDocumentsThatAreNoAbsoluteLocation) {
    // Both kinds of application are tried, because an entry and a bundle are given their documents
    // in different ways.
    const QString entry =
        recorderEntry(QStringLiteral("org.example.Relative"), QStringLiteral("%U"));
    const QString bundle =
        test::writeBundle(applicationsFolder() + QStringLiteral("/Relative.app"),
                          {QStringLiteral("com.example.relative"), QStringLiteral("Relative"),
                           test::testProgram(QStringLiteral("argument-recorder"))});
    // Handed on as they are, these would arrive as options.
    for (const QUrl& url :
         {QUrl(QStringLiteral("-rf")), QUrl::fromLocalFile(QStringLiteral("-rf"))}) {
        // The first address has no scheme at all; the second is a file address whose path is
        // relative, so a check for the scheme alone would let it through. With two applications
        // that makes four refusals.
        for (const QString& application : {entry, bundle}) {
            EXPECT_FALSE(workspace().openURLs({url}, QUrl::fromLocalFile(application), true))
                << url.toString().toStdString() << " with " << application.toStdString();
        }
    }
    // Started ones would have written their records by the time a later launch has.
    ASSERT_TRUE(workspace().openApplication(QUrl::fromLocalFile(bundle), false));
    ASSERT_TRUE(waitForRecords(1));
    // The one record must be that of the plain launch, which has no arguments. A start that should
    // have been refused would have added a second record.
    EXPECT_EQ(recordedArguments().begin()->second, QStringList());
}

// Starts one application from an entry and one from a bundle, and works out their pids from the
// records and /proc, apart from the workspace. Both the launching workspace and a second one must
// agree with that.
TEST_F(LinuxWorkspaceTest, ListsLaunchedApplicationsWithTheirIdentifiers) {
    // Makes recorders stay alive after writing their record, so that there is something to list.
    // It reaches them through their environment and so has to be set before the launch; the
    // fixture ends them.
    environment.set("PELLORA_RECORD_LINGER", QStringLiteral("120"));
    const QString entry = recorderEntry(QStringLiteral("org.example.Running"), {});
    const QString bundle =
        test::writeBundle(applicationsFolder() + QStringLiteral("/Running.app"),
                          {QStringLiteral("com.example.running"), QStringLiteral("Running"),
                           test::testProgram(QStringLiteral("argument-recorder"))});
    ASSERT_TRUE(workspace().openApplication(QUrl::fromLocalFile(entry), true));
    ASSERT_TRUE(waitForRecords(1));
    ASSERT_TRUE(workspace().openApplication(QUrl::fromLocalFile(bundle), true));
    ASSERT_TRUE(waitForRecords(2));
    std::map<QString, pid_t> expected;
    for (const auto& [pid, arguments] : recordedArguments()) {
        // The records do not say which application a pid belongs to. The path of the running
        // program does: just the one started from the bundle lies in "Running.app".
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        expected[exe.contains(QLatin1String("Running.app"))
                     ? QStringLiteral("com.example.running")
                     : QStringLiteral("org.example.Running")] = pid;
    }

    auto running = [](LinuxWorkspace& workspace) {
        std::map<QString, pid_t> found;
        for (const RunningApplicationPtr& application : workspace.runningApplications()) {
            // Programs of the machine and of other tests are listed too, some without an
            // identifier. "unning" leaves out the first letter because one identifier is spelled
            // "running" and the other "Running".
            if (application->bundleIdentifier() &&
                application->bundleIdentifier()->contains(QLatin1String("unning"))) {
                found[*application->bundleIdentifier()] = application->processIdentifier();
            }
        }
        return found;
    };
    EXPECT_EQ(running(workspace()), expected);
    // A workspace that launched nothing finds them too: the launcher's environment and the
    // bundle's executable tell.
    LinuxWorkspace other(locations, windows, dispatch);
    EXPECT_EQ(running(other), expected);
}

// Follows one application from start to end and expects one notice for each, with the right pid,
// and no end told while it still runs.
TEST_F(LinuxWorkspaceTest, SendsLaunchAndTerminateNotices) {
    environment.set("PELLORA_RECORD_LINGER", QStringLiteral("120"));
    const QString entry = recorderEntry(QStringLiteral("org.example.Noticed"), {});
    std::vector<std::pair<QString, pid_t>> launched;
    std::vector<std::pair<QString, pid_t>> terminated;
    // Other tests' applications run meanwhile and are told of too: only ours count here.
    auto ours = [](const RunningApplicationPtr& app) {
        return app->bundleIdentifier() == QStringLiteral("org.example.Noticed");
    };
    // Connected before the launch. Connecting is what starts the watching, and an application that
    // already runs at that moment would not be a new launch.
    QObject::connect(&workspace(), &platform::Workspace::didLaunchApplication,
                     [&](const RunningApplicationPtr& app) {
                         if (ours(app)) {
                             launched.emplace_back(*app->bundleIdentifier(),
                                                   app->processIdentifier());
                         }
                     });
    QObject::connect(&workspace(), &platform::Workspace::didTerminateApplication,
                     [&](const RunningApplicationPtr& app) {
                         if (ours(app)) {
                             terminated.emplace_back(*app->bundleIdentifier(),
                                                     app->processIdentifier());
                         }
                     });
    ASSERT_TRUE(workspace().openApplication(QUrl::fromLocalFile(entry), true));
    ASSERT_TRUE(waitForRecords(1));
    const pid_t pid = recordedArguments().begin()->first;
    // Asserted, since the first element is read below and an empty list would have none.
    ASSERT_TRUE(test::waitUntil([&] { return !launched.empty(); }));
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], std::pair(QStringLiteral("org.example.Noticed"), pid));
    EXPECT_TRUE(terminated.empty());

    ::kill(pid, SIGKILL);
    ASSERT_TRUE(test::waitUntil([&] { return !terminated.empty(); }));
    EXPECT_EQ(terminated.size(), 1u);
    EXPECT_EQ(terminated[0], std::pair(QStringLiteral("org.example.Noticed"), pid));
    // The end must not bring a second launch notice with it.
    EXPECT_EQ(launched.size(), 1u);
}

// The instance of the running list whose processes include `pid`.
std::shared_ptr<platform::LinuxRunningApplication> instanceWith(LinuxWorkspace& workspace,
                                                                pid_t pid) {
    // Searches the processes of each instance and not just its main pid, so a child of a launched
    // script is found as well. Each call takes a new list, so a result shows the state at that
    // call; null means that no instance holds the pid. The cast relies on this workspace listing
    // LinuxRunningApplication objects.
    for (const RunningApplicationPtr& application : workspace.runningApplications()) {
        auto linux = std::static_pointer_cast<platform::LinuxRunningApplication>(application);
        const auto& processes = linux->processes();
        if (std::find(processes.begin(), processes.end(), pid) != processes.end()) {
            return linux;
        }
    }
    return nullptr;
}

// A process counts as ended once the process table has no start time for its pid.
bool hasEnded(pid_t pid) {
    return platform::ProcessTable::startTime(pid) == std::nullopt;
}

// Another start of this very program hands over to it and ends: neither its launch nor its end
// is told of, while another application's are.
TEST_F(LinuxWorkspaceTest, AnotherStartOfThisProgramIsNoLaunch) {
    // Gives the test program the identifier that the entry "org.example.Ours" also has, which
    // makes a launch of that entry another start of this program. It is installed before the
    // workspace is first used.
    services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(platform::Bundle(
        home.path(QStringLiteral("Ours.app")),
        {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.example.Ours")}})));
    environment.set("PELLORA_RECORD_LINGER", QStringLiteral("120"));
    const QString ours = recorderEntry(QStringLiteral("org.example.Ours"), {});
    const QString other = recorderEntry(QStringLiteral("org.example.Other"), {});
    QStringList told;
    // Writes both kinds of notice into one list, so their order can be checked too. Applications
    // without an identifier, and those of other tests, are passed over.
    const auto note = [&](const char* what, const RunningApplicationPtr& app) {
        const QString id = app->bundleIdentifier().value_or(QString());
        if (id == QLatin1String("org.example.Ours") || id == QLatin1String("org.example.Other")) {
            told.append(QLatin1String(what) + id);
        }
    };
    QObject::connect(&workspace(), &platform::Workspace::didLaunchApplication,
                     [&](const RunningApplicationPtr& app) { note("launched ", app); });
    QObject::connect(&workspace(), &platform::Workspace::didTerminateApplication,
                     [&](const RunningApplicationPtr& app) { note("terminated ", app); });

    ASSERT_TRUE(workspace().openApplication(QUrl::fromLocalFile(ours), true));
    ASSERT_TRUE(waitForRecords(1));
    const pid_t oursPid = recordedArguments().begin()->first;
    ASSERT_TRUE(workspace().openApplication(QUrl::fromLocalFile(other), true));
    ASSERT_TRUE(waitForRecords(2));
    // Ours was started first, so by the time the other's launch is told, a launch notice for ours
    // would have had its chance.
    ASSERT_TRUE(test::waitUntil([&] { return !told.isEmpty(); }));
    // Just the notices are held back: our second process is still in the running list. This also
    // makes the wait for its disappearance below meaningful.
    ASSERT_TRUE(instanceWith(workspace(), oursPid));

    // Ours ends first and is seen to; the other's end is told after it.
    ::kill(oursPid, SIGKILL);
    // Waits until the workspace has taken note of our end before the other is killed. Otherwise a
    // missing notice might merely be one that has not come yet.
    ASSERT_TRUE(test::waitUntil([&] { return !instanceWith(workspace(), oursPid); }));
    for (const auto& [pid, arguments] : recordedArguments()) {
        ::kill(pid, SIGKILL);
    }
    ASSERT_TRUE(test::waitUntil([&] { return told.size() > 1; }));
    // Leaves time for a late notice that should not come, before the whole list is compared.
    QTest::qWait(200);
    EXPECT_EQ(told.join(QStringLiteral(", ")).toStdString(),
              "launched org.example.Other, terminated org.example.Other");
}

// The process starts as a shell and turns into the bundle's program under the same pid. The
// workspace has read it as a shell by then, and it is the arrival of a window that has to make it
// look again.
TEST_F(LinuxWorkspaceTest, AWindowsOwnerThatRanItsProgramLateIsReadAgain) {
    environment.set("PELLORA_RECORD_LINGER", QStringLiteral("120"));
    const QString bundle =
        test::writeBundle(applicationsFolder() + QStringLiteral("/Late.app"),
                          {QStringLiteral("com.example.late"), QStringLiteral("Late"),
                           test::testProgram(QStringLiteral("argument-recorder"))});
    const QString program = bundle + QStringLiteral("/Contents/MacOS/Late");
    windows.isAvailable = true;
    std::vector<RunningApplicationPtr> launched;
    QObject::connect(&workspace(), &platform::Workspace::didLaunchApplication,
                     [&](const RunningApplicationPtr& app) { launched.push_back(app); });
    // A wrapper that runs the program once it is past the time a young process is read again.
    QProcess wrapper;
    // With "sh -c", the word after the command text becomes $0, so the program's path needs no
    // quoting of its own. exec replaces the shell and keeps its pid, which is why the wrapper's
    // pid later belongs to the bundle's program.
    wrapper.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("sleep 3; exec \"$0\""), program});
    ASSERT_TRUE(wrapper.waitForStarted());
    const pid_t pid = static_cast<pid_t>(wrapper.processId());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Refreshing at each poll makes sure that the workspace knows the process from the
            // time when it was still a shell.
            workspace().refreshRunningApplications();
            return QFileInfo(platform::ProcessTable::executable(pid)).fileName() ==
                   QLatin1String("Late");
        },
        kPatienceMs));
    // Other tests' programs may come and go meanwhile: only the wrapper's pid counts.
    auto seen = [&] {
        return std::any_of(launched.begin(), launched.end(), [&](const auto& app) {
            return app->processIdentifier() == pid &&
                   app->bundleIdentifier() == QStringLiteral("com.example.late");
        });
    };
    // The program has changed by now, but a plain refresh is not expected to read a known, older
    // process again. This rules out that the notice below comes from anything but the window.
    workspace().refreshRunningApplications();
    EXPECT_FALSE(seen());

    // The window names the wrapper's pid as its owner.
    windows.addWindow({1, pid, QStringLiteral("late"), QStringLiteral("Late"), false}, true);
    EXPECT_TRUE(test::waitUntil(seen));
    // The wrapper is the test's own child, so it is ended and waited for here.
    wrapper.kill();
    wrapper.waitForFinished();
}

// Two processes come from the same entry and differ in the display they were started for. Just the
// one on our display may be listed, and quitting it must leave the other alone.
TEST_F(LinuxWorkspaceTest, ListsOnlyWhatRunsOnOurDisplayOrInOurSession) {
    environment.set("PELLORA_RECORD_LINGER", QStringLiteral("120"));
    const QString entry = recorderEntry(QStringLiteral("org.example.Elsewhere"), {});
    // Started by another X session of the same user, from the same desktop entry.
    {
        // Holds for this block alone: the launch below inherits the other display, the one after
        // the block does not.
        test::ScopedEnvironment elsewhere;
        elsewhere.set("DISPLAY", QStringLiteral(":4242"));
        // Started through the launcher directly, so the workspace has not launched either process
        // and must judge them by what it can read from them.
        ASSERT_TRUE(platform::DesktopLauncher::launchDesktopEntry(entry, {}, {}));
        ASSERT_TRUE(waitForRecords(1));
    }
    // Read while there is just one record, so this is surely the process on the other display.
    const pid_t other = recordedArguments().begin()->first;
    ASSERT_TRUE(platform::DesktopLauncher::launchDesktopEntry(entry, {}, {}));
    ASSERT_TRUE(waitForRecords(2));
    pid_t ours = 0;
    for (const auto& [pid, arguments] : recordedArguments()) {
        // Keeps the pid that is not the other one, wherever it stands in the order. With 10 as the
        // other and 12 as ours, the value goes 0, 0, 12.
        ours = pid != other ? pid : ours;
    }

    windows.isAvailable = true;  // windowless, so a polite quit sends SIGTERM
    std::vector<pid_t> listed;
    for (const RunningApplicationPtr& application : workspace().runningApplications()) {
        if (application->bundleIdentifier() == QStringLiteral("org.example.Elsewhere")) {
            listed.push_back(application->processIdentifier());
            // Asks whatever was listed to end, so that a wrongly listed process would be ended too
            // and show below.
            EXPECT_TRUE(application->terminate());
        }
    }
    EXPECT_THAT(listed, ElementsAre(ours));
    EXPECT_TRUE(test::waitUntil([&] { return hasEnded(ours); }));
    // Checked after ours has ended.
    EXPECT_FALSE(hasEnded(other));
}

// A desktop entry whose program is a launcher script that starts the recorder in the background.
class LauncherScriptTest : public LinuxWorkspaceTest {
protected:
    // Lingering lets the recorder outlive its script. Windows are available but none belong to it,
    // so a quit goes to the processes themselves.
    LauncherScriptTest() {
        environment.set("PELLORA_RECORD_LINGER", QStringLiteral("120"));
        windows.isAvailable = true;
    }

    // Writes the script `lines` and its desktop entry; returns the entry.
    QString scriptEntry(const QString& identifier, const QStringList& lines) {
        const QString script = home.path(QStringLiteral("bin/") + identifier);
        QDir().mkpath(QFileInfo(script).absolutePath());
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The pieces are joined by line breaks, with one more at the end: the lines "x &" and
        // "wait" give "#!/bin/sh", "x &" and "wait" on a line each.
        file.write(
            (QStringList{QStringLiteral("#!/bin/sh")} + lines).join(QLatin1Char('\n')).toUtf8() +
            '\n');
        // Must be closed before it is run: Linux refuses to execute a file that is still open for
        // writing.
        file.close();
        // The entry runs the script by its path, which needs the right to execute it.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return test::writeDesktopEntry(
            userApplications(), identifier + QStringLiteral(".desktop"),
            {QStringLiteral("Type=Application"), QStringLiteral("Name=") + identifier,
             QStringLiteral("Exec=") + script});
    }

    QString recorder() const { return test::testProgram(QStringLiteral("argument-recorder")); }
};

// The parameter: whether the script waits for its program or ends at once.
class LauncherScriptEnding : public LauncherScriptTest,
                             public ::testing::WithParamInterface<bool> {};

// The launch is known by the script's pid, but the program that does the work is its child. Once
// the script has gone, the instance must live on under the script's pid and end just when the
// program does.
TEST_P(LauncherScriptEnding, TheScriptsProgramBelongsToItsInstanceAlsoAfterTheScriptEnded) {
    const bool waits = GetParam();
    const QString identifier = QStringLiteral("org.example.Script");
    // The ampersand puts the recorder in the background. With "wait" the script stays until it is
    // killed below; without it, it ends right after starting the recorder.
    const QString entry = scriptEntry(identifier, waits ? QStringList{recorder() + " &", "wait"}
                                                        : QStringList{recorder() + " &"});
    std::vector<pid_t> launched;
    std::vector<pid_t> terminated;
    QObject::connect(&workspace(), &platform::Workspace::didLaunchApplication,
                     [&](const RunningApplicationPtr& app) {
                         if (app->bundleIdentifier() == identifier) {
                             launched.push_back(app->processIdentifier());
                         }
                     });
    QObject::connect(&workspace(), &platform::Workspace::didTerminateApplication,
                     [&](const RunningApplicationPtr& app) {
                         if (app->bundleIdentifier() == identifier) {
                             terminated.push_back(app->processIdentifier());
                         }
                     });
    ASSERT_TRUE(workspace().openApplication(QUrl::fromLocalFile(entry), false));
    ASSERT_TRUE(waitForRecords(1));
    // The script writes no record, so the single record is that of the program.
    const pid_t program = recordedArguments().begin()->first;
    ASSERT_TRUE(test::waitUntil([&] { return !launched.empty(); }));
    const pid_t script = launched.front();
    EXPECT_NE(script, program);

    auto instance = instanceWith(workspace(), program);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->processIdentifier(), script);
    EXPECT_EQ(instance->bundleIdentifier(), identifier);

    // SIGKILL reaches the script alone; its background child goes on running.
    if (waits) {
        ::kill(script, SIGKILL);
    }
    // The script has ended; the program, reparented, still stands for the same instance.
    ASSERT_TRUE(test::waitUntil(
        [&] { return hasEnded(script) && platform::ProcessTable::parent(program) != script; }));
    // Fetched anew, to see how the workspace describes the instance after the script's end.
    instance = instanceWith(workspace(), program);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->processIdentifier(), script);
    // The program now stands in the script's place and is listed as the one inheritor, while the
    // instance keeps the pid it was launched with.
    ASSERT_EQ(instance->inheritors().size(), 1u);
    EXPECT_EQ(instance->inheritors().front().first, program);
    // A workspace that never saw the script finds the launch too.
    LinuxWorkspace fresh(locations, windows, dispatch);
    const auto seen = instanceWith(fresh, program);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->bundleIdentifier(), identifier);

    // Windowless: a quit asks what inherited the launch to end.
    QTest::qWait(50);
    // The script's end must not have been told as the end of the application; the pause above
    // gives such a notice time to arrive.
    EXPECT_TRUE(terminated.empty());
    EXPECT_TRUE(instance->terminate());
    EXPECT_TRUE(test::waitUntil([&] { return hasEnded(program); }));
    ASSERT_TRUE(test::waitUntil([&] { return !terminated.empty(); }));
    // The program was the last to end, yet the notice carries the script's pid, the same as at the
    // launch. So a receiver can match the two by pid.
    EXPECT_EQ(terminated, std::vector<pid_t>{script});
    EXPECT_EQ(launched, std::vector<pid_t>{script});
}

// Runs the test twice, with false for the script that ends at once and true for the one that
// waits.
INSTANTIATE_TEST_SUITE_P(WaitingOrNot, LauncherScriptEnding, ::testing::Bool());

TEST_F(LauncherScriptTest, AProgramInASessionOfItsOwnStaysApart) {
    // As a terminal starts its shell.
    const QString identifier = QStringLiteral("org.example.Terminal");
    // The script starts two recorders and waits. setsid puts the first into a new session, while
    // the second stays in that of the script.
    const QString entry =
        scriptEntry(identifier, {QStringLiteral("setsid ") + recorder() + QStringLiteral(" &"),
                                 recorder() + QStringLiteral(" &"), QStringLiteral("wait")});
    ASSERT_TRUE(workspace().openApplication(QUrl::fromLocalFile(entry), false));
    ASSERT_TRUE(waitForRecords(2));
    std::vector<pid_t> joined;
    pid_t apart = 0;
    for (const auto& [pid, arguments] : recordedArguments()) {
        const std::optional<platform::ProcessTable::Status> status =
            platform::ProcessTable::status(pid);
        ASSERT_TRUE(status);
        // The process that leads a session has its own pid as the session's number, which tells
        // the recorder run through setsid from the other.
        if (status->session == pid) {
            apart = pid;
        } else {
            joined.push_back(pid);
        }
    }
    // One recorder on each side; otherwise the checks below would compare the wrong processes.
    ASSERT_EQ(joined.size(), 1u);
    ASSERT_GT(apart, 0);
    const auto instance = instanceWith(workspace(), joined.front());
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->bundleIdentifier(), identifier);
    // The separate program is not part of the launch, and no other instance claims it either.
    EXPECT_EQ(instanceWith(workspace(), apart), nullptr);
    EXPECT_THAT(instance->processes(), ::testing::Not(::testing::Contains(apart)));
}

// Bringing a launch to the front must work although no notice is connected, so it cannot depend on
// somebody watching.
TEST_F(LinuxWorkspaceTest, ALaunchThatAsksToComeToTheFrontIsActivatedWithoutAReceiver) {
    environment.set("PELLORA_RECORD_LINGER", QStringLiteral("120"));
    windows.isAvailable = true;
    const QString entry = recorderEntry(QStringLiteral("org.example.Front"), {});
    // Nothing receives this workspace's notices.
    ASSERT_TRUE(workspace().openApplication(QUrl::fromLocalFile(entry), true));
    ASSERT_TRUE(waitForRecords(1));
    const pid_t pid = recordedArguments().begin()->first;
    // A window of another process is active first, so that the launched application's coming to
    // the front is a real change.
    windows.addWindow({71, 4242, {}, {}, false});
    windows.setActiveWindow(71);
    // Its first window comes up a while later.
    QTest::qWait(100);
    windows.addWindow({72, pid, {}, {}, false}, true);
    EXPECT_TRUE(test::waitUntil([&] { return windows.activeWindow() == 72u; }));
    // Exactly one activation was asked for. The test's own change of the active window does not
    // appear among the calls.
    EXPECT_THAT(windows.calls(), ElementsAre("activate 72"));
}

// Counts how often the workspace goes through the processes. Making it costs no look, the two
// connections share one, and asking for the known applications uses what that look found.
TEST_F(LinuxWorkspaceTest, StartsWatchingWithOneLook) {
    LinuxWorkspace& watched = workspace();
    EXPECT_EQ(watched.scanCount(), 0);
    QObject::connect(&watched, &platform::Workspace::didLaunchApplication,
                     [](const RunningApplicationPtr&) {});
    QObject::connect(&watched, &platform::Workspace::didTerminateApplication,
                     [](const RunningApplicationPtr&) {});
    EXPECT_EQ(watched.scanCount(), 1);
    watched.knownRunningApplications();
    EXPECT_EQ(watched.scanCount(), 1);
}

// Counts the sleep signals as they arrive, beside the workspace.
class SleepSignals : public QObject {
    Q_OBJECT
public:
    // Reaching the number of signals sent shows that they have all come through the bus.
    int count = 0;

public Q_SLOTS:
    // Counts both meanings of the signal, going to sleep and waking.
    void prepareForSleep(bool) { ++count; }
};

TEST_F(LinuxWorkspaceTest, TellsWhenTheSystemWakesFromSleep) {
    // logind, played by the test on its own bus.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Needs a bus on which the name is still free, hence the assertion.
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.login1")));
    // A workspace of its own and not the shared one, because it has to be given the bus on which
    // the test plays logind.
    LinuxWorkspace watching(locations, windows, dispatch, bus);
    int woke = 0;
    QObject::connect(&watching, &platform::Workspace::didWake, [&] { ++woke; });
    SleepSignals signals_;
    ASSERT_TRUE(bus.connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
        &signals_, SLOT(prepareForSleep(bool))));
    // True announces sleep and false tells that the system is awake again. The one false in the
    // middle is the single wake-up expected below; the last true must not count as another.
    for (bool sleeping : {true, false, true}) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        bus.send(signal);
    }
    ASSERT_TRUE(test::waitUntil([&] { return signals_.count == 3; }));
    EXPECT_EQ(woke, 1);
    // Gives the name back, so that a later test on the same connection finds it free.
    bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
}

// The file manager's interface, answered by the test itself on the private bus.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Collects the addresses of all calls, so a repeated call would show as a longer list.
    QStringList shown;

public Q_SLOTS:
    // The second parameter belongs to the interface's signature and is not needed here. The slot
    // has to be marked scriptable, since the object is registered with its scriptable slots alone.
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

// Stands in for the desktop's "open this folder".
class FolderOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;

public Q_SLOTS:
    // Called by its name through QDesktopServices, so the name must match the one given to
    // setUrlHandler, and the one parameter must be the address.
    void open(const QUrl& url) { opened.append(url); }
};

// With a file manager on the bus the item must be shown there, and the way through opening the
// folder must stay unused.
TEST_F(LinuxWorkspaceTest, RevealsThroughTheFileManager) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    FileManager manager;
    // The object is registered before the name is claimed, so whoever finds the name also finds
    // the object behind it.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    FolderOpener opener;
    // Catches requests to open a file address, so that an unwanted one is seen here and does not
    // start a program of the machine.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");

    const QUrl file = QUrl::fromLocalFile(home.path(QStringLiteral("Applications/My App.app")));
    workspace().activateFileViewerSelecting({file});
    EXPECT_TRUE(test::waitUntil([&] { return !manager.shown.isEmpty(); }));
    // The interface takes addresses and not paths, so the space in the name is expected encoded,
    // as "My%20App.app".
    EXPECT_EQ(manager.shown, QStringList{QString::fromUtf8(file.toEncoded())});
    EXPECT_TRUE(opener.opened.isEmpty());

    // The handler is a local object and is still registered globally; it must be taken out before
    // it goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

// Nobody claims the file manager's name in this test, so the workspace has to fall back on opening
// the folder.
TEST_F(LinuxWorkspaceTest, OpensTheFolderWithoutAFileManager) {
    FolderOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    const QString folder = home.path(QStringLiteral("Applications"));
    workspace().activateFileViewerSelecting(
        {QUrl::fromLocalFile(folder + QStringLiteral("/A.app")),
         QUrl::fromLocalFile(folder + QStringLiteral("/B.app"))});
    ASSERT_TRUE(test::waitUntil([&] { return !opener.opened.isEmpty(); }));
    // Both items lie in one folder, which is to be opened once and not for each item.
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

}  // namespace
}  // namespace pellora

#include "LinuxWorkspaceTest.moc"
