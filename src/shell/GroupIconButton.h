#pragma once

#include "shell/Binding.h"
#include "store/AppGroup.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QString>

namespace pellora {
class Popover;

// A group's Dock tile as it will be drawn, on the emoji button's square. For an emoji-style
// group it is a button that opens the emoji picker on the draft's emoji; for a grid-style group
// it only shows the picture.
class GroupIconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 56;
    static constexpr int previewSide = 46;
    static constexpr double renderSize = 128;

    enum class Mode { picker, pictureOnly };

    GroupIconButton(AppGroup group, Binding<QString> emoji, QWidget* parent = nullptr);

    // The group with the editor's unsaved choices; the picture and the mode follow at once.
    void setGroup(const AppGroup& group);
    const AppGroup& group() const { return group_; }

    static Mode mode(const AppGroup& group);
    static QString helpText(Mode mode);
    // The grid when the style is grid and there are applications, else the emoji tile.
    static bool previewIsGrid(const AppGroup& group);

    // A fresh render at 128, never cached. Application icons not loaded yet show as the
    // generic icon meanwhile; they load off the main thread and the picture is drawn again.
    QImage renderPreview();

    Popover* picker() const { return picker_.data(); }
    bool showPicker() const;

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void applyMode();

    AppGroup group_;
    Binding<QString> emoji_;
    QPointer<Popover> picker_;
    bool loadingIcons_ = false;
};

}  // namespace pellora
