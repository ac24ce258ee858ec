/*
 * Covers reading application bundles and deciding from the bundle identifier whether a process
 * runs as an agent. BundleTest builds small bundles in the test's home folder and reads them in
 * this process. CopiedBundleTest copies the built bundle and starts a probe inside it, whose
 * output holds the identifier and the mode. The identity follows from where the executable lies
 * and what the Info.plist there says, so the plist has to be in place before a bundle is opened or
 * a probe started.
 */
#include "platform/Bundle.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::Bundle;

// The entries go in as raw XML and keyString does not escape, so callers must pass text without
// characters such as & or <.
QByteArray infoPlist(const QString& entries) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\"><dict>%1</dict></plist>\n")
        .arg(entries)
        .toUtf8();
}

QString keyString(const QString& key, const QString& value) {
    return QStringLiteral("<key>%1</key><string>%2</string>").arg(key, value);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class BundleTest : public test::ContextTest {
protected:
    // Leaves MacOS and Resources empty; a test that needs an executable or a resource writes it
    // itself.
    QString makeBundle(const QString& name, const QByteArray& info) {
        const QString path = home.path(name);
        QDir().mkpath(path + QStringLiteral("/Contents/MacOS"));
        QDir().mkpath(path + QStringLiteral("/Contents/Resources"));
        writeFile(path + QStringLiteral("/Contents/Info.plist"), info);
        return path;
    }
};

TEST_F(BundleTest, ReadsInfoPlistResourcesAndExecutable) {
    const QString path = makeBundle(
        QStringLiteral("Tool.app"),
        infoPlist(keyString(QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.example.tool")) +
                  keyString(QStringLiteral("CFBundleExecutable"), QStringLiteral("tool")) +
                  QStringLiteral("<key>Count</key><integer>-7</integer>")));
    // Written without an execute bit; executableURL() is expected to give it all the same.
    writeFile(path + QStringLiteral("/Contents/MacOS/tool"), "#!/bin/sh\n");
    writeFile(path + QStringLiteral("/Contents/Resources/group-config.json"), "{}");

    const std::optional<Bundle> bundle = Bundle::open(path);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), QStringLiteral("org.example.tool"));
    EXPECT_EQ(bundle->bundleURL(), QUrl::fromLocalFile(path));
    ASSERT_TRUE(bundle->object(QStringLiteral("Count")));
    EXPECT_EQ(bundle->object(QStringLiteral("Count"))->toInteger(), -7);
    EXPECT_FALSE(bundle->object(QStringLiteral("Missing")));
    EXPECT_EQ(bundle->url(QStringLiteral("group-config"), QStringLiteral("json")),
              QUrl::fromLocalFile(path + QStringLiteral("/Contents/Resources/group-config.json")));
    EXPECT_FALSE(bundle->url(QStringLiteral("absent"), QStringLiteral("json")));
    EXPECT_EQ(bundle->executableURL(),
              QUrl::fromLocalFile(path + QStringLiteral("/Contents/MacOS/tool")));
}

