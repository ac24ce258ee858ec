#pragma once

#include "shell/AppChooser.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <QUrl>

#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace pellora {

// One application the chooser offers.
struct ChoosableApp {
    QUrl url;
    QString bundleID;
    QString name;
    QImage icon;
};

class IconProvider;
namespace platform {
class ApplicationReader;
class Workspace;
}  // namespace platform

// The installed applications with their names and icons, sorted by name; slow (reads every
// entry and draws icons), so called off the main thread. Any thread.
std::vector<ChoosableApp> choosableApps(const platform::Workspace& workspace,
                                        const platform::ApplicationReader& reader,
                                        IconProvider& icons);

// "Choose Apps": the installed applications, searchable by name, several selectable, and
// "Browse…" for a desktop file or an application folder elsewhere. Not modal; deletes itself
// when closed. The completion runs once: with the chosen locations on "Add", with none when the
// dialog is cancelled or closed.
class AppChooserDialog : public QDialog {
    Q_OBJECT
public:
    AppChooserDialog(QWidget* parent, AppChooser::Completion completion);

    // Fills the list (normally from choosableApps(), read in the background).
    void setApps(std::vector<ChoosableApp> apps);
    QListWidget* list() const { return list_; }
    QLineEdit* searchField() const { return search_; }
    QPushButton* addButton() const { return add_; }
    // Chooses these locations as Browse… does.
    void chooseFiles(const QList<QUrl>& urls);

    void done(int result) override;

private:
    void filter(const QString& text);
    void browse();
    void finish(bool accepted, const QList<QUrl>& urls);

    AppChooser::Completion completion_;
    QLineEdit* search_;
    QListWidget* list_;
    QPushButton* add_;
};

// The chooser as that dialog.
class DialogAppChooser : public AppChooser {
public:
    void choose(QWidget* parent, Completion completion) override;
};

}  // namespace pellora
