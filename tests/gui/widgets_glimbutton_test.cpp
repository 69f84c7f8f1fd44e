// The picture button driven as a user drives it: mouse, keyboard, and what it paints.

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "gui_fixture.h"
#include "ui/engine/control_table.h"
#include "ui/shell/shell_context.h"
#include "ui/widgets/glimbutton.h"

namespace {
// A parent that takes the button's commands, as the program's windows do.
class CommandRecorder : public QWidget, public CommandTarget {
public:
    // Keeps the ids in order of arrival, so comparing the whole list also catches a command sent
    // twice.
    void handleCommand(int commandId) override { commands.push_back(commandId); }
    std::vector<int> commands;
};

// Sends the event synchronously, so the button's state can be checked on the very next line.
// `held` is the set of buttons still down after the event, as Qt defines it: the left button for a
// press or a drag, none for the release of the last button.
void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = {})
{
    // Qt reports a move as caused by no button; the buttons held during a drag travel in `held`
    // alone.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, modifiers);
    QCoreApplication::sendEvent(w, &event);
}

void sendKey(QWidget* w, QEvent::Type type, int key, bool autoRepeat = false)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(w, &event);
}

}  // namespace

class GlimbuttonTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before fitsItsPictures asks the control table for a "Glimbutton" by its class
    // name.
    void initTestCase() { registerGlimbuttonClass(); }

    // Qt Test calls this before each test function and each data row, so no pressed state, focus
    // or recorded command carries over. If the window is not exposed in time, the failed check
    // skips the test itself.
    void init()
    {
        parent_ = std::make_unique<CommandRecorder>();
        parent_->resize(200, 100);
        // The parent owns the button. Id 50 is the number that both the signal and the parent's
        // command must carry.
        button_ = new Glimbutton(50, platform::WS_CHILD | platform::WS_VISIBLE, parent_.get());
        button_->move(10, 10);
        parent_->show();
        QVERIFY(QTest::qWaitForWindowExposed(parent_.get()));
        spy_ = std::make_unique<QSignalSpy>(button_, &Glimbutton::notified);
    }

    void cleanup()
    {
        // The spy goes before the button it watches. Resetting the parent then deletes the button
        // and whatever other controls the test gave it, and `button_` dangles until the next
        // init().
        spy_.reset();
        parent_.reset();
    }

    void fitsItsPictures_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QSize>("size");
        QTest::newRow("stop") << 52 << QSize(18, 18);
        QTest::newRow("rename") << 53 << QSize(34, 18);
        QTest::newRow("new pattern") << 30 << QSize(34, 34);
        QTest::newRow("song play") << 18 << QSize(26, 26);
        QTest::newRow("no pictures keeps its size") << 99 << QSize(40, 20);
    }
    void fitsItsPictures()
    {
        QFETCH(int, id);
        QFETCH(QSize, size);
        // Created from a control table with a nominal size that is not the pictures'.
        const platform::ControlSpec entry{nullptr, id, "Glimbutton", platform::WS_CHILD | platform::WS_VISIBLE,
                                          3,       1,  20,           10};
        // The last argument scales the entry's numbers: position 3, 1 becomes 6, 2 and size 20 by
        // 10 becomes 40 by 20. That size survives only for id 99; the other ids take the size of
        // their pictures.
        QWidget* control = platform::createControl(parent_.get(), entry, {2, 2});
        auto* button = qobject_cast<Glimbutton*>(control);
        QVERIFY(button);
        QCOMPARE(button->size(), size);
        QCOMPARE(button->pos(), QPoint(6, 2));
        // Comparing the two conditions checks both directions: id 99 must have no picture and the
        // other ids must have one.
        QCOMPARE(button->currentPicture() == Glimbutton::Picture::None, id == 99);
    }

    void dragOutAndBackShowsThePressedPictureOnlyOnTheFace()
    {
        const QPoint inside(8, 8);
        // In the button's own coordinates, at the same height as `inside` but beyond its right
        // edge.
        const QPoint outside(40, 8);
        sendMouse(button_, QEvent::MouseButtonPress, inside, Qt::LeftButton);
        QCOMPARE(button_->currentPicture(), Glimbutton::Picture::Pressed);
        QVERIFY(button_->hasFocus());
        sendMouse(button_, QEvent::MouseMove, outside, Qt::LeftButton);
        QVERIFY(button_->stateFlags() & Glimbutton::Outside);
        QVERIFY(button_->currentPicture() != Glimbutton::Picture::Pressed);
        sendMouse(button_, QEvent::MouseMove, inside, Qt::LeftButton);
        QCOMPARE(button_->currentPicture(), Glimbutton::Picture::Pressed);
        sendMouse(button_, QEvent::MouseMove, outside, Qt::LeftButton);
        // Letting go outside abandons the click, so neither the signal nor the command is sent.
        // The press had already given the button the focus, which is why it ends with the focus
        // picture.
        sendMouse(button_, QEvent::MouseButtonRelease, outside, Qt::NoButton);
        QCOMPARE(spy_->count(), 0);
        QVERIFY(parent_->commands.empty());
        QCOMPARE(button_->stateFlags() & (Glimbutton::MousePressed | Glimbutton::Outside), 0);
        QCOMPARE(button_->currentPicture(), Glimbutton::Picture::Focus);
    }

    // Code 17 needs Shift to be the whole key state, not just one part of it: adding Ctrl or
    // another held button gives 0, while Alt is not counted at all.
    void releaseNotifiesWithTheKeyStateCode_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("held");  // buttons still down at the release
        QTest::addColumn<int>("code");
        QTest::newRow("plain") << int(Qt::NoModifier) << int(Qt::NoButton) << 0;
        QTest::newRow("shift") << int(Qt::ShiftModifier) << int(Qt::NoButton) << 17;
        QTest::newRow("shift, alt is no key state")
            << int(Qt::ShiftModifier | Qt::AltModifier) << int(Qt::NoButton) << 17;
        QTest::newRow("ctrl shift") << int(Qt::ShiftModifier | Qt::ControlModifier) << int(Qt::NoButton) << 0;
        QTest::newRow("shift, right button held") << int(Qt::ShiftModifier) << int(Qt::RightButton) << 0;
    }
    void releaseNotifiesWithTheKeyStateCode()
    {
        QFETCH(int, modifiers);
        QFETCH(int, held);
        QFETCH(int, code);
        // The press carries no modifiers, so the code can only come from the state at the release.
        sendMouse(button_, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
        sendMouse(button_, QEvent::MouseButtonRelease, {5, 5}, Qt::MouseButtons(held),
                  Qt::KeyboardModifiers(modifiers));
        QCOMPARE(spy_->count(), 1);
        QCOMPARE(spy_->at(0).at(0).toInt(), 50);
        QCOMPARE(spy_->at(0).at(1).toInt(), code);
        // One click is reported twice over: the signal carries the id and the code, the parent's
        // command only the id.
        QCOMPARE(parent_->commands, std::vector<int>{50});
        QCOMPARE(button_->stateFlags() & (Glimbutton::MousePressed | Glimbutton::KeyPressed), 0);
    }

    void pressOnTheFramePixelDoesNothing()
    {
        sendMouse(button_, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton);
        QCOMPARE(button_->stateFlags() & Glimbutton::MousePressed, 0);
        // A release without an accepted press must not count as a click either.
        sendMouse(button_, QEvent::MouseButtonRelease, {0, 0}, Qt::NoButton);
        QCOMPARE(spy_->count(), 0);
    }

    void spaceBarPressesAndClicks()
    {
        button_->setFocus();
        sendKey(button_, QEvent::KeyPress, Qt::Key_Space);
        QCOMPARE(button_->currentPicture(), Glimbutton::Picture::Pressed);
        QCOMPARE(button_->buttonState(), 1);
        // The mouse is ignored while the key holds the button; repeats change nothing.
        sendMouse(button_, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
        QCOMPARE(button_->stateFlags() & Glimbutton::MousePressed, 0);
        // A held key arrives in Qt as repeated press and release events. If the repeats were acted
        // on, holding the space bar would click again and again; only the real release below may
        // click.
        sendKey(button_, QEvent::KeyPress, Qt::Key_Space, true);
        sendKey(button_, QEvent::KeyRelease, Qt::Key_Space, true);
        QCOMPARE(spy_->count(), 0);
        sendKey(button_, QEvent::KeyRelease, Qt::Key_Space);
        QCOMPARE(spy_->count(), 1);
        QCOMPARE(spy_->at(0).at(1).toInt(), 0);
        QCOMPARE(button_->buttonState(), 0);
        // Space while the mouse holds the button does not press it by key.
        sendMouse(button_, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
        sendKey(button_, QEvent::KeyPress, Qt::Key_Space);
        QCOMPARE(button_->stateFlags() & Glimbutton::KeyPressed, 0);
    }

    void paintsFrameStyleAndDisabledFace()
    {
        // Pixel 0, 0 lies on the frame, which is white for a plain button and black for the
        // default one.
        QCOMPARE(pixelAt(button_, {0, 0}), QColor(Qt::white));
        button_->setButtonStyle(platform::BS_DEFPUSHBUTTON);
        QVERIFY(button_->isDefaultButton());
        QCOMPARE(pixelAt(button_, {0, 0}), QColor(Qt::black));
        button_->setButtonStyle(platform::BS_PUSHBUTTON);
        QVERIFY(!button_->isDefaultButton());

        // The pressed picture differs from the normal one on the face.
        const QImage normal = button_->grab().toImage();
        button_->setButtonState(true);
        QVERIFY(button_->grab().toImage() != normal);
        button_->setButtonState(false);
        // Comparing whole images shows that going to the pressed state and back leaves nothing
        // behind on the face.
        QCOMPARE(button_->grab().toImage(), normal);

        // Both the disabled and the default state come from the creation style here, not from
        // later setters. The style lacks WS_VISIBLE, so the button needs its own show().
        auto* disabled =
            new Glimbutton(51, platform::WS_CHILD | platform::WS_DISABLED | platform::BS_DEFPUSHBUTTON, parent_.get());
        disabled->show();
        QCOMPARE(disabled->stateFlags() & (Glimbutton::Disabled | Glimbutton::Default),
                 Glimbutton::Disabled | Glimbutton::Default);
        QCOMPARE(pixelAt(disabled, {9, 9}), QColor(192, 192, 192));
        disabled->setEnabled(true);
        QCOMPARE(disabled->stateFlags() & Glimbutton::Disabled, 0);
        // The grey at 9, 9 must belong to the disabled face alone, so enabling the button has to
        // repaint that pixel in another colour.
        QVERIFY(pixelAt(disabled, {9, 9}) != QColor(192, 192, 192));
    }

private:
    std::unique_ptr<CommandRecorder> parent_;
    Glimbutton* button_ = nullptr;
    std::unique_ptr<QSignalSpy> spy_;
};

// Supplies a main() with the application object that widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(GlimbuttonTest)
#include "widgets_glimbutton_test.moc"
