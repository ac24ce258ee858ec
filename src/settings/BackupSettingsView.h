#pragma once

#include "shell/GroupsBackup.h"

#include <QString>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace pellora {

// The Backup pane: export and import of the whole setup, the outcome as a status line under
// the list, and the groups file shown in the file manager.
class BackupSettingsView : public QWidget {
    Q_OBJECT

public:
    explicit BackupSettingsView(QWidget* parent = nullptr);

    static QString title() { return QStringLiteral("Backup"); }
    static QString exportCaption(qsizetype groupCount);
    // The status line of an import that was not cancelled.
    static QString statusFor(const GroupsBackup::ImportOutcome& outcome);

    void exportSetup();
    void importSetup();
    void showInFiles();
    void closeBanner();

    const std::optional<QString>& statusMessage() const { return statusMessage_; }
    bool statusIsError() const { return statusIsError_; }

    QPushButton* exportButton() const { return export_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* showInFilesButton() const { return showInFiles_; }
    QLabel* exportCaptionLabel() const { return exportCaption_; }
    QFrame* banner() const { return banner_; }
    QLabel* bannerSymbol() const { return bannerSymbol_; }
    QLabel* bannerText() const { return bannerText_; }
    QToolButton* bannerCloseButton() const { return bannerClose_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void setStatus(bool isError, const QString& message);
    void showStatus();
    void showCount();

    std::optional<QString> statusMessage_;
    bool statusIsError_ = false;

    QPushButton* export_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* showInFiles_ = nullptr;
    QLabel* exportCaption_ = nullptr;
    QFrame* banner_ = nullptr;
    QLabel* bannerSymbol_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QToolButton* bannerClose_ = nullptr;
};

}  // namespace pellora
