#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace pellora {

class SubtitledCheckBox;
class UpdaterService;

namespace platform {
class Bundle;
}

// The Updates pane: the version, a check on demand, automatic checks on or off, and the
// anonymous statistics on or off. It reads and sets the updater's own setting and keeps no copy;
// inside a standalone group application, whose updater is inert, it offers nothing to start.
class UpdatesSettingsView : public QWidget {
    Q_OBJECT

public:
    // Over the process's updater.
    explicit UpdatesSettingsView(QWidget* parent = nullptr);
    explicit UpdatesSettingsView(UpdaterService& updater, QWidget* parent = nullptr);

    static QString title() { return QStringLiteral("Updates"); }
    // "Version " and the short version, or a dash without one.
    static QString versionText(const std::optional<QString>& shortVersion);
    // The bundle's short version when it is text.
    static std::optional<QString> shortVersion(const platform::Bundle& bundle);
    // The standard defaults' statistics choice.
    static bool shareStats();
    static void setShareStats(bool share);

    // Whether a check can start now, as the updater last said.
    bool canCheck() const { return canCheck_; }

    QLabel* versionLabel() const { return version_; }
    QPushButton* checkNowButton() const { return checkNow_; }
    QCheckBox* automaticToggle() const { return automatic_; }
    SubtitledCheckBox* shareToggle() const { return share_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setCanCheck(bool canCheck);
    void showAutomatic();

    UpdaterService& updater_;
    bool canCheck_ = true;
    QLabel* version_ = nullptr;
    QPushButton* checkNow_ = nullptr;
    QCheckBox* automatic_ = nullptr;
    SubtitledCheckBox* share_ = nullptr;
};

}  // namespace pellora
