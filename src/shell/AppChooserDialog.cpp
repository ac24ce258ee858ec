/*
 * Lets the user pick installed applications from a searchable list, or files from disk, and
 * reports the answer through one callback. choose() shows an empty dialog while choosableApps()
 * gathers the list through Dispatch; setApps() fills it in afterwards. Add, activating a row and
 * Cancel all end in done(), while browsing ends in chooseFiles(). Both deliver through finish(),
 * which empties completion_, so the closing that follows a browsed choice reports nothing more.
 */
#include "shell/AppChooserDialog.h"

#include "platform/ApplicationReader.h"
#include "platform/Dispatch.h"
#include "platform/FileLocations.h"
#include "platform/Workspace.h"
#include "shell/IconProvider.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace pellora {

namespace {

constexpr int iconPixels = 32;

QString nameOf(const platform::ApplicationInfo& info) {
    // The display name wins over the name, and a value that is not text or is empty is passed
    // over. An empty display name with the name "Files" gives "Files"; with neither, the bundle
    // identifier stands in.
    for (const std::optional<platform::PropertyList>& value : {info.displayName, info.name}) {
        if (value) {
            if (const std::optional<QString> text = value->toString(); text && !text->isEmpty()) {
                return *text;
            }
        }
    }
    return info.bundleIdentifier;
}

bool isBundleFolder(const QString& path) {
    // The suffix alone is not enough: a folder ending in .app without an Info.plist stays an
    // ordinary folder that the user can enter.
    return path.endsWith(QStringLiteral(".app")) &&
           QFileInfo(path + QStringLiteral("/Contents/Info.plist")).isFile();
}

}  // namespace

