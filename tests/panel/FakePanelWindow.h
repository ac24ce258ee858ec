#pragma once

#include "panel/PanelWindow.h"

#include <QWidget>

#include <vector>

namespace pellora::test {

// The panel window without a window system. Animations wait until the test ends them, in any
// order, so a stale completion can be made to land last.
class FakePanelWindow : public PanelWindow {
    Q_OBJECT
public:
    enum class Call { setFrame, animateFrame, setAlpha, animateAlpha, orderFront, orderOut };

    struct Fade {
        double alpha;
        double seconds;
        QEasingCurve curve;
        Completion completion;
    };
    struct Resize {
        platform::ScreenRect frame;
        double seconds;
        QEasingCurve curve;
    };

    bool isVisible() const override { return visible; }
    platform::ScreenRect frame() const override { return frame_; }
    void setFrame(const platform::ScreenRect& frame) override {
        calls.push_back(Call::setFrame);
        frame_ = frame;
    }
    void animateFrame(const platform::ScreenRect& frame, double seconds,
                      const QEasingCurve& curve) override {
        calls.push_back(Call::animateFrame);
        resizes.push_back({frame, seconds, curve});
    }
    double alpha() const override { return alpha_; }
    void setAlpha(double alpha) override {
        calls.push_back(Call::setAlpha);
        alpha_ = alpha;
    }
    void animateAlpha(double alpha, double seconds, const QEasingCurve& curve,
                      Completion completion) override {
        calls.push_back(Call::animateAlpha);
        fades.push_back({alpha, seconds, curve, std::move(completion)});
    }
    void orderFrontAndMakeKey() override {
        calls.push_back(Call::orderFront);
        visible = true;
    }
    void orderOut() override {
        calls.push_back(Call::orderOut);
        visible = false;
    }
    void setContent(std::unique_ptr<QWidget> content) override { content_ = std::move(content); }
    QWidget* content() const override { return content_.get(); }
    bool hasKeyboard() const override { return keyWindow == PanelWindowKind::panelOwn && key; }
    PanelWindowKind keyWindowKind() const override { return keyWindow; }
    bool modalWindowUp() const override { return modal; }
    void orderOutKeyWindow() override { ++orderedOutKeyWindows; }

    // Ends the fade started `index`-th: its completion runs, and unless a later fade took the
    // value over, its value is reached.
    void finishFade(std::size_t index) {
        if (index + 1 == fades.size()) {
            alpha_ = fades.at(index).alpha;
        }
        if (Completion completion = std::exchange(fades.at(index).completion, {})) {
            completion();
        }
    }
    void finishResize(std::size_t index) { frame_ = resizes.at(index).frame; }

    void tellKeyWindowChanged() { Q_EMIT keyWindowChanged(); }
    void tellOwnWindowClosed() { Q_EMIT ownWindowClosed(); }

    bool visible = false;
    PanelWindowKind keyWindow = PanelWindowKind::none;
    bool key = true;  // with keyWindow panelOwn: the panel itself, else one of its own
    bool modal = false;
    int orderedOutKeyWindows = 0;
    std::vector<Call> calls;
    std::vector<Fade> fades;
    std::vector<Resize> resizes;

private:
    platform::ScreenRect frame_;
    double alpha_ = 1;
    std::unique_ptr<QWidget> content_;
};

}  // namespace pellora::test
