#pragma once

#include "fakes/FakeAlerts.h"
#include "fakes/FakeApplicationRegistry.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeWorkspace.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/FileLocations.h"
#include "platform/PropertyList.h"
#include "platform/Workspace.h"
#include "standalone/StandaloneFailureAlert.h"
#include "standalone/StandaloneGroupManager.h"
#include "store/ConfigManager.h"
#include "support/ScopedEnvironment.h"
#include "support/TestContext.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <filesystem>
#include <map>
#include <mutex>

namespace pellora::test {

// Tiles of one flat colour at every size asked for.
inline GroupTileImageSource flatTiles(QColor color = QColor(30, 144, 255)) {
    return [color](const AppGroup&, double size) -> std::optional<QImage> {
        QImage image(static_cast<int>(size), static_cast<int>(size),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        return image;
    };
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Every path under a folder with what it holds (file bytes, link target, or nothing for a
// folder), links not followed: two equal snapshots are byte-identical trees.
inline std::map<QString, QByteArray> snapshot(const QString& root) {
    std::map<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = path.mid(root.size());
        if (info.isSymLink()) {
            tree[relative] = "link:" + QFile::encodeName(info.symLinkTarget());
        } else if (info.isDir()) {
            tree[relative] = "folder";
        } else {
            tree[relative] = readBytes(path) + ':' + QByteArray::number(int(info.permissions()));
        }
    }
    return tree;
}

// The builder's log lines for its lifetime, each "<level> <text>" (levels "info", "warning",
// "error").
class StandaloneLog {
public:
    StandaloneLog() {
        lines().clear();
        previous_ = qInstallMessageHandler(record);
    }
    ~StandaloneLog() { qInstallMessageHandler(previous_); }
    StandaloneLog(const StandaloneLog&) = delete;
    StandaloneLog& operator=(const StandaloneLog&) = delete;

    static QStringList& lines() {
        static QStringList recorded;
        return recorded;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (context.category && QLatin1String(context.category) ==
                                    QLatin1String("com.ostrel.pellora.standalone.standalone")) {
            // The maintenance logs from the pool too.
            static std::mutex mutex;
            std::lock_guard lock(mutex);
            lines().append((type == QtCriticalMsg ? QStringLiteral("error ")
                            : type == QtInfoMsg   ? QStringLiteral("info ")
                                                  : QStringLiteral("warning ")) +
                           text);
        }
    }

    QtMessageHandler previous_ = nullptr;
};

// A temporary home with the builder's fakes: a virtual clock, an in-memory workspace and
// registry, recorded alerts and a temporary folder of its own. The program's bundle is a copy
// the test makes, installed as the main bundle before anything reads it.
class StandaloneTest : public ContextTest {
protected:
    StandaloneTest() {
        QDir().mkpath(temporaryFolder());
        environment.set("TMPDIR", temporaryFolder());
        environment.set("PL_SIMULATE_SIGN_FAILURE", std::nullopt);
        environment.set("DEVELOPER_DIR", std::nullopt);
        dispatch = &installFake<platform::Dispatch, FakeDispatch>();
        workspace = &installFake<platform::Workspace, FakeWorkspace>();
        registry = &installFake<platform::ApplicationRegistry, FakeApplicationRegistry>();
        alerts = &installFake<Alerts, FakeAlerts>();
    }

    template <class Interface, class Fake>
    Fake& installFake() {
        auto fake = std::make_unique<Fake>();
        Fake& installed = *fake;
        services.install<Interface>(std::move(fake));
        return installed;
    }

    QString temporaryFolder() const { return home.path(QStringLiteral("tmp")); }

    // A copy of the built program's bundle at `path`, with every file, link and mode.
    static void copyProgramBundle(const QString& path) {
        namespace fs = std::filesystem;
        fs::create_directories(fs::path(QFile::encodeName(path).toStdString()).parent_path());
        fs::copy(PELLORA_BUNDLE_DIR, QFile::encodeName(path).toStdString(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }

    // A small bundle of the program's Info.plist and signing tool, with `executable` as its
    // program: for builds that never start what they built.
    static void makeSmallBundle(const QString& path, const QString& executable) {
        const QString source = QStringLiteral(PELLORA_BUNDLE_DIR);
        QDir().mkpath(path + QStringLiteral("/Contents/MacOS"));
        QDir().mkpath(path + QStringLiteral("/Contents/Resources"));
        QFile::copy(source + QStringLiteral("/Contents/Info.plist"),
                    path + QStringLiteral("/Contents/Info.plist"));
        QFile::copy(source + QStringLiteral("/Contents/MacOS/codesign"),
                    path + QStringLiteral("/Contents/MacOS/codesign"));
        QFile::copy(executable, path + QStringLiteral("/Contents/MacOS/Pellora"));
        QFile::copy(source + QStringLiteral("/Contents/Resources/AppIcon.svg"),
                    path + QStringLiteral("/Contents/Resources/AppIcon.svg"));
    }

    // The exit status of the bundle's own signing tool verifying it.
    static int verify(const QString& bundle) {
        QProcess process;
        process.start(bundle + QStringLiteral("/Contents/MacOS/codesign"),
                      {QStringLiteral("--verify"), QStringLiteral("--strict"), bundle});
        EXPECT_TRUE(process.waitForFinished(60000));
        return process.exitCode();
    }

    void installMainBundle(const QString& bundle) {
        services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(
            platform::Bundle::forExecutable(bundle + QStringLiteral("/Contents/MacOS/Pellora"))));
    }

    // The program's bundle, small, installed as the main bundle.
    QString useSmallProgramBundle() {
        const QString bundle = home.path(QStringLiteral("Build/Pellora.app"));
        makeSmallBundle(bundle, QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/bundle-probe"));
        installMainBundle(bundle);
        return bundle;
    }

    StandaloneGroupManager& manager(GroupTileImageSource tiles = flatTiles()) {
        if (!manager_) {
            manager_ =
                &services.install<StandaloneGroupManager>(std::make_unique<StandaloneGroupManager>(
                    services.get<platform::FileLocations>(), services.get<platform::Workspace>(),
                    services.get<platform::Dispatch>(),
                    services.get<platform::ApplicationRegistry>(),
                    services.get<StandaloneFailureAlert>(), services.get<ConfigManager>(),
                    std::move(tiles)));
        }
        return *manager_;
    }

    // A stored group named `name`.
    AppGroup storedGroup(const QString& name) {
        AppGroup group = AppGroup::created(name, QStringLiteral("\u2b50"));
        QList<AppGroup> groups = services.get<ConfigManager>().groups();
        groups.append(group);
        services.get<ConfigManager>().setGroups(groups);
        return group;
    }

    std::optional<AppGroup> stored(const AppGroup& group) {
        for (const AppGroup& candidate : services.get<ConfigManager>().groups()) {
            if (candidate.id == group.id) {
                return candidate;
            }
        }
        return std::nullopt;
    }

    static std::optional<platform::PropertyList::Dictionary> infoOf(const QString& bundle) {
        const std::optional<platform::PropertyList> plist =
            platform::PropertyList::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
        if (!plist || !plist->toDictionary()) {
            return std::nullopt;
        }
        return *plist->toDictionary();
    }

    ScopedEnvironment environment;
    StandaloneLog log;
    FakeDispatch* dispatch = nullptr;
    FakeWorkspace* workspace = nullptr;
    FakeApplicationRegistry* registry = nullptr;
    FakeAlerts* alerts = nullptr;

private:
    StandaloneGroupManager* manager_ = nullptr;
};

}  // namespace pellora::test
