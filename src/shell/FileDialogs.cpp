/*
 * Builds a fresh Qt file dialog for each request, opened at the home folder and filtered to JSON
 * names. Both requests end in one helper that runs the dialog and turns its outcome into a path or
 * nothing.
 */
#include "shell/FileDialogs.h"

#include "platform/ServiceContext.h"

#include <QDir>
#include <QFileDialog>

namespace pellora {

namespace {

const QString jsonFilter = QStringLiteral("JSON (*.json)");

// Blocks in a nested event loop until the dialog closes. Cancelling, an accepted dialog without a
// file and an empty path all come back as nothing, so a returned path is not empty.
std::optional<QString> run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString path = dialog.selectedFiles().constFirst();
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

}  // namespace

FileDialogs& FileDialogs::shared() {
    return ServiceContext::current().get<FileDialogs>();
}

std::unique_ptr<FileDialogs> FileDialogs::create(ServiceContext&) {
    return std::make_unique<QtFileDialogs>();
}

std::optional<QString> QtFileDialogs::saveFile(QWidget* parent, const QString& title,
                                               const QString& suggestedName) {
    QFileDialog dialog(parent, title, QDir::homePath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(jsonFilter);
    // Typing `groups` gives `groups.json`; a name that already has a suffix keeps it.
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.selectFile(suggestedName);
    return run(dialog);
}

std::optional<QString> QtFileDialogs::openFile(QWidget* parent, const QString& title) {
    QFileDialog dialog(parent, title, QDir::homePath());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(jsonFilter);
    return run(dialog);
}

}  // namespace pellora
