#pragma once

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace pellora {

// The floating panel's top-level widget: frameless, above ordinary windows, kept out of the
// window list, and able to take the keyboard. Its size comes only from its controller: the
// content neither proposes nor imposes one.
class PelloraPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 16;

    PelloraPanel();

    void setContent(std::unique_ptr<QWidget> content);
    QWidget* content() const { return content_; }

    // Whether translucency is drawn as such (a compositing manager runs); read at each show.
    // Without it the panel is cut to its rounded shape, and glassy content should fall back
    // to a solid fill.
    bool isCompositing() const { return compositing_; }
    void setCompositing(bool compositing);

Q_SIGNALS:
    void compositingChanged(bool compositing);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMask();

    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    bool compositing_ = true;
};

}  // namespace pellora
