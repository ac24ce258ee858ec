#pragma once

#include "settings/EditorFixture.h"
#include "settings/GroupRow.h"
#include "settings/SettingsPages.h"
#include "settings/SettingsView.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QVBoxLayout>

#include <memory>

namespace pellora::test {

// Stand-ins for the pages the window opens: each pane a label with a text field, each editor
// a label naming its group, the sheet an empty dialog whose add the test calls.
struct StandInPages {
    QList<SettingsSidebarItem::Kind> panesMade;
    QList<QUuid> editorsMade;
    SettingsPages::AddCallback onAdd;
    QString sheetName;
    QString sheetEmoji;
    QPointer<QWidget> sheetParent;

    static QString paneName(SettingsSidebarItem::Kind kind) {
        return QStringLiteral("pane %1").arg(static_cast<int>(kind));
    }

    SettingsPages pages() {
        SettingsPages pages;
        pages.pane = [this](SettingsSidebarItem::Kind kind, QWidget* parent) {
            panesMade.append(kind);
            auto* page = new QWidget(parent);
            page->setObjectName(paneName(kind));
            auto* layout = new QVBoxLayout(page);
            layout->addWidget(new QLabel(paneName(kind), page));
            layout->addWidget(new QLineEdit(page));
            return page;
        };
        pages.editor = [this](const QUuid& id, QWidget* parent) {
            editorsMade.append(id);
            auto* page = new QLabel(parent);
            page->setObjectName(QStringLiteral("editor ") + id.toString());
            return page;
        };
        pages.addGroupSheet = [this](QWidget* window, const QString& name, const QString& emoji,
                                     SettingsPages::AddCallback add) {
            sheetParent = window;
            sheetName = name;
            sheetEmoji = emoji;
            onAdd = std::move(add);
            return new QDialog(window);
        };
        return pages;
    }
};

// The settings window's content in a window of its own, on the store and the fake clock.
class SettingsViewTest : public EditorTest {
protected:
    SettingsViewTest() {
        store().setGroups({group("A", {"a"}), group("B"), group("C", {"c", "d"})});
        window.resize(680, 640);
        view = new SettingsView(standIns.pages(), &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }

    QStringList names() const {
        QStringList list;
        for (const AppGroup& g : store().groups()) {
            list.append(g.name);
        }
        return list;
    }
    QStringList rowNames() const {
        QStringList list;
        for (const GroupRow* row : view->groupRows()) {
            list.append(row->group().name);
        }
        return list;
    }
    QUuid idOf(int index) const { return store().groups()[index].id; }

    // The turn after a change: rows and detail are made again, and laid out.
    void nextTurn() {
        dispatch->runMainQueue();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    StandInPages standIns;
    QWidget window;
    SettingsView* view = nullptr;
};

}  // namespace pellora::test
