/*
 * Draws a button from vector pictures and turns mouse and Space input into notifications. Input
 * handlers change bits in flags_, and those bits alone decide the frame, the face and the picture
 * chosen by currentPicture(). A completed press ends in click(), which clears the press bits,
 * emits the signal and then hands the id to a parent that is a CommandTarget. The picture last
 * rendered is kept and used again until its source, size or pixel ratio changes.
 */
#include "ui/widgets/glimbutton.h"

#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "ui/engine/control_table.h"
#include "ui/widgets/window_context.h"

namespace {
constexpr int NormalPictureBase = 1000;
constexpr int PressedPictureBase = 3000;
constexpr uint32_t DefaultPushButtonStyle = platform::BS_DEFPUSHBUTTON;
constexpr uint32_t LowStyleBits = 0x1F;
const QColor DisabledGrey(192, 192, 192);

// The picture resource of that number, or the common one of its kind when it is missing
// (our resources hold no common pictures, so such a control shows none).
std::unique_ptr<QSvgRenderer> loadPicture(int number, int fallback)
{
    // The control's own number is tried first; a missing or invalid file moves on to the fallback,
    // and null means that neither could be loaded.
    for (int candidate : {number, fallback}) {
        const QString path = QStringLiteral(":/pictures/%1.svg").arg(candidate);
        if (!QFile::exists(path)) continue;
        auto picture = std::make_unique<QSvgRenderer>(path);
        if (picture->isValid()) return picture;
    }
    return nullptr;
}

// The button type sits in the low bits of the style, so the others, such as WS_CHILD, are masked
// off before comparing.
bool isDefaultStyle(uint32_t style) { return (style & LowStyleBits) == DefaultPushButtonStyle; }
}  // namespace

Glimbutton::Glimbutton(int controlId, uint32_t style, QWidget* parent) : QWidget(parent), id_(controlId)
{
    pressedPicture_ = loadPicture(id_ + PressedPictureBase, PressedPictureBase);
    normalPicture_ = loadPicture(id_ + NormalPictureBase, NormalPictureBase);
    // Focus uses the same picture number as normal, so both states look alike.
    focusPicture_ = loadPicture(id_ + NormalPictureBase, NormalPictureBase);
    // The pressed picture sets the size for all states. The two extra pixels each way are the
    // frame, one on each side.
    if (pressedPicture_) {
        pictureSize_ = pressedPicture_->defaultSize();
        // Fixed, so a control table's nominal size cannot override the pictures' size.
        setFixedSize(pictureSize_ + QSize(2, 2));
    }
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    if (isDefaultStyle(style)) flags_ |= Default;
    if (style & platform::WS_DISABLED) {
        // The bit is set before setEnabled, so the change event this causes finds nothing to
        // change and does not repaint.
        flags_ |= Disabled;
        setEnabled(false);
    }
}

// Defined here because the header only declares QSvgRenderer, and the unique_ptr members need the
// full type to delete it.
Glimbutton::~Glimbutton() = default;

Glimbutton::Picture Glimbutton::currentPicture() const
{
    if (!normalPicture_) return Picture::None;
    // A press wins over focus, but not while the pointer is outside. MousePressed with Focused
    // (0x0A) gives Pressed; with Outside added (0x1A) it gives Focus.
    if ((flags_ & (KeyPressed | MousePressed)) && !(flags_ & Outside)) return Picture::Pressed;
    return (flags_ & Focused) ? Picture::Focus : Picture::Normal;
}

void Glimbutton::setFlag(uint16_t flag, bool on)
{
    const uint16_t changed = on ? (flags_ | flag) : (flags_ & ~flag);
    // An unchanged flag costs no painting. A changed one is painted at once, so a quick press is
    // still seen.
    if (changed == flags_) return;
    flags_ = changed;
    repaint();
}

// Changes the look only; no notification is sent.
void Glimbutton::setButtonState(bool pressed) { setFlag(KeyPressed, pressed); }

void Glimbutton::setButtonStyle(uint32_t style) { setFlag(Default, isDefaultStyle(style)); }

void Glimbutton::setPictureScale(qreal scale)
{
    if (!pressedPicture_ || scale == pictureScale_) return;
    pictureScale_ = scale;
    // Computed from the unscaled size, so repeated calls do not add up: a 20 by 16 picture at 1.5
    // becomes 30 by 24, and the widget 32 by 26.
    setFixedSize((QSizeF(pictureSize_) * scale).toSize() + QSize(2, 2));
    update();
}

// The one-pixel frame does not count as the face, so a press there does nothing.
bool Glimbutton::onFace(const QPoint& point) const { return rect().adjusted(1, 1, -1, -1).contains(point); }

