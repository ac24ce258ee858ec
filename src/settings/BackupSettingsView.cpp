/*
 * Offers export, import and a way to the stored groups file, and reports results in a bar below
 * the scrolling part. The export and import handlers pass their outcome to setStatus(), which
 * stores it and lets showStatus() draw it. The stored message alone decides whether the bar is
 * visible, and closing the bar clears it. The export caption is kept apart from this: it follows
 * the store's signal and shows the number of groups.
 */
#include "settings/BackupSettingsView.h"

#include "platform/Workspace.h"
#include "settings/PaneWidgets.h"
#include "shell/AdaptedTexts.h"
#include "shell/Symbols.h"
#include "store/ConfigManager.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pellora {

namespace {

constexpr int bannerSymbolPoints = 16;

// Adds an "s" for any count but one: 1 gives "1 group", 0 gives "0 groups", and 2 with "new group"
// gives "2 new groups". The noun therefore has to form its plural with a plain "s".
QString groups(std::int64_t count, const char* noun = "group") {
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(noun) +
           (count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

QString BackupSettingsView::exportCaption(qsizetype groupCount) {
    return QStringLiteral("Saves your ") + groups(groupCount) +
           QStringLiteral(", keyboard shortcuts, and popup & theme preferences to a JSON file.");
}

// The order of the tests matters. A failure comes first, as its message replaces any count. A
// replacement comes before the test for zero, so replacing with an empty file reads "Imported 0
// groups, replacing the previous setup." and does not claim that nothing was new.
QString BackupSettingsView::statusFor(const GroupsBackup::ImportOutcome& outcome) {
    if (outcome.failed) {
        return outcome.message;
    }
    if (outcome.replaced) {
        return QStringLiteral("Imported ") + groups(outcome.count) +
               QStringLiteral(", replacing the previous setup.");
    }
    if (outcome.count == 0) {
        return QStringLiteral(
            "Nothing new to add \u2014 every group in that file already exists here.");
    }
    return QStringLiteral("Added ") + groups(outcome.count, "new group") + QLatin1Char('.');
}

BackupSettingsView::BackupSettingsView(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* list = new QWidget(this);
    QVBoxLayout* column = pane::scrollingColumn(list);
    QWidget* content = column->parentWidget();
    // The list takes the spare height; the bar, added to the same outer layout later, stays below
    // it and does not scroll away.
    outer->addWidget(list, 1);

    column->addWidget(pane::sectionHeader(QStringLiteral("Backup"), 0, content));
    // The caption starts empty and is filled by showCount() at the end of the constructor.
    const pane::ButtonRow exportRow = pane::buttonRow(column, QStringLiteral("Export setup"),
                                                      QString(), QStringLiteral("Export\u2026"));
    export_ = exportRow.button;
    exportCaption_ = exportRow.caption;
    import_ = pane::buttonRow(column, QStringLiteral("Import setup"),
                              QStringLiteral("Loads a backup file \u2014 you choose whether it "
                                             "replaces your current setup or merges into it."),
                              QStringLiteral("Import\u2026"))
                  .button;
    column->addWidget(pane::sectionHeader(QStringLiteral("Storage"), 12, content));
    showInFiles_ = pane::buttonRow(column, adaptedTexts::backupLocal.toString(),
                                   adaptedTexts::backupExplanation.toString(),
                                   adaptedTexts::showInFiles.toString())
                       .button;

    banner_ = new QFrame(this);
    banner_->setAutoFillBackground(true);
    auto* bannerLine = new QHBoxLayout(banner_);
    bannerLine->setContentsMargins(16, 10, 16, 10);
    bannerLine->setSpacing(8);
    bannerSymbol_ = new QLabel(banner_);
    bannerSymbol_->setFixedSize(bannerSymbolPoints, bannerSymbolPoints);
    bannerLine->addWidget(bannerSymbol_);
    bannerText_ = pane::plainLabel(QString(), pane::calloutPoints, banner_);
    bannerText_->setWordWrap(true);
    bannerLine->addWidget(bannerText_, 1);
    bannerClose_ = new QToolButton(banner_);
    bannerClose_->setAutoRaise(true);
    bannerClose_->setAccessibleName(QStringLiteral("Close"));
    bannerLine->addWidget(bannerClose_);
    outer->addWidget(banner_);

    connect(export_, &QPushButton::clicked, this, &BackupSettingsView::exportSetup);
    connect(import_, &QPushButton::clicked, this, &BackupSettingsView::importSetup);
    connect(showInFiles_, &QPushButton::clicked, this, &BackupSettingsView::showInFiles);
    connect(bannerClose_, &QToolButton::clicked, this, &BackupSettingsView::closeBanner);
    // Imports and edits made elsewhere both reach the caption this way, so the handlers here need
    // not update it.
    connect(&ConfigManager::shared(), &ConfigManager::groupsChanged, this,
            &BackupSettingsView::showCount);
    showCount();
    // With no message yet, this hides the bar before the pane is first shown.
    showStatus();
}

// No result leaves an earlier message standing. The pair holds the message first and the error
// flag second, the reverse of setStatus()'s order.
void BackupSettingsView::exportSetup() {
    if (const auto result = GroupsBackup::exportWithSavePanel(window())) {
        setStatus(result->second, result->first);
    }
}

void BackupSettingsView::importSetup() {
    // The import changes the store from inside this handler; this pane is not rebuilt for it.
    if (const auto outcome = GroupsBackup::importWithOpenPanel(window())) {
        setStatus(outcome->failed, statusFor(*outcome));
    }
}

void BackupSettingsView::showInFiles() {
    platform::Workspace::shared().activateFileViewerSelecting(
        {ConfigManager::shared().groupsFileURL()});
}

// The error flag may keep its old value, since showStatus() reads it only while there is a
// message.
void BackupSettingsView::closeBanner() {
    statusMessage_.reset();
    showStatus();
}

// The bar's colour and its close symbol are derived from the palette when drawn, so they have to
// be made again for a new one. showStatus() sets a palette on the bar and not on this pane, so it
// does not bring this event back.
void BackupSettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        showStatus();
    }
}

void BackupSettingsView::setStatus(bool isError, const QString& message) {
    statusIsError_ = isError;
    statusMessage_ = message;
    showStatus();
}

void BackupSettingsView::showCount() {
    exportCaption_->setText(exportCaption(ConfigManager::shared().groups().size()));
}

void BackupSettingsView::showStatus() {
    // Everything below needs a message, so a hidden bar keeps its old contents until the next one.
    banner_->setVisible(statusMessage_.has_value());
    if (!statusMessage_) {
        return;
    }
    // The bar: the window colour a step away from the list's.
    QPalette bar = palette();
    // Taken from the pane's palette and not the bar's own, or each call would shift the colour a
    // further step.
    const QColor window = bar.color(QPalette::Window);
    // A light window is darkened and a dark one lightened, so the bar stands out in both: a grey
    // of 240 becomes about 226, and one of 40 becomes 52.
    bar.setColor(QPalette::Window,
                 window.lightness() > 128 ? window.darker(106) : window.lighter(130));
    banner_->setPalette(bar);

    const qreal ratio = devicePixelRatioF();
    bannerSymbol_->setPixmap(QPixmap::fromImage(Symbols::shared().image(
        statusIsError_ ? QStringLiteral("exclamationmark.triangle.fill")
                       : QStringLiteral("checkmark.circle.fill"),
        bannerSymbolPoints, statusIsError_ ? pane::systemRed : pane::systemGreen, ratio)));
    bannerText_->setText(*statusMessage_);
    bannerClose_->setIcon(QPixmap::fromImage(Symbols::shared().image(
        QStringLiteral("xmark"), int(pane::captionPoints), pane::secondary(palette()), ratio)));
}

}  // namespace pellora