TEST_F(BundleTest, BrokenOrHostileInfoGivesNoIdentifierAndStaysInside) {
    // In order: XML that breaks off inside a string, an empty identifier, a boolean where text
    // belongs, a root that is not a dictionary, and an executable path that climbs out of
    // Contents/MacOS.
    const struct {
        const char* name;
        QByteArray info;
    } cases[] = {
        {"Malformed.app", "<plist><dict><key>CFBundleIdentifier</key><string>x"},
        {"Empty.app", infoPlist(keyString(QStringLiteral("CFBundleIdentifier"), QString()))},
        {"NotText.app", infoPlist(QStringLiteral("<key>CFBundleIdentifier</key><true/>"))},
        {"Array.app", "<?xml version=\"1.0\"?><plist><array/></plist>"},
        {"Escape.app",
         infoPlist(keyString(QStringLiteral("CFBundleExecutable"), QStringLiteral("../../x")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bundle> bundle = Bundle::open(makeBundle(QString::fromLatin1(c.name), c.info));
        ASSERT_TRUE(bundle);
        EXPECT_FALSE(bundle->bundleIdentifier());
        EXPECT_FALSE(bundle->executableURL());
        // From Contents/Resources this name leads to Contents/Info.plist, which exists, so the
        // empty answer has to come from refusing to leave the folder.
        EXPECT_FALSE(bundle->url(QStringLiteral("../Info"), QStringLiteral("plist")));
    }
    EXPECT_FALSE(Bundle::open(home.path(QStringLiteral("Missing.app"))));
}

TEST_F(BundleTest, ExecutableInsideContentsMacOSBelongsToItsBundle) {
    const QString path = makeBundle(
        QStringLiteral("Group.app"),
        infoPlist(keyString(QStringLiteral("CFBundleIdentifier"), QStringLiteral("a.b"))));
    // Nothing is written at this path and the plist names no executable: the bundle is the folder
    // three levels up, and executableURL() repeats the path given.
    const Bundle bundle = Bundle::forExecutable(path + QStringLiteral("/Contents/MacOS/Pellora"));
    EXPECT_EQ(bundle.bundlePath(), path);
    EXPECT_EQ(bundle.bundleIdentifier(), QStringLiteral("a.b"));
    EXPECT_EQ(bundle.executableURL(),
              QUrl::fromLocalFile(path + QStringLiteral("/Contents/MacOS/Pellora")));

    // A MacOS folder outside a ".app" is no bundle.
    QDir().mkpath(home.path(QStringLiteral("Plain/Contents/MacOS")));
    const Bundle bare = Bundle::forExecutable(home.path(QStringLiteral("Plain/Contents/MacOS/p")));
    EXPECT_FALSE(bare.bundleIdentifier());
    // Without a bundle, the executable's own folder takes its place and resources are looked up
    // there directly.
    EXPECT_EQ(bare.bundlePath(), home.path(QStringLiteral("Plain/Contents/MacOS")));
    // Written after bare was made, so url() has to look at the disk when asked.
    writeFile(home.path(QStringLiteral("Plain/Contents/MacOS/data.json")), "{}");
    EXPECT_TRUE(bare.url(QStringLiteral("data"), QStringLiteral("json")));
}

TEST(AgentMode, IdentifierTable) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The match is on the exact, case-sensitive prefix "com.pellora.agent." with its final dot.
    // What follows need not be a UUID, so the bare prefix counts as an agent, while a UUID joined
    // on without the dot does not.
    const struct {
        std::optional<QString> identifier;
        bool agent;
    } cases[] = {
        {QStringLiteral("com.pellora.agent.") + uuid, true},
        {QStringLiteral("com.pellora.agent."), true},
        {QStringLiteral("com.Pellora.agent.") + uuid, false},
        {QStringLiteral("COM.PELLORA.AGENT.") + uuid, false},
        {QStringLiteral("com.pellora.agent") + uuid, false},
        {QStringLiteral("com.ostrel.pellora"), false},
        {QString(), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::isAgentBundleIdentifier(c.identifier), c.agent)
            << (c.identifier ? c.identifier->toStdString() : "<none>");
    }
}

TEST_F(BundleTest, AgentModeFollowsTheInstalledMainBundle) {
    // The identifier is handed over in memory, so no Info.plist is needed; isAgentProcess() finds
    // it through the installed MainBundle service.
    services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(Bundle(
        home.home(), {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.pellora.agent.X")}})));
    EXPECT_TRUE(platform::isAgentProcess());
}

// Real bundles on disk: copies of the built program's bundle, run as real processes.
class CopiedBundleTest : public BundleTest {
protected:
    static QString probe() { return QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/bundle-probe"); }

    QString copyProgramBundle(const QString& name) {
        const QString source = QStringLiteral(PELLORA_BUNDLE_DIR);
        const QString target = home.path(name);
        QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            // Keeps the leading slash: with source /b/P.app, the entry /b/P.app/Contents/x gives
            // /Contents/x, which is appended to the target.
            const QString to = target + from.mid(source.size());
            if (it.fileInfo().isDir()) {
                QDir().mkpath(to);
            } else {
                QDir().mkpath(QFileInfo(to).absolutePath());
                // QFile::copy also copies the permissions, so the program stays executable, and it
                // fails rather than overwrite.
                EXPECT_TRUE(QFile::copy(from, to)) << to.toStdString();
            }
        }
        // The probe goes beside the real program because its own location decides which bundle it
        // belongs to.
        EXPECT_TRUE(QFile::copy(probe(), target + QStringLiteral("/Contents/MacOS/bundle-probe")));
        return target;
    }

    static QString run(const QString& program) {
        QProcess process;
        process.start(program, {});
        EXPECT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
};

TEST_F(CopiedBundleTest, CopyWithAgentIdentifierRunsAsAgent) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString agent = copyProgramBundle(QStringLiteral("Work.app"));
    const QString identifier = QStringLiteral("com.pellora.agent.") + uuid;
    // Overwrites the copied plist. CFBundleExecutable names Pellora while the probe is what runs,
    // so the identity comes from the folder and not from the executable's name.
    writeFile(agent + QStringLiteral("/Contents/Info.plist"),
              infoPlist(keyString(QStringLiteral("CFBundleIdentifier"), identifier) +
                        keyString(QStringLiteral("CFBundleExecutable"), QStringLiteral("Pellora"))));
    EXPECT_EQ(run(agent + QStringLiteral("/Contents/MacOS/bundle-probe")),
              identifier + QStringLiteral(" agent"));

    // An untouched copy keeps the built bundle's identifier, so copying alone does not make an
    // agent.
    const QString plain = copyProgramBundle(QStringLiteral("Pellora.app"));
    EXPECT_EQ(run(plain + QStringLiteral("/Contents/MacOS/bundle-probe")),
              QStringLiteral("com.ostrel.pellora main"));
}

TEST_F(CopiedBundleTest, BareExecutableHasNoIdentifier) {
    // The dash stands for a missing identifier.
    EXPECT_EQ(run(probe()), QStringLiteral("- main"));
}

}  // namespace
}  // namespace pellora