void Glimbutton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect all = rect();
    const QColor frame = (flags_ & Default) ? Qt::black : Qt::white;
    painter.fillRect(QRect(0, 0, all.width(), 1), frame);
    painter.fillRect(QRect(0, all.height() - 1, all.width(), 1), frame);
    painter.fillRect(QRect(0, 0, 1, all.height()), frame);
    painter.fillRect(QRect(all.width() - 1, 0, 1, all.height()), frame);

    const QRect face = all.adjusted(1, 1, -1, -1);
    // Drawn from the vector pictures at the screen's pixel ratio, so they stay sharp at any scale.
    const QRectF pictureArea(QPointF(1, 1),
                             pictureSize_.isEmpty() ? QSizeF(face.size()) : QSizeF(pictureSize_) * pictureScale_);
    // Disabled comes before the choice of picture, so a leftover press or focus bit cannot show.
    if (flags_ & Disabled) {
        // Without a greying pattern among the resources, a disabled face stays plain grey.
        painter.fillRect(pictureArea, DisabledGrey);
        return;
    }
    QSvgRenderer* picture = nullptr;
    switch (currentPicture()) {
        case Picture::Pressed:
            picture = pressedPicture_.get();
            break;
        case Picture::Focus:
            picture = focusPicture_.get();
            break;
        case Picture::Normal:
            picture = normalPicture_.get();
            break;
        case Picture::None:
            break;
    }
    // With no picture to draw, the face is filled with the palette's button colour.
    if (picture)
        painter.drawPixmap(pictureArea.topLeft(), renderedPicture(picture, pictureArea.size()));
    else
        painter.fillRect(face, palette().button());
}

// The cache holds a single picture, and the returned reference is good only until the next call.
// An area of 20 by 16 at a ratio of 1.5 is rendered as 30 by 24 pixels.
const QPixmap& Glimbutton::renderedPicture(QSvgRenderer* picture, const QSizeF& area)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (area * ratio).toSize();
    if (picture == renderedFrom_ && rendered_.size() == pixels && rendered_.devicePixelRatio() == ratio)
        return rendered_;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted.
        QPainter painter(&image);
        picture->render(&painter, QRectF(QPointF(), QSizeF(pixels)));
    }
    // Set after drawing, because a painter on an image with a ratio would scale its coordinates
    // and draw the picture too large.
    image.setDevicePixelRatio(ratio);
    rendered_ = QPixmap::fromImage(image);
    renderedFrom_ = picture;
    return rendered_;
}

void Glimbutton::pressWithMouse(const QPoint& point)
{
    // A press already begun with Space is not joined by a mouse press, so one action gives one
    // click.
    if (!onFace(point) || (flags_ & KeyPressed)) return;
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    setFlag(MousePressed, true);  // Qt keeps the mouse grabbed while the button is held
}

void Glimbutton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) pressWithMouse(event->position().toPoint());
}

void Glimbutton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press of a quick pair; without it every second
    // fast click would be lost.
    if (event->button() == Qt::LeftButton) pressWithMouse(event->position().toPoint());
}

void Glimbutton::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging off the face shows the button released, and dragging back presses it again; the
    // press itself stays pending.
    if (flags_ & MousePressed) setFlag(Outside, !onFace(event->position().toPoint()));
}

void Glimbutton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !(flags_ & MousePressed)) return;
    // Releasing outside cancels the press without a notification. Both bits go together, so a
    // single repaint is enough.
    if (flags_ & Outside) {
        flags_ &= ~(MousePressed | Outside);
        repaint();
        return;
    }
    // The key state of the release: Shift alone (Alt is not part of it), no other button held.
    const bool shiftOnly = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) == Qt::ShiftModifier &&
                           (event->buttons() & ~Qt::LeftButton) == Qt::NoButton;
    click(shiftOnly ? NotifyShiftClicked : NotifyClicked);
}

void Glimbutton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The repeats of a held Space find the bit already set and do nothing.
    if (!(flags_ & (KeyPressed | MousePressed))) setFlag(KeyPressed, true);
}

void Glimbutton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // Key repeat also sends releases; only the real one clicks, and only if the press was begun
    // here.
    if (!event->isAutoRepeat() && (flags_ & KeyPressed)) click(NotifyClicked);
}

void Glimbutton::focusInEvent(QFocusEvent*) { setFlag(Focused, true); }

void Glimbutton::focusOutEvent(QFocusEvent*) { setFlag(Focused, false); }

void Glimbutton::changeEvent(QEvent* event)
{
    // Keeps the Disabled bit in step with Qt's enabled state, whoever changes it.
    if (event->type() == QEvent::EnabledChange) setFlag(Disabled, !isEnabled());
    QWidget::changeEvent(event);
}

void Glimbutton::click(int code)
{
    flags_ &= ~(KeyPressed | MousePressed | Outside);
    repaint();
    // The id and the parent are fetched before the signal, and no member is touched after it,
    // because a receiver may delete this button. A parent that is not a CommandTarget gives null
    // and only the signal is sent.
    const int commandId = id_;
    auto* target = dynamic_cast<CommandTarget*>(parentWidget());
    emit notified(commandId, code);
    // The parent acts on the id alone, and may close this button with it.
    if (target) target->handleCommand(commandId);
}

void registerGlimbuttonClass()
{
    platform::registerControlClass("Glimbutton", [](const platform::ControlSpec& entry, QWidget* parent) -> QWidget* {
        return new Glimbutton(entry.id, entry.style, parent);
    });
}

void setButtonHints(QWidget* window, std::span<const ButtonHint> hints)
{
    // Ids without a Glimbutton in the window are passed over.
    for (const ButtonHint& hint : hints)
        if (auto* button = platform::controlById<Glimbutton>(window, hint.id))
            button->setToolTip(QString::fromLatin1(hint.text));
}
