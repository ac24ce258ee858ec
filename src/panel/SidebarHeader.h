#pragma once

#include "shell/Popover.h"
#include "store/AppGroup.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace pellora {

class SidebarHeaderButton;
class ThemedLabel;

// The top of the sidebar: "Groups", the add button and the collapse toggle; collapsed, only the
// toggle, mirrored and centred. The add button opens a popover holding the new-group form.
class SidebarHeader : public QWidget {
    Q_OBJECT
public:
    using CreateAction = std::function<void(const AppGroup&)>;
    // Makes the popover's content: a form that calls `onAdd` with the new group, and `dismiss`
    // to close without one.
    using FormFactory = std::function<QWidget*(std::function<void(const AppGroup&)> onAdd,
                                               std::function<void()> dismiss)>;

    explicit SidebarHeader(QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    void setOnCreate(CreateAction action) { onCreate_ = std::move(action); }
    void setFormFactory(FormFactory factory) { formFactory_ = std::move(factory); }

    void toggleExpanded();
    void addGroupTapped();
    void didCreateGroup(const AppGroup& group);

    bool showsNewGroup() const;
    Popover* popover() const { return popover_.data(); }
    ThemedLabel* title() const { return title_; }
    SidebarHeaderButton* addButton() const { return add_; }
    SidebarHeaderButton* toggle() const { return toggle_; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    void applyLayout();

    QHBoxLayout* layout_;
    ThemedLabel* title_;
    SidebarHeaderButton* add_;
    SidebarHeaderButton* toggle_;
    bool expanded_ = true;
    CreateAction onCreate_;
    FormFactory formFactory_;
    QPointer<Popover> popover_;
};

}  // namespace pellora
