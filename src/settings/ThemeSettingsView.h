#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QLabel;

namespace pellora {

class SubtitledCheckBox;

namespace platform {
class UserDefaults;
}

// The Theme pane: the glassy style and the panel theme, written straight into the shared suite
// when the user picks them; the theme manager follows the suite by itself.
class ThemeSettingsView : public QWidget {
    Q_OBJECT

public:
    struct Option {
        QString id;
        QString label;
        QString icon;
        QString description;
    };

    explicit ThemeSettingsView(QWidget* parent = nullptr);

    static QString title() { return QStringLiteral("Theme"); }
    static const QList<Option>& options();

    // "system" when the key is absent or not text.
    static QString currentTheme(const platform::UserDefaults& suite);
    // True when the key is absent or not a Boolean.
    static bool glassy(const platform::UserDefaults& suite);
    static bool isSelected(const QString& stored, const QString& id) { return stored == id; }

    // What a click on an option's row does.
    void choose(const QString& id);

    SubtitledCheckBox* glassyToggle() const { return glassyToggle_; }
    QAbstractButton* optionButton(int index) const;
    // Whether the row shows its checkmark.
    bool showsCheckmark(int index) const;
    QImage iconImage(int index) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QAbstractButton* button = nullptr;
        QLabel* icon = nullptr;
        QLabel* checkmark = nullptr;
    };

    void refresh();

    SubtitledCheckBox* glassyToggle_ = nullptr;
    std::vector<Row> rows_;
};

}  // namespace pellora
