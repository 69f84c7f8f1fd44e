#pragma once
// "Glimbutton": the picture push button of the transport and tool buttons. It shows the
// picture of its control id (normal id + 1000, pressed id + 3000), behaves as a push button
// towards its parent and notifies it on a click with code 0, or 17 for a Shift-click.

#include <QPixmap>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <span>

class QSvgRenderer;

class Glimbutton : public QWidget {
    Q_OBJECT
public:
    enum StateFlag : uint16_t {
        Disabled = 0x01,
        Focused = 0x02,
        KeyPressed = 0x04,
        MousePressed = 0x08,
        Outside = 0x10,
        Default = 0x20,
    };
    enum class Picture { None, Normal, Pressed, Focus };

    static constexpr int NotifyClicked = 0;
    static constexpr int NotifyShiftClicked = 17;

    // style: the window style bits of the control table (WS_DISABLED, BS_DEFPUSHBUTTON).
    Glimbutton(int controlId, uint32_t style, QWidget* parent);
    ~Glimbutton() override;

    int id() const { return id_; }
    uint16_t stateFlags() const { return flags_; }
    // The picture that painting shows now (None when the control has no pictures).
    Picture currentPicture() const;

    // BM_GETSTATE: 1 while key-pressed is set.
    int buttonState() const { return (flags_ & KeyPressed) ? 1 : 0; }
    // BM_SETSTATE: sets or clears key-pressed.
    void setButtonState(bool pressed);
    // BM_SETSTYLE: default when the style is the default-push-button style.
    void setButtonStyle(uint32_t style);
    // WM_GETDLGCODE: whether the control answers as the default push button.
    bool isDefaultButton() const { return flags_ & Default; }
    // Shows the pictures at a multiple of their own size (a window whose text grew).
    void setPictureScale(qreal scale);

signals:
    // The notification, sent before the parent (a CommandTarget) is given the id.
    void notified(int controlId, int notificationCode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool onFace(const QPoint& point) const;
    void setFlag(uint16_t flag, bool on);
    void pressWithMouse(const QPoint& point);
    void click(int code);
    // The picture drawn at `area`'s size and the screen's pixel ratio, drawn from its vectors
    // only when the picture, the size or the ratio changed.
    const QPixmap& renderedPicture(QSvgRenderer* picture, const QSizeF& area);

    int id_;
    uint16_t flags_ = 0;
    std::unique_ptr<QSvgRenderer> pressedPicture_;
    std::unique_ptr<QSvgRenderer> normalPicture_;
    std::unique_ptr<QSvgRenderer> focusPicture_;
    QSize pictureSize_;
    qreal pictureScale_ = 1.0;
    QPixmap rendered_;
    const QSvgRenderer* renderedFrom_ = nullptr;
};

// A picture says nothing to a newcomer: the hint of a window's picture button, by its control id.
struct ButtonHint {
    int id;
    const char* text;
};
void setButtonHints(QWidget* window, std::span<const ButtonHint> hints);

// Declares the "Glimbutton" control class, so control tables can create it; called once at start-up.
void registerGlimbuttonClass();