std::vector<ChoosableApp> choosableApps(const platform::Workspace& workspace,
                                        const platform::ApplicationReader& reader,
                                        IconProvider& icons) {
    std::vector<ChoosableApp> apps;
    for (const QUrl& url : workspace.installedApplications()) {
        const std::optional<platform::ApplicationInfo> info = reader.readApplication(url);
        // An application that cannot be read is left out, and the others are still listed.
        if (!info) {
            continue;
        }
        apps.push_back(
            {url, info->bundleIdentifier, nameOf(*info), icons.icon(info->bundleIdentifier)});
    }
    // "Editor" and "editor" compare equal here, so the bundle identifier settles their order;
    // std::sort alone promises none for equal elements.
    std::sort(apps.begin(), apps.end(), [](const ChoosableApp& a, const ChoosableApp& b) {
        const int order = a.name.compare(b.name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.bundleID < b.bundleID;
    });
    return apps;
}

AppChooserDialog::AppChooserDialog(QWidget* parent, AppChooser::Completion completion)
    : QDialog(parent), completion_(std::move(completion)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Choose Apps"));
    setModal(false);
    resize(420, 480);

    auto* layout = new QVBoxLayout(this);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    layout->addWidget(search_);

    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setIconSize(QSize(iconPixels, iconPixels));
    list_->setUniformItemSizes(true);
    layout->addWidget(list_, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* browse =
        buttons->addButton(QStringLiteral("Browse\u2026"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    add_ = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    add_->setDefault(true);
    add_->setEnabled(false);
    layout->addWidget(buttons);

    connect(search_, &QLineEdit::textChanged, this, &AppChooserDialog::filter);
    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { add_->setEnabled(!list_->selectedItems().isEmpty()); });
    // accept() leads to done(), which delivers the whole visible selection, not just the activated
    // row.
    connect(list_, &QListWidget::itemActivated, this, [this] { accept(); });
    connect(browse, &QPushButton::clicked, this, &AppChooserDialog::browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void AppChooserDialog::setApps(std::vector<ChoosableApp> apps) {
    list_->clear();
    for (ChoosableApp& app : apps) {
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(app.icon)), app.name, list_);
        // done() reads the location back from this role; the row's text is only for showing and
        // searching.
        item->setData(Qt::UserRole, app.url);
        item->setToolTip(app.url.toLocalFile());
    }
    // The user may have typed a search before the list arrived, so it is applied to the new rows.
    filter(search_->text());
}

void AppChooserDialog::filter(const QString& text) {
    // Blanks around the search are dropped, so " fire " still finds "Firefox", and blanks alone
    // show every row.
    const QString wanted = text.trimmed();
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const bool shown = wanted.isEmpty() || item->text().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (!shown) {
            // A hidden row must not stay selected: Add would remain enabled for a choice the user
            // cannot see. Deselecting also triggers the selection signal that updates the button.
            item->setSelected(false);
        }
    }
}

void AppChooserDialog::browse() {
    auto* files = new QFileDialog(this, QStringLiteral("Choose Apps"));
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setOption(QFileDialog::DontUseNativeDialog);
    files->setFileMode(QFileDialog::ExistingFiles);
    files->setNameFilter(QStringLiteral("Applications (*.desktop *.app)"));
    files->setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    const QString applications = platform::FileLocations::shared().applicationsDirectory();
    // Falls back to the home folder when the applications directory does not exist.
    files->setDirectory(QFileInfo(applications).isDir() ? applications : QDir::homePath());
    connect(files, &QFileDialog::filesSelected, this, [this](const QStringList& paths) {
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls.append(QUrl::fromLocalFile(path));
        }
        chooseFiles(urls);
    });
    // An application folder is chosen, not entered.
    connect(files, &QFileDialog::directoryEntered, this, [this, files](const QString& path) {
        if (isBundleFolder(path)) {
            // Closing the file dialog this way selects no files, so the folder is delivered once,
            // by the call below.
            files->close();
            chooseFiles({QUrl::fromLocalFile(QDir::cleanPath(path))});
        }
    });
    files->open();
}

void AppChooserDialog::chooseFiles(const QList<QUrl>& urls) {
    if (urls.isEmpty()) {
        return;
    }
    // Must come before close(), which rejects the dialog and so reaches finish(false, {}). By then
    // completion_ is empty; in the other order the choice would be reported as a cancel.
    finish(true, urls);
    close();
}

// accept(), reject() and closing the window all pass through here, so the answer is delivered in
// one place, with the locations in list order.
void AppChooserDialog::done(int result) {
    if (result == QDialog::Accepted) {
        QList<QUrl> urls;
        for (int row = 0; row < list_->count(); ++row) {
            const QListWidgetItem* item = list_->item(row);
            if (item->isSelected() && !item->isHidden()) {
                urls.append(item->data(Qt::UserRole).toUrl());
            }
        }
        // With nothing visible selected the dialog stays open and completion_ is kept for a later
        // answer.
        if (urls.isEmpty()) {
            return;
        }
        finish(true, urls);
    } else {
        finish(false, {});
    }
    QDialog::done(result);
}

void AppChooserDialog::finish(bool accepted, const QList<QUrl>& urls) {
    // Emptied before the call, so a second or nested finish() finds nothing to run. An empty
    // completion is skipped the same way.
    if (AppChooser::Completion completion = std::exchange(completion_, {})) {
        completion(accepted, urls);
    }
}

void DialogAppChooser::choose(QWidget* parent, Completion completion) {
    auto* dialog = new AppChooserDialog(parent, std::move(completion));
    // Shared by the two callbacks below: the first fills the vector, the second moves its contents
    // into the dialog.
    auto apps = std::make_shared<std::vector<ChoosableApp>>();
    // The services are looked up before the work is handed over and captured by reference, so they
    // must outlive it.
    const platform::Workspace& workspace = platform::Workspace::shared();
    const platform::ApplicationReader& reader = platform::ApplicationReader::shared();
    IconProvider& icons = IconProvider::shared();
    platform::Dispatch::shared().global(
        [apps, &workspace, &reader, &icons] { *apps = choosableApps(workspace, reader, icons); },
        [dialog, apps] { dialog->setApps(std::move(*apps)); }, dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace pellora
