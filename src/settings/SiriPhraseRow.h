#pragma once

#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace pellora {

// One phrase of the Siri pane: shown in quotes, cut in the middle when it does not fit, with a
// button that copies it whole. The button shows while the pointer is over the row and for a
// moment after a copy.
class SiriPhraseRow : public QWidget {
    Q_OBJECT

public:
    // Seconds the copied mark stays.
    static constexpr double copiedSeconds = 1.2;

    explicit SiriPhraseRow(const QString& phrase, QWidget* parent = nullptr);

    const QString& phrase() const { return phrase_; }
    void setPhrase(const QString& phrase);
    bool isHovered() const { return hovered_; }
    bool isCopied() const { return copied_; }
    // How visible the copy button is, 0 to 1.
    qreal buttonOpacity() const;

    // Puts the phrase alone on the clipboard and shows the copied mark for a while; every copy
    // takes the mark away at its own time.
    void copyPhrase();

    QLabel* phraseLabel() const { return text_; }
    QToolButton* copyButton() const { return copy_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void setCopied(bool copied);
    void showPhrase();
    void showButton();

    QString phrase_;
    bool hovered_ = false;
    bool copied_ = false;
    // 0 away from the row, 1 over it; eased between the two.
    qreal hover_ = 0;
    QLabel* text_ = nullptr;
    QToolButton* copy_ = nullptr;
    QGraphicsOpacityEffect* copyOpacity_ = nullptr;
    QVariantAnimation* hoverAnimation_ = nullptr;
};

}  // namespace pellora
