// The control bar's fields, arrows, slider and read-outs, driven through their controls.

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "document/document.h"
#include "engine/engine_state.h"
#include "ui/engine/control_table.h"
#include "ui/shell/control_bar.h"
#include "ui/widgets/glimbutton.h"

namespace {
QLineEdit* field(QWidget* bar, int id) { return platform::controlById<QLineEdit>(bar, id); }
QString textOf(QWidget* bar, int id) { return platform::controlById<QLabel>(bar, id)->text(); }
// Reads the period, in milliseconds per step, from the engine's shared state, so the tests see
// what the bar has passed on and not just what the document holds.
uint32_t stepPeriod() { return engine::engineState().StepPeriod.load(); }

// Sends the event directly to the widget, so a field confirms its text as on a real loss of focus
// without the test having to focus another widget.
void loseFocus(QWidget* w)
{
    QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(w, &event);
}
}  // namespace

// The bar is tested alone, without a frame window, on the shared document. That document outlasts
// each bar, so init() resets the values the tests depend on.
class ControlBarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registerGlimbuttonClass(); }

    void init()
    {
        // These are set before the bar is built, because its fields, slider and step period take
        // their start values from the document.
        DocumentValues& values = theDocument().values;
        SessionState& session = theDocument().session;
        values.Tempo = 120;
        values.Division = 4;
        session.Channel = 10;
        session.Loudness = 127;
        // Cleared so that a tempo test can tell that its own edit marked the document as changed.
        session.Modified = false;
        bar_ = std::make_unique<ControlBar>(nullptr, theDocument());
        bar_->resize(800, ControlBar::barHeight());
        bar_->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar_.get()));
    }
    void cleanup() { bar_.reset(); }

    void buttonsAndStartValues()
    {
        for (int id : {30, 31, 32, 33}) {
            auto* button = platform::controlById<Glimbutton>(bar_.get(), id);
            QVERIFY2(button, qPrintable(QString::number(id)));
            QCOMPARE(button->size(), QSize(34, 34));
        }
        QCOMPARE(field(bar_.get(), ControlBar::TempoFieldId)->text(), QStringLiteral("120"));
        QCOMPARE(field(bar_.get(), ControlBar::ChannelFieldId)->text(), QStringLiteral("10"));
        QCOMPARE(stepPeriod(), 125u);  // 60000 / (120 x 4)
        QCOMPARE(textOf(bar_.get(), ControlBar::LoudnessFieldId), QStringLiteral("127"));
        // No pattern number shows until showBeat() delivers one, while the beat starts at 1.
        QCOMPARE(textOf(bar_.get(), ControlBar::PatternReadOutId), QString());
        QCOMPARE(textOf(bar_.get(), ControlBar::BeatReadOutId), QStringLiteral("1"));
        QCOMPARE(bar_->playIcon(), ControlBar::PlayIcon::Idle);
    }

    // The rows cover both ends of each range, 8 to 350 for the tempo and 1 to 16 for the channel.
    // An empty field ends at the minimum. Of "1000" the first three digits are kept, which gives
    // 100 and not the maximum.
    void typedValuesAreClampedWhenConfirmed_data()
    {
        QTest::addColumn<int>("fieldId");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");  // 0: the field loses the focus
        QTest::addColumn<int>("value");
        QTest::newRow("tempo 400, Enter") << ControlBar::TempoFieldId << "400" << int(Qt::Key_Return) << 350;
        QTest::newRow("tempo 5, Tab") << ControlBar::TempoFieldId << "5" << int(Qt::Key_Tab) << 8;
        QTest::newRow("tempo 1000: three digits count") << ControlBar::TempoFieldId << "1000" << 0 << 100;
        QTest::newRow("tempo empty") << ControlBar::TempoFieldId << "" << int(Qt::Key_Enter) << 8;
        QTest::newRow("tempo 200") << ControlBar::TempoFieldId << "200" << 0 << 200;
        QTest::newRow("channel 0") << ControlBar::ChannelFieldId << "0" << int(Qt::Key_Return) << 1;
        QTest::newRow("channel 17") << ControlBar::ChannelFieldId << "17" << 0 << 16;
        QTest::newRow("channel empty") << ControlBar::ChannelFieldId << "" << int(Qt::Key_Tab) << 1;
        QTest::newRow("channel 3") << ControlBar::ChannelFieldId << "3" << int(Qt::Key_Tab) << 3;
    }
    void typedValuesAreClampedWhenConfirmed()
    {
        QFETCH(int, fieldId);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, value);
        QLineEdit* edit = field(bar_.get(), fieldId);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, typed);
        // A row with key 0 takes the focus-loss path, so both ways of confirming a value are held
        // to the same results.
        if (key)
            QTest::keyClick(edit, Qt::Key(key));
        else
            loseFocus(edit);
        QCOMPARE(edit->text(), QString::number(value));
        const DocumentValues& values = theDocument().values;
        const SessionState& session = theDocument().session;
        if (fieldId == ControlBar::TempoFieldId) {
            QCOMPARE(int(values.Tempo), value);
            // The 4 is the division set in init(). The division drops the remainder: tempo 350
            // gives 60000 / 1400 = 42, and tempo 8 gives 60000 / 32 = 1875.
            QCOMPARE(stepPeriod(), uint32_t(60000 / (value * 4)));
            QCOMPARE(session.Modified, value != 120);
        } else {
            QCOMPARE(session.Channel, value);
        }
        if (key) {
            // Enter and Tab hand the focus on to the field's arrows (Enter when the bar has no
            // frame to give it back to).
            const int arrowsId =
                fieldId == ControlBar::TempoFieldId ? ControlBar::TempoArrowsId : ControlBar::ChannelArrowsId;
            QCOMPARE(QApplication::focusWidget(), platform::controlById(bar_.get(), arrowsId));
        }
    }

    void arrowsStayWithinTheirRange()
    {
        auto* tempoArrows = platform::controlById<platform::UpDownControl>(bar_.get(), ControlBar::TempoArrowsId);
        QLineEdit* tempo = field(bar_.get(), ControlBar::TempoFieldId);
        // setText() does not confirm the value, so the document still holds 120. The arrows must
        // count from the text in the field: 349 goes to 350, and the second step stays at the
        // upper limit.
        tempo->setText(QStringLiteral("349"));
        tempoArrows->step(+1);
        tempoArrows->step(+1);
        QCOMPARE(tempo->text(), QStringLiteral("350"));
        QCOMPARE(int(theDocument().values.Tempo), 350);
        QCOMPARE(stepPeriod(), 60000u / (350 * 4));
        tempo->setText(QStringLiteral("8"));
        // Already at the minimum, so the text stays at 8, yet the step still carries that value
        // into the document.
        tempoArrows->step(-1);
        QCOMPARE(tempo->text(), QStringLiteral("8"));
        QCOMPARE(int(theDocument().values.Tempo), 8);

        auto* channelArrows = platform::controlById<platform::UpDownControl>(bar_.get(), ControlBar::ChannelArrowsId);
        // Starts from channel 10, set in init(), so one step gives 11 in both the field and the
        // session.
        channelArrows->step(+1);
        QCOMPARE(field(bar_.get(), ControlBar::ChannelFieldId)->text(), QStringLiteral("11"));
        QCOMPARE(theDocument().session.Channel, 11);
    }

    void sliderPositionsGiveTheSixLoudnessSteps()
    {
        auto* slider = platform::controlById<QSlider>(bar_.get(), ControlBar::LoudnessSliderId);
        // The start loudness of 127 corresponds to the last position.
        QCOMPARE(slider->value(), 5);
        // Steps of 20 up to 100, then 127, the top MIDI value, instead of 120.
        const int expected[] = {20, 40, 60, 80, 100, 127};
        slider->setValue(3);  // a move away first, so every position below is a change
        for (int position : {0, 1, 2, 3, 4, 5}) {
            slider->setValue(position);
            QCOMPARE(bar_->LoudnessFromSlider(), expected[position]);
            QCOMPARE(theDocument().session.Loudness, expected[position]);
            QCOMPARE(textOf(bar_.get(), ControlBar::LoudnessFieldId), QString::number(expected[position]));
        }
        // The keyboard moves it one step at a time.
        slider->setFocus();
        // Page Down must go from position 5 to 4, hence 100. With Qt's default page step of 10 the
        // slider would drop to position 0 and a loudness of 20.
        QTest::keyClick(slider, Qt::Key_PageDown);
        QCOMPARE(theDocument().session.Loudness, 100);
    }

    void refreshReplacesAnUnconfirmedTempoAndSendsTheTiming()
    {
        QLineEdit* tempo = field(bar_.get(), ControlBar::TempoFieldId);
        // Typed but not confirmed, so the document keeps 120 and the refresh must put that back
        // into the field.
        tempo->setText(QStringLiteral("300"));
        theDocument().values.Division = 16;  // as the Division dialog leaves it
        bar_->refreshFromDocument();
        QCOMPARE(tempo->text(), QStringLiteral("120"));
        QCOMPARE(int(theDocument().values.Tempo), 120);
        // 60000 / 1920 gives 31 after truncation. The tempo is unchanged, so the new period shows
        // that the refresh sent the new division to the engine.
        QCOMPARE(stepPeriod(), 60000u / (120 * 16));
    }

    void readOutsFollowTheEngine()
    {
        // The first argument is the beat and the second the pattern, as the two read-outs below
        // confirm.
        bar_->showBeat(3, 7);
        bar_->showPlayIcon(ControlBar::PlayIcon::Play2);
        QCOMPARE(textOf(bar_.get(), ControlBar::BeatReadOutId), QStringLiteral("3"));
        QCOMPARE(textOf(bar_.get(), ControlBar::PatternReadOutId), QStringLiteral("7"));
        // Copied as an image before the reset, so that it can be compared with the idle picture
        // afterwards.
        const QImage playing =
            platform::controlById<QLabel>(bar_.get(), ControlBar::PlayIndicatorId)->pixmap().toImage();
        bar_->resetReadOuts();
        QCOMPARE(textOf(bar_.get(), ControlBar::BeatReadOutId), QStringLiteral("1"));
        // The reset returns the beat to 1 and the icon to idle but leaves the last pattern number
        // showing.
        QCOMPARE(textOf(bar_.get(), ControlBar::PatternReadOutId), QStringLiteral("7"));
        QCOMPARE(bar_->playIcon(), ControlBar::PlayIcon::Idle);
        const QImage idle = platform::controlById<QLabel>(bar_.get(), ControlBar::PlayIndicatorId)->pixmap().toImage();
        // A missing idle picture would also differ from the playing one, so it is ruled out before
        // the comparison.
        QVERIFY(!idle.isNull());
        QVERIFY(idle != playing);
    }

private:
    // Built by init() and destroyed by cleanup(), so no field text or focus carries over from one
    // test to the next.
    std::unique_ptr<ControlBar> bar_;
};

QTEST_MAIN(ControlBarTest)
#include "widgets_control_bar_test.moc"
