/*
 * Shows the application's version with a button to check for updates, and two choices kept in
 * different places. Automatic checking belongs to the updater and is read back from it, while the
 * statistics choice is written to the standard defaults and followed through their change notice.
 * Whether the check button is enabled follows the updater's signal. The constructor connects these
 * first and then reads each state once, since signals report only later changes.
 */
#include "settings/UpdatesSettingsView.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "settings/PaneWidgets.h"
#include "shell/AdaptedTexts.h"
#include "shell/SpecFont.h"
#include "shell/UpdaterDelegate.h"
#include "shell/UpdaterService.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pellora {

namespace {

// Room between the list's sections, which have no headers.
constexpr int sectionSpace = 8;

QString shareKey() {
    return QLatin1String(UpdaterDelegate::shareStatisticsKey);
}

}  // namespace

QString UpdatesSettingsView::versionText(const std::optional<QString>& shortVersion) {
    // A version of "2.1" gives "Version 2.1"; without one, a dash takes its place.
    return QStringLiteral("Version ") + shortVersion.value_or(QStringLiteral("\u2014"));
}

std::optional<QString> UpdatesSettingsView::shortVersion(const platform::Bundle& bundle) {
    const std::optional<platform::PropertyList> value =
        bundle.object(QStringLiteral("CFBundleShortVersionString"));
    // An absent key gives no value; otherwise the result of the conversion to text is passed on,
    // and versionText deals with an empty one.
    return value ? value->toString() : std::nullopt;
}

bool UpdatesSettingsView::shareStats() {
    // Reads through the updater's delegate, so that the pane and the delegate share one rule for
    // what the stored value means.
    return UpdaterDelegate::sharesStatistics(platform::UserDefaults::standard());
}

void UpdatesSettingsView::setShareStats(bool share) {
    platform::UserDefaults::standard().set(shareKey(), share);
}

UpdatesSettingsView::UpdatesSettingsView(QWidget* parent)
    : UpdatesSettingsView(UpdaterService::shared(), parent) {}

UpdatesSettingsView::UpdatesSettingsView(UpdaterService& updater, QWidget* parent)
    : QWidget(parent), updater_(updater) {
    QVBoxLayout* column = pane::scrollingColumn(this);
    QWidget* content = column->parentWidget();

    const pane::ButtonRow checkRow = pane::buttonRow(
        column, QStringLiteral("Check for Updates"),
        versionText(shortVersion(platform::Bundle::main())), QStringLiteral("Check Now"));
    checkRow.row->layout()->setContentsMargins(0, 4, 0, 4);
    checkRow.row->layout()->setAlignment(checkRow.button, Qt::AlignVCenter);
    version_ = checkRow.caption;
    checkNow_ = checkRow.button;
    // The styling is derived from the palette passed in, so changeEvent repeats this call when the
    // palette changes.
    pane::makeProminent(checkNow_, palette());

    automatic_ = new QCheckBox(QStringLiteral("Automatically check for updates"), content);
    automatic_->setFont(specFont(pane::bodyPoints));
    column->addSpacing(sectionSpace);
    column->addWidget(automatic_);

    share_ = new SubtitledCheckBox(QStringLiteral("Share anonymous update statistics"),
                                   adaptedTexts::statisticsExplanation.toString(), content);
    column->addSpacing(sectionSpace);
    column->addWidget(share_);

    // An inert updater (a standalone group application's) has nothing to check or schedule,
    // and no updater reads that application's own statistics choice.
    const bool active = updater_.isActive();
    // These two depend on the updater being active, which is read once here; the check button
    // instead follows canCheckForUpdates over time.
    automatic_->setEnabled(active);
    share_->setEnabled(active);

    connect(checkNow_, &QPushButton::clicked, this, [this] { updater_.checkForUpdates(); });
    // After the write the box is set from the updater again, so it shows the value the updater
    // holds and not just the one that was clicked.
    connect(automatic_, &QCheckBox::clicked, this, [this](bool on) {
        updater_.setAutomaticallyChecksForUpdates(on);
        showAutomatic();
    });
    connect(share_, &SubtitledCheckBox::clicked, this, &UpdatesSettingsView::setShareStats);
    connect(&updater_, &UpdaterService::canCheckForUpdatesChanged, this,
            &UpdatesSettingsView::setCanCheck);
    // Keeps the box in step with the defaults wherever the change was made, including the pane's
    // own write. The notice does not say here which key changed, so the value is simply read
    // again.
    connect(&platform::UserDefaultsCenter::shared(), &platform::UserDefaultsCenter::didChange, this,
            [this] { share_->showValue(shareStats()); });

    setCanCheck(updater_.canCheckForUpdates());
    showAutomatic();
    share_->showValue(shareStats());
}

void UpdatesSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The setting lives in the updater; it may have changed while the pane was hidden.
    showAutomatic();
}

void UpdatesSettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        pane::makeProminent(checkNow_, palette());
    }
}

void UpdatesSettingsView::setCanCheck(bool canCheck) {
    canCheck_ = canCheck;
    checkNow_->setEnabled(canCheck);
}

void UpdatesSettingsView::showAutomatic() {
    // setChecked emits toggled when the state changes; blocking the signals until the method
    // returns keeps a mere update of the display from looking like a user's choice.
    const QSignalBlocker blocker(automatic_);
    automatic_->setChecked(updater_.automaticallyChecksForUpdates());
}

}  // namespace pellora
