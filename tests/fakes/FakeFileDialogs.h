#pragma once

#include "shell/FileDialogs.h"

#include <QStringList>

#include <deque>

namespace pellora::test {

// Answers the file dialogs from a script (nothing = the user cancels) and records their titles
// and suggested names.
class FakeFileDialogs : public FileDialogs {
public:
    void answer(std::optional<QString> path) { answers_.push_back(std::move(path)); }

    std::optional<QString> saveFile(QWidget*, const QString& title,
                                    const QString& suggestedName) override {
        asked.append(title + QStringLiteral(" | ") + suggestedName);
        return next();
    }
    std::optional<QString> openFile(QWidget*, const QString& title) override {
        asked.append(title);
        return next();
    }

    QStringList asked;

private:
    std::optional<QString> next() {
        if (answers_.empty()) {
            return std::nullopt;
        }
        std::optional<QString> path = answers_.front();
        answers_.pop_front();
        return path;
    }

    std::deque<std::optional<QString>> answers_;
};

}  // namespace pellora::test
