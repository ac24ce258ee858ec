#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace pellora {

class ServiceContext;

// The modal dialogs that pick a JSON file to write or to read. Main thread.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // The path to write, or nothing when the user cancels. New folders may be made; an existing
    // file is replaced only after the user confirms it.
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& title,
                                            const QString& suggestedName) = 0;
    // One existing file to read, or nothing when the user cancels.
    virtual std::optional<QString> openFile(QWidget* parent, const QString& title) = 0;

    static FileDialogs& shared();
    static std::unique_ptr<FileDialogs> create(ServiceContext& context);
};

class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> saveFile(QWidget* parent, const QString& title,
                                    const QString& suggestedName) override;
    std::optional<QString> openFile(QWidget* parent, const QString& title) override;
};

}  // namespace pellora
