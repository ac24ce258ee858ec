#pragma once

#include "app/AgentPanelContent.h"
#include "app/LaunchServices.h"
#include "app/PanelControl.h"
#include "app/StandaloneMaintenance.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <mutex>

namespace pellora::test {

// One journal for every part the delegate drives, so a test sees the order across them.
struct StartUpJournal {
    // Locked so that calls from different threads can be recorded; their order is then the order
    // in which they got the lock.
    void add(const QString& call) {
        std::lock_guard lock(mutex);
        calls.append(call);
    }
    // Empties the journal as it reads it, so the next take() returns just the calls made since.
    QStringList take() {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
    std::mutex mutex;
    QStringList calls;
};

class RecordingLaunchServices : public LaunchServices {
public:
    explicit RecordingLaunchServices(StartUpJournal& journal) : journal_(journal) {}

    void startUsageTracker() override { journal_.add(QStringLiteral("usage tracker")); }
    void startStatusItem() override { journal_.add(QStringLiteral("status item")); }
    void startUpdater() override { journal_.add(QStringLiteral("updater")); }
    void observeWindowActivation() override { journal_.add(QStringLiteral("window observer")); }
    void registerHotKeys() override { journal_.add(QStringLiteral("hot keys")); }
    // Journals the startup id from the platform data. Without one the text would end in a space,
    // which trimmed() removes: "activate".
    void activate(const QVariantMap& data) override {
        journal_.add(QStringLiteral("activate %1")
                         .arg(data.value(QStringLiteral("desktop-startup-id")).toString())
                         .trimmed());
    }
    // The call is journaled whatever the answer, which the test sets through settingsVisible.
    bool raiseVisibleSettingsWindow() override {
        journal_.add(QStringLiteral("settings window"));
        return settingsVisible;
    }
    QList<AppGroup> groups() override { return storeGroups; }
    // Keeps the callback without calling it. A test changes storeGroups and then calls
    // groupsChanged() to play a store change; before this call the function is empty and must not
    // be called.
    void observeGroups(std::function<void()> changed) override {
        journal_.add(QStringLiteral("observe groups"));
        groupsChanged = std::move(changed);
    }
    QString groupsFilePath() override { return groupsFile; }
    void reloadSettings() override { journal_.add(QStringLiteral("reload settings")); }
    // The image is a fixed 8 x 8 red square whatever size is asked for; the requested size shows
    // in the journal, as in "tile Work 128".
    QImage freshGroupIcon(const AppGroup& group, double size) override {
        journal_.add(QStringLiteral("tile %1 %2").arg(group.name).arg(size));
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }

    bool settingsVisible = false;
    QList<AppGroup> storeGroups;
    QString groupsFile;
    std::function<void()> groupsChanged;

private:
    StartUpJournal& journal_;
};

class RecordingPanel : public PanelControl {
public:
    explicit RecordingPanel(StartUpJournal& journal) : journal_(journal) {}

    // The widget is made on first use, which needs a running QApplication, and the same one is
    // returned afterwards. Repeated calls are journaled too.
    QWidget* window() override {
        journal_.add(QStringLiteral("panel window"));
        if (!window_) {
            window_ = std::make_unique<QWidget>();
        }
        return window_.get();
    }
    void show() override { journal_.add(QStringLiteral("panel show")); }
    void setDesiredSize(const QSizeF& size) override {
        journal_.add(QStringLiteral("panel size %1x%2").arg(size.width()).arg(size.height()));
    }
    // The parameter hides the field of the same name, hence this->.
    void setGroupProvider(GroupProvider provider) override {
        journal_.add(QStringLiteral("panel provider"));
        this->provider = std::move(provider);
    }
    // Takes ownership: the content set before is deleted, and the last one goes with the panel.
    void setContent(QWidget* content) override {
        journal_.add(QStringLiteral("panel content"));
        content_.reset(content);
    }

    GroupProvider provider;

private:
    StartUpJournal& journal_;
    std::unique_ptr<QWidget> window_;
    // Declared after window_ and so destroyed first. A content widget parented to the window then
    // detaches itself before the window deletes its children, which avoids a double delete.
    std::unique_ptr<QWidget> content_;
};

// Journals how many groups were passed, not which ones, and ignores the set of running agents.
class RecordingMaintenance : public StandaloneMaintenance {
public:
    explicit RecordingMaintenance(StartUpJournal& journal) : journal_(journal) {}

    void refreshStaleAgents() override { journal_.add(QStringLiteral("refresh stale")); }
    void startObservingAgentQuits() override { journal_.add(QStringLiteral("observe quits")); }
    QSet<QString> runningAgents() override { return {}; }
    void refreshAllIcons(const QList<AppGroup>& groups, const QSet<QString>&) override {
        journal_.add(QStringLiteral("refresh icons %1").arg(groups.size()));
    }
    void removeStrandedAgents(const QList<AppGroup>& groups, const QSet<QString>&) override {
        journal_.add(QStringLiteral("remove stranded %1").arg(groups.size()));
    }
    void adoptGroupsFromFile(const QList<AppGroup>& groups) override {
        journal_.add(QStringLiteral("adopt %1").arg(groups.size()));
    }

private:
    StartUpJournal& journal_;
};

class RecordingAgentContent : public AgentPanelContent {
public:
    explicit RecordingAgentContent(StartUpJournal& journal) : journal_(journal) {}

    // Returns a new widget without a parent, so the caller must take ownership of it.
    QWidget* makeView(const AppGroup& group) override {
        journal_.add(QStringLiteral("agent view %1 %2").arg(group.name).arg(group.apps.size()));
        return new QWidget;
    }
    // Not journaled. The width follows the number of applications: two give 100 x 2 = 200 by 80,
    // which RecordingPanel would journal as "panel size 200x80".
    QSizeF desiredSize(const AppGroup& group) override {
        return {100.0 * static_cast<double>(group.apps.size()), 80};
    }

private:
    StartUpJournal& journal_;
};

}  // namespace pellora::test
