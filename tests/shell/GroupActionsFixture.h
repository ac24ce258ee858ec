#pragma once

#include "fakes/FakeApplicationReader.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeFileLocations.h"
#include "fakes/FakeWindowControl.h"
#include "fakes/FakeWorkspace.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "shell/PostedNotices.h"
#include "store/ConfigManager.h"
#include "support/TestContext.h"

namespace pellora::test {

// What launching Work asks of the workspace: Mail is brought forward, Notes started.
inline const std::vector<const char*> workLaunched{
    "unhide org.example.Mail 41", "reopen org.example.Mail 41", "activate org.example.Mail 41 all",
    "open file:///apps/org.example.Notes activates"};

// The program's groups over fakes: Work (Mail, Notes), Creative (Photos), Network (Mail), in
// that order. Each application is installed; Mail is running. Whatever the actions launch or
// quit lands in the workspace's journal once the clock has run.
class GroupActionsFixture : public ContextTest {
protected:
    GroupActionsFixture()
        : workspace(static_cast<FakeWorkspace&>(
              services.install<platform::Workspace>(std::make_unique<FakeWorkspace>()))),
          dispatch(static_cast<FakeDispatch&>(
              services.install<platform::Dispatch>(std::make_unique<FakeDispatch>()))) {
        services.install<platform::WindowControl>(std::make_unique<FakeWindowControl>());
        services.install<platform::FileLocations>(std::make_unique<FakeFileLocations>(home.root()));
        services.install<platform::ApplicationReader>(std::make_unique<FakeApplicationReader>());
        setBundleIdentifier(QStringLiteral("com.ostrel.pellora"));
        for (const char* id : {"org.example.Mail", "org.example.Notes", "org.example.Photos"}) {
            const QString bundleID = QString::fromLatin1(id);
            workspace.install(bundleID, QUrl(QStringLiteral("file:///apps/") + bundleID));
        }
        workspace.addRunning(QStringLiteral("org.example.Mail"), 41);
    }

    void setBundleIdentifier(const QString& identifier) {
        services.install<platform::MainBundle>(
            std::make_unique<platform::MainBundle>(platform::Bundle(
                home.root() + QStringLiteral("/Pellora.app"),
                {{QStringLiteral("CFBundleIdentifier"), platform::PropertyList(identifier)}})));
    }

    // Builds the store, with the three groups.
    void makeGroups() {
        work = AppGroup::created(QStringLiteral("Work"), QStringLiteral("💼"),
                                 {{QStringLiteral("Mail"), QStringLiteral("org.example.Mail")},
                                  {QStringLiteral("Notes"), QStringLiteral("org.example.Notes")}});
        creative =
            AppGroup::created(QStringLiteral("Creative"), QStringLiteral("🎨"),
                              {{QStringLiteral("Photos"), QStringLiteral("org.example.Photos")}});
        network = AppGroup::created(QStringLiteral("Network"), QStringLiteral("🌐"),
                                    {{QStringLiteral("Mail"), QStringLiteral("org.example.Mail")}});
        store().setGroups({work, creative, network});
    }

    ConfigManager& store() { return services.get<ConfigManager>(); }

    // What reached the workspace once every deferred step has run.
    QStringList workspaceCalls() {
        dispatch.runUntilIdle();
        return workspace.journal()->calls();
    }

    // The notices as PostedNotices records them, "<id>" standing for Work's id.
    QStringList noticesNamingWork(const std::vector<const char*>& notices) const {
        QStringList expected;
        for (const char* notice : notices) {
            expected.append(QString::fromUtf8(notice).replace(
                QStringLiteral("<id>"), work.id.toString(QUuid::WithoutBraces)));
        }
        return expected;
    }

    FakeWorkspace& workspace;
    FakeDispatch& dispatch;
    PostedNotices notices{services.get<platform::NotificationCenter>()};
    AppGroup work;
    AppGroup creative;
    AppGroup network;
};

}  // namespace pellora::test
