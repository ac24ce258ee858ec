#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPalette;
class QPushButton;
class QVBoxLayout;

namespace pellora {

// The pieces the settings panes are made of, so that every pane looks alike.
namespace pane {

// Text sizes of the settings window, in points.
inline constexpr qreal bodyPoints = 13;
inline constexpr qreal calloutPoints = 12;
inline constexpr qreal subheadlinePoints = 11;
inline constexpr qreal captionPoints = 10;
inline constexpr qreal title3Points = 15;

// The system colours the panes tint their symbols with.
inline const QColor systemBlue{0x00, 0x7A, 0xFF};
inline const QColor systemRed{0xFF, 0x3B, 0x30};
inline const QColor systemIndigo{0x58, 0x56, 0xD6};
inline const QColor systemGreen{0x34, 0xC7, 0x59};
inline const QColor systemOrange{0xFF, 0x95, 0x00};

QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor accent(const QPalette& palette);

// The fixed-width system font at `points`.
QFont monospacedFont(qreal points, QFont::Weight weight = QFont::Normal);

// A label that shows its text as it is, never as markup.
QLabel* plainLabel(const QString& text, qreal points, QWidget* parent = nullptr);
// The same in the secondary colour.
QLabel* secondaryLabel(const QString& text, qreal points, QWidget* parent = nullptr);

// The accent-filled look of a prominent action, from `palette` (the pane's).
void makeProminent(QPushButton* button, const QPalette& palette);

// How a pane's column is laid out; the default is that of the panes made of rows.
struct ColumnStyle {
    QMargins padding{20, 16, 20, 16};
    int spacing = 6;
    // A narrower column stays in the middle of a wide pane.
    int maximumWidth = QWIDGETSIZE_MAX;
    bool showsScrollBar = false;
};

// A pane's scrolling column; rows are added to the returned layout, whose parent widget is
// theirs.
QVBoxLayout* scrollingColumn(QWidget* pane, const ColumnStyle& style = {});

// A row of a title over a caption, and one push button at the end.
struct ButtonRow {
    QWidget* row = nullptr;
    QLabel* caption = nullptr;
    QPushButton* button = nullptr;
};
ButtonRow buttonRow(QVBoxLayout* column, const QString& title, const QString& caption,
                    const QString& buttonText);

// A section title: subheadline, semibold, secondary, `topSpace` above it.
QWidget* sectionHeader(const QString& title, int topSpace, QWidget* parent = nullptr);
// Fixed lines of caption text in the secondary colour, 2 apart, `topSpace` above them.
QWidget* footnotes(const QStringList& lines, int topSpace = 0, QWidget* parent = nullptr);

}  // namespace pane

// A check box whose label is a title with a caption line under it. `clicked` fires only when
// the user changes it, never when the pane shows a stored value.
class SubtitledCheckBox : public QWidget {
    Q_OBJECT

public:
    SubtitledCheckBox(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QCheckBox* checkBox() const { return box_; }
    bool isChecked() const;
    // Shows a value without announcing it.
    void showValue(bool checked);

Q_SIGNALS:
    void clicked(bool checked);

private:
    QCheckBox* box_ = nullptr;
};

}  // namespace pellora
