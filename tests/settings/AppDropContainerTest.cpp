/*
 * Checks which dropped URLs count as applications and how the container around a list widget
 * reacts to drags. The filter is tested directly through readAppURLs. The event tests send
 * hand-made Qt drag events to the container's drop target and compare what its two handlers
 * received, one for the dropped URLs and one for the highlight going on and off.
 */
#include "settings/AppDropContainer.h"

#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

namespace pellora {
namespace {

QUrl file(const char* path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

TEST(AppDropContainerTest, OnlyLocalApplicationsCountInOrderAndOnce) {
    const DropPayload payload{{
        file("/home/u/Apps/Editor.app"),
        file("/usr/share/applications/xterm.desktop"),
        file("/home/u/Apps/Editor.app/"),
        file("/home/u/Apps/Editor.app"),
        file("/home/u/Apps/Foo.DESKTOP"),
        file("/home/u/Apps/Foo.App"),
        file("/home/u/Apps/plain"),
        file("/home/u/.desktop"),
        QUrl(QStringLiteral("https://example.org/x.desktop")),
        QUrl(QStringLiteral("x-pellora-reorder:com.example.A")),
        file("/opt/Tool.app"),
    }};
    // Three of the eleven remain. The trailing slash and the repeat fall together with the first
    // Editor.app, suffixes in other letter case do not count, a bare ".desktop" has no name before
    // its suffix, and the two other schemes are not local files.
    EXPECT_EQ(AppDropContainer::readAppURLs(payload),
              (QList<QUrl>{file("/home/u/Apps/Editor.app"),
                           file("/usr/share/applications/xterm.desktop"), file("/opt/Tool.app")}));
    EXPECT_TRUE(AppDropContainer::readAppURLs({}).isEmpty());
}

class AppDropContainerEvents : public test::ContextTest {
protected:
    AppDropContainerEvents() {
        list = new QListWidget;
        list->addItems({QStringLiteral("one"), QStringLiteral("two")});
        container = std::make_unique<AppDropContainer>(
            list, [this](const QList<QUrl>& urls) { received.append(urls); },
            [this](bool on) { targeted.append(on); });
        container->resize(300, 200);
        container->show();
    }

    // Sends a drag entering, then either leaving or dropping, as the window system would.
    bool drag(QMimeData& data, bool drop) {
        QWidget* target = container->dropTarget();
        const QPointF point(20, 20);
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction | Qt::MoveAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so the event can live on the stack and its answer
        // can be read right after.
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        // The drag offers both copy and move; the container must settle on copy, so that the
        // source does not remove its original.
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        if (!drop) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
            // No drop took place, so the result means something only to callers that pass true.
            return false;
        }
        QDropEvent dropped(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }

    QListWidget* list = nullptr;
    std::unique_ptr<AppDropContainer> container;
    QList<QUrl> received;
    // One entry for each highlight call, in order, so a light left on shows up as a missing false.
    QList<bool> targeted;
};

// Any drag lights the list up, even one that will be refused; the light goes off after.
TEST_F(AppDropContainerEvents, TextIsOfferedACopyButRefusedAtTheDrop) {
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    EXPECT_FALSE(drag(text, true));
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(targeted, (QList<bool>{true, false}));

    // Cleared so that the second drag is judged alone: leaving must turn the light off just as a
    // drop does.
    targeted.clear();
    QMimeData left;
    left.setUrls({file("/opt/Tool.app")});
    drag(left, false);
    EXPECT_EQ(targeted, (QList<bool>{true, false}));
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(AppDropContainerEvents, DroppedApplicationsReachTheCurrentHandlerOnce) {
    QMimeData data;
    data.setUrls({file("/usr/share/applications/xterm.desktop"),
                  file("/usr/share/applications/xterm.desktop"), file("/tmp/notes.txt")});
    QList<QUrl> later;
    // Replaces the handlers given at construction. The highlight handler is now empty, so the drag
    // also shows that the container copes without one.
    container->setHandlers([&](const QList<QUrl>& urls) { later.append(urls); }, {});
    EXPECT_TRUE(drag(data, true));
    EXPECT_TRUE(received.isEmpty());
    // The repeated entry arrives once and the text file is left out, yet the drop as a whole is
    // accepted.
    EXPECT_EQ(later, (QList<QUrl>{file("/usr/share/applications/xterm.desktop")}));
}

TEST_F(AppDropContainerEvents, TheListsOwnRowsAreItsOwnDrags) {
    EXPECT_TRUE(AppDropContainer::isInternalSource(list->viewport(), list));
    EXPECT_TRUE(AppDropContainer::isInternalSource(list, list));
    QWidget elsewhere;
    EXPECT_FALSE(AppDropContainer::isInternalSource(&elsewhere, list));
    EXPECT_FALSE(AppDropContainer::isInternalSource(nullptr, list));
    EXPECT_TRUE(container->dropTarget()->acceptDrops());
    // A Qt scroll area gets its drag events on the viewport, so this and not the list itself has
    // to be the target.
    EXPECT_EQ(container->dropTarget(), list->viewport());
}

}  // namespace
}  // namespace pellora
