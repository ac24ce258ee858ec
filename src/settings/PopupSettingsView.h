#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdint>

class QComboBox;

namespace pellora {

class SubtitledCheckBox;

namespace platform {
class UserDefaults;
}

// The Popup pane: the global popup preferences, each written into the shared suite when the
// user changes its control; the popup settings follow the suite by themselves. A stored value
// no control offers is shown as no choice and never written back.
class PopupSettingsView : public QWidget {
    Q_OBJECT

public:
    struct Item {
        QString text;
        QVariant tag;
    };

    explicit PopupSettingsView(QWidget* parent = nullptr);

    static QString title() { return QStringLiteral("Popup"); }
    // "Auto" (0), then first … last.
    static QList<Item> countOptions(int first, int last);
    static QList<Item> anchorOptions();
    static bool rowsEnabled(std::int64_t columns) { return columns != 0; }

    static std::int64_t columns(const platform::UserDefaults& suite);
    static std::int64_t maxRows(const platform::UserDefaults& suite);
    static bool showsTitles(const platform::UserDefaults& suite);
    static bool showsMostUsed(const platform::UserDefaults& suite);
    static QString anchor(const platform::UserDefaults& suite);

    QComboBox* columnsPicker() const { return columns_; }
    QComboBox* rowsPicker() const { return rows_; }
    QComboBox* anchorPicker() const { return anchor_; }
    SubtitledCheckBox* titlesToggle() const { return titles_; }
    SubtitledCheckBox* mostUsedToggle() const { return mostUsed_; }

private:
    void refresh();

    QComboBox* columns_ = nullptr;
    QComboBox* rows_ = nullptr;
    QComboBox* anchor_ = nullptr;
    SubtitledCheckBox* titles_ = nullptr;
    SubtitledCheckBox* mostUsed_ = nullptr;
};

}  // namespace pellora
