// The groove edited in the pattern window as a user edits it: the wheel with a modifier and the
// cell popup, the line names' mute and solo, the groove dialog and New Variation, each one step
// of the history, and the marks that show it in the grid.

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QWheelEvent>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/groove_edit.h"
#include "gui_fixture.h"
#include "platform/midi_test_devices.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/cell_groove_input.h"
#include "ui/pattern/groove_dialog.h"
#include "ui/pattern/groove_painting.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/command_table.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"

namespace {

// Sends one wheel event of the given number of notches, 120 units each as Qt counts them; a
// negative number turns down. sendEvent delivers it before returning, so the document can be
// checked on the next line.
void turnWheel(PatternWindow* window, QPoint at, int notches, Qt::KeyboardModifiers modifiers)
{
    const QPointF local(at);
    QWheelEvent event(local, window->mapToGlobal(local), QPoint(), QPoint(0, notches * 120), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &event);
}

// Unlike turnWheel, this also runs the event loop once, so that work the click has posted is done
// before the caller looks.
void click(PatternWindow* window, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(window, button, modifiers, at);
    QCoreApplication::processEvents();
}

// A point one character in from the window's left edge and halfway down the line's row, which puts
// it on the instrument name and left of the grid.
QPoint nameOf(PatternWindow* window, int line)
{
    const GridGeometry g = window->ComputeGridGeometry();
    return QPoint(g.averageCharWidth, g.lineTop(line) + g.cellHeight / 2);
}

QDoubleSpinBox* field(QWidget* window, int id) { return platform::controlById<QDoubleSpinBox>(window, id); }

// Types a value into a field and commits it, as Enter does.
void enter(QWidget* window, int id, double value)
{
    // setValue signals a change only when the value differs from the present one, so a test has to
    // enter a new value to cause an edit. The check above it leaves this helper alone; the calling
    // test runs on with the failure recorded.
    QDoubleSpinBox* spin = field(window, id);
    QVERIFY(spin);
    spin->setValue(value);
}

// Looked up afresh by object name at each call; null as long as no such dialog exists under the
// frame.
QDialog* grooveDialog() { return theFrame()->findChild<QDialog*>(QStringLiteral("GrooveDialog")); }

}  // namespace

// The tests share one running program, which init resets before each of them. Pattern windows are
// numbered from 1 and patterns in the document from 0, so pattern(1) is the window of pattern 0 in
// the calls that take the document.
class PatternGrooveTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }
    // Runs before each test and before each data row, so no row sees the edits of the one before.
    void init()
    {
        program->reset();
        // The dialog outlives the test that opened it. Hiding it here lets a later isVisible()
        // prove that the test itself brought it up.
        if (QDialog* dialog = grooveDialog()) dialog->hide();
        QVERIFY(!patternHasGroove(program->document(), 0));
    }

    // Each row starts from a cell without groove, probability 100 and ratchet 1. A Ctrl notch
    // moves the probability by 10, a Shift notch the ratchet by 1.
    void wheelWithAModifierStepsTheCellUnderTheMouse_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("notches");
        QTest::addColumn<int>("probability");
        QTest::addColumn<int>("ratchet");
        QTest::addColumn<int>("edits");  // notches that changed something
        QTest::newRow("ctrl down 1") << int(Qt::ControlModifier) << -1 << 90 << 1 << 1;
        QTest::newRow("ctrl down 3") << int(Qt::ControlModifier) << -3 << 70 << 1 << 3;
        // From 100 to 10 takes nine notches; the remaining three of the twelve find the floor and
        // must add nothing to the history.
        QTest::newRow("ctrl down to the floor") << int(Qt::ControlModifier) << -12 << 10 << 1 << 9;
        QTest::newRow("ctrl up at the top") << int(Qt::ControlModifier) << 2 << 100 << 1 << 0;
        QTest::newRow("shift up 2") << int(Qt::ShiftModifier) << 2 << 100 << 3 << 2;
        // Ratchets go from 1 to 4 in three notches, so the other three of the six are no edits.
        QTest::newRow("shift up past 4") << int(Qt::ShiftModifier) << 6 << 100 << 4 << 3;
        QTest::newRow("shift down at 1") << int(Qt::ShiftModifier) << -1 << 100 << 1 << 0;
    }
    void wheelWithAModifierStepsTheCellUnderTheMouse()
    {
        QFETCH(int, modifiers);
        QFETCH(int, notches);
        QFETCH(int, probability);
        QFETCH(int, ratchet);
        QFETCH(int, edits);
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        setCellAt(d, 0, 4, 6, 100);
        // setCellAt fills the cell without a history step, so the undo steps counted below come
        // from the wheel alone.
        QVERIFY(!canUndo(d));
        // The turn is sent as separate one-notch events, because the history is expected to hold
        // one step per notch.
        for (int notch = 0; notch < std::abs(notches); ++notch)
            turnWheel(window, cellCentre(window, 4, 6), notches > 0 ? 1 : -1, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(cellProbability(d, 0, 4, 6), probability);
        QCOMPARE(cellRatchet(d, 0, 4, 6), ratchet);
        QCOMPARE(int(cellAt(d, 0, 4, 6)), 100);  // the velocity stays
        // One step per notch that changed something; undoing them brings back a pattern without groove.
        for (int edit = 0; edit < edits; ++edit) QVERIFY(undoEdit(d));
        // Together with the loop above this fixes the number of steps exactly: one too few fails
        // an undoEdit, one too many leaves canUndo true.
        QVERIFY(!canUndo(d));
        QVERIFY(!patternHasGroove(d, 0));
    }

    // Two Ctrl notches take the probability from 100 to 90 to 80 and a Shift notch the ratchet
    // from 1 to 2. Undo then goes backwards: first the ratchet returns to 1 with 80 untouched,
    // then the probability returns to 90.
    void oneUndoTakesBackOneNotch()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        setCellAt(d, 0, 2, 3, 80);
        turnWheel(window, cellCentre(window, 2, 3), -1, Qt::ControlModifier);
        turnWheel(window, cellCentre(window, 2, 3), -1, Qt::ControlModifier);
        turnWheel(window, cellCentre(window, 2, 3), 1, Qt::ShiftModifier);
        QCOMPARE(cellProbability(d, 0, 2, 3), 80);
        QCOMPARE(cellRatchet(d, 0, 2, 3), 2);
        QVERIFY(undoEdit(d));
        QCOMPARE(cellRatchet(d, 0, 2, 3), 1);
        QCOMPARE(cellProbability(d, 0, 2, 3), 80);
        QVERIFY(undoEdit(d));
        QCOMPARE(cellProbability(d, 0, 2, 3), 90);
    }

    void wheelWithoutAModifierOrOverAnEmptyCellLeavesTheGroove()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        setCellAt(d, 0, 1, 1, 60);
        turnWheel(window, cellCentre(window, 1, 1), 1, Qt::NoModifier);
        QCOMPARE(int(cellAt(d, 0, 1, 1)), 80);  // the loudness step, as before
        // Step 2 of this line was never filled. Both modifiers are tried on it, since an empty
        // cell must not gather a groove that would show up once it is filled.
        turnWheel(window, cellCentre(window, 1, 2), -1, Qt::ControlModifier);
        turnWheel(window, cellCentre(window, 1, 2), 1, Qt::ShiftModifier);
        QVERIFY(!patternHasGroove(d, 0));
    }

    void popupSetsProbabilityRatchetAndCondition()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        setCellAt(d, 0, 7, 2, 127);
        // Emptied just before the click, so that anything recorded afterwards was sent by the
        // click.
        platform::clearRecordedMidiMessages();
        click(window, cellCentre(window, 7, 2), Qt::RightButton, Qt::ControlModifier);
        auto* popup = qobject_cast<QFrame*>(QApplication::activePopupWidget());
        QVERIFY(popup);
        QCOMPARE(popup->objectName(), QStringLiteral("CellGroovePopup"));
        QVERIFY(platform::recordedMidiMessages().empty());  // no audition
        QCOMPARE(field(popup, CellProbabilityField)->value(), 100.0);

        // The cycle goes in before the loop. The loop field's maximum follows the cycle, as the
        // check for 2 below shows, and a spin box cuts a larger value down to its maximum, so a
        // loop of 3 needs a cycle of at least 3 first.
        enter(popup, CellEveryLoopsField, 4);
        enter(popup, CellLoopField, 3);
        QCOMPARE(cellCondition(d, 0, 7, 2).loop, 3);
        QCOMPARE(cellCondition(d, 0, 7, 2).everyLoops, 4);
        // A shorter cycle takes the loop to its last one; the loop never passes the cycle.
        enter(popup, CellEveryLoopsField, 2);
        QCOMPARE(cellCondition(d, 0, 7, 2).loop, 2);
        QCOMPARE(cellCondition(d, 0, 7, 2).everyLoops, 2);
        QCOMPARE(field(popup, CellLoopField)->maximum(), 2.0);
        enter(popup, CellProbabilityField, 35);
        enter(popup, CellRatchetField, 3);
        QCOMPARE(cellProbability(d, 0, 7, 2), 35);
        QCOMPARE(cellRatchet(d, 0, 7, 2), 3);
        QCOMPARE(cellCondition(d, 0, 7, 2).everyLoops, 2);  // the ratchet kept the condition

        // Undo follows, one change at a time, and the open popup shows it.
        QVERIFY(undoEdit(d));
        QCOMPARE(cellRatchet(d, 0, 7, 2), 1);
        QVERIFY(undoEdit(d));
        QCOMPARE(cellProbability(d, 0, 7, 2), 100);
        popup->close();
        // Waits until the popup is gone, so that the next test's clicks reach the pattern window
        // and not an open popup.
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    void rightClickWithoutCtrlOrOnAnEmptyCellStillAuditions()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        setCellAt(d, 0, 5, 0, 127);
        for (auto [line, step, modifiers] : {std::tuple{5, 0, Qt::NoModifier}, std::tuple{6, 0, Qt::ControlModifier}}) {
            platform::clearRecordedMidiMessages();
            click(window, cellCentre(window, line, step), Qt::RightButton, modifiers);
            QVERIFY(!QApplication::activePopupWidget());
            const auto messages = platform::recordedMidiMessages();
            QCOMPARE(messages.size(), size_t(1));
            // A short MIDI message carries its status in the lowest byte and the note number in
            // the next, so shifting by 8 gives the key, which must be that of the clicked line.
            QCOMPARE(int((messages[0].message >> 8) & 0xFF), kitKey(d, line) & 0xFF);
        }
    }

    void plainClickStillTogglesACellWithGroove()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        setCellAt(d, 0, 3, 3, 127);
        setCellProbability(d, 0, 3, 3, 40);
        clickWindow(window, cellCentre(window, 3, 3));
        QCOMPARE(int(cellAt(d, 0, 3, 3)), 0);
        QCOMPARE(cellProbability(d, 0, 3, 3), 100);  // an emptied cell keeps no hidden groove
        // Velocity and probability come back with a single undo, so emptying the cell and dropping
        // its groove have to be one history step.
        QVERIFY(undoEdit(d));
        QCOMPARE(int(cellAt(d, 0, 3, 3)), 127);
        QCOMPARE(cellProbability(d, 0, 3, 3), 40);
        // Filling the neighbour must leave the groove of step 3 as it is.
        clickWindow(window, cellCentre(window, 3, 4));
        QCOMPARE(int(cellAt(d, 0, 3, 4)), 127);
        QCOMPARE(cellProbability(d, 0, 3, 3), 40);
    }

    void clicksOnALineNameMuteAndSolo()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        click(window, nameOf(window, 3), Qt::LeftButton, Qt::NoModifier);
        QVERIFY(lineMuted(d, 0, 3));
        QVERIFY(!lineSoloed(d, 0, 3));
        click(window, nameOf(window, 8), Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(lineSoloed(d, 0, 8));
        QVERIFY(!lineMuted(d, 0, 8));
        QVERIFY(undoEdit(d));
        QVERIFY(!lineSoloed(d, 0, 8));
        click(window, nameOf(window, 3), Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!lineMuted(d, 0, 3));

        // A right click on a name still auditions and changes nothing.
        platform::clearRecordedMidiMessages();
        click(window, nameOf(window, 3), Qt::RightButton, Qt::NoModifier);
        QCOMPARE(platform::recordedMidiMessages().size(), size_t(1));
        // Holds only because the mute was clicked off and the solo undone above; either one left
        // over would count as groove.
        QVERIFY(!patternHasGroove(d, 0));

        // While a click prompt waits for the grid, a name click is ignored, as before.
        DispatchCommand(CMD_CLEAR_LINE);
        click(window, nameOf(window, 3), Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!lineMuted(d, 0, 3));
        // The ignored click must not use up the prompt either: it still waits for a click on the
        // grid.
        QVERIFY(clickModeArmed(ClickMode::ClearLine));
        // Disarmed by hand, since no grid click follows here to end the mode.
        cancelClickModes();
    }

    void namesShowMuteAndSolo()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        const QPalette& colours = window->palette();
        const GridGeometry g = window->ComputeGridGeometry();
        // Past the key's text, where only the row's background shows.
        const auto background = [&](int line) {
            return pixelAt(window, QPoint(g.gridLeft - 2, g.lineTop(line) + g.cellHeight / 2));
        };
        // The plain background is read before any change and serves as the reference for the
        // unsoloed line and for the later return to normal.
        const QColor face = background(4);
        click(window, nameOf(window, 4), Qt::LeftButton, Qt::ControlModifier);
        // Painting follows the click later through the event loop, so pixel checks retry, while
        // lineNameLook works from the document and can be compared at once.
        QTRY_COMPARE(background(4), colours.color(QPalette::Highlight));
        QCOMPARE(background(5), face);
        QCOMPARE(lineNameLook(d, 0, 5, colours).text, colours.color(QPalette::Disabled, QPalette::ButtonText));
        QCOMPARE(lineNameLook(d, 0, 4, colours).text, colours.color(QPalette::HighlightedText));
        // Muted wins over solo: greyed and struck through.
        click(window, nameOf(window, 4), Qt::LeftButton, Qt::NoModifier);
        const LineNameLook muted = lineNameLook(d, 0, 4, colours);
        QVERIFY(muted.struck);
        // An invalid fill colour means no highlight is painted, so the row shows its ordinary face
        // although the line is still soloed.
        QVERIFY(!muted.fill.isValid());
        QTRY_COMPARE(background(4), face);
        // The line runs through the blank after the name, where no letter lies.
        const std::string_view name = instrumentName(d, 4);
        // One pixel past the width of the name and at the middle of the row. With the strike drawn
        // this pixel has the text colour; without it, the face colour, which the end of the test
        // checks.
        const QPoint blank(
            QFontMetrics(g.font).horizontalAdvance(QString::fromLatin1(name.data(), qsizetype(name.size()))) + 1,
            g.lineTop(4) + (g.cellHeight - 1) / 2);
        QCOMPARE(pixelAt(window, blank), muted.text);
        // With no groove every name looks as it always did.
        QVERIFY(undoEdit(d));
        QVERIFY(undoEdit(d));
        const LineNameLook plain = lineNameLook(d, 0, 4, colours);
        QCOMPARE(plain.text, colours.color(QPalette::ButtonText));
        QVERIFY(!plain.fill.isValid() && !plain.struck);
        QTRY_COMPARE(pixelAt(window, blank), face);
    }

    void tipsTellTheGrooveAndHowToChangeIt()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        setCellAt(d, 0, 9, 5, 100);
        setCellProbability(d, 0, 9, 5, 30);
        setCellCondition(d, 0, 9, 5, {1, 3});
        setLineMuted(d, 0, 2, true);
        // Sends the tooltip event straight to the window instead of hovering and waiting for the
        // delay. An empty string stands for no tip shown.
        const auto tipAt = [window](QPoint at) {
            QHelpEvent help(QEvent::ToolTip, at, window->mapToGlobal(at));
            QApplication::sendEvent(window, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        const QString name = QString::fromLatin1(instrumentName(d, 9).data());
        // Steps are stored from 0 and told from 1, so step 5 reads as "step 6"; the condition {1,
        // 3} reads as "loop 1 of 3". The ratchet of 1 is not mentioned.
        QCOMPARE(tipAt(cellCentre(window, 9, 5)),
                 name + QStringLiteral(", step 6: 30 %, loop 1 of 3\nCtrl+wheel: probability, Shift+wheel: ratchet, "
                                       "Ctrl+right click: probability, ratchet and loop condition"));
        QVERIFY(
            tipAt(nameOf(window, 2)).contains(QStringLiteral("(muted): click to mute or unmute, Ctrl+click to solo")));
        // Elsewhere on the grid its own tip names the groove's mouse actions too.
        setCellAt(d, 0, 9, 4, 100);
        // One empty cell and one filled cell without groove: both are expected to give the general
        // tip rather than the cell's own.
        for (QPoint at : {cellCentre(window, 9, 6), cellCentre(window, 9, 4)})
            QVERIFY(tipAt(at).contains(
                QStringLiteral("Ctrl+right click: a filled cell's probability, ratchet and loop condition")));
    }

    void dialogSetsSwingAndHumanizeOfTheCurrentPattern()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        window->setFocus();
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
        QDialog* dialog = grooveDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Groove - Pattern #1"));
        // Opening the dialog must not take the focus, or the pattern's keys would stop working
        // while it is open.
        QVERIFY(window->hasFocus());  // the keys stay with the pattern
        for (int id :
             {GrooveSwingField, GrooveHumanizeTimeField, GrooveHumanizeVelocityField, GrooveNewVariationButton})
            QVERIFY(!platform::controlById(dialog, id)->toolTip().isEmpty());
        QCOMPARE(field(dialog, GrooveSwingField)->value(), 50.0);

        enter(dialog, GrooveSwingField, 66.7);
        enter(dialog, GrooveHumanizeTimeField, 12);
        enter(dialog, GrooveHumanizeVelocityField, 9);
        // Swing is stored in tenths of a percent: 66.7 in the field becomes 667, and 75 further
        // down becomes 750.
        QCOMPARE(patternSwing(d, 0), 667);
        QCOMPARE(humanizeTimeMs(d, 0), 12);
        QCOMPARE(humanizeVelocity(d, 0), 9);
        QVERIFY(d.session.Modified);
        // One step each, and the dialog follows undo.
        QVERIFY(undoEdit(d));
        QCOMPARE(humanizeVelocity(d, 0), 0);
        QCOMPARE(field(dialog, GrooveHumanizeVelocityField)->value(), 0.0);
        QCOMPARE(humanizeTimeMs(d, 0), 12);

        // It shows the pattern whose window is active.
        DispatchCommand(CMD_CREATE_PATTERN);
        // The new pattern's window becomes the active one and the dialog moves to it, which may
        // take a few turns of the event loop. The swing field then shows the new pattern's own 50,
        // not the 66.7 of the first.
        QTRY_COMPARE(dialog->windowTitle(), QStringLiteral("Groove - Pattern #2"));
        QCOMPARE(field(dialog, GrooveSwingField)->value(), 50.0);
        enter(dialog, GrooveSwingField, 75);
        QCOMPARE(patternSwing(d, 1), 750);
        // The edit through the same dialog must land in the pattern now shown and leave the first
        // one's swing alone.
        QCOMPARE(patternSwing(d, 0), 667);
    }

    void newVariationDrawsASeedAndUndoBringsItBack()
    {
        Document& d = program->document();
        const uint32_t first = grooveSeed(d);
        DispatchCommand(CMD_NEW_VARIATION);
        const uint32_t second = grooveSeed(d);
        // A new variation has to differ from the present seed, so drawing the same number again
        // would not do.
        QVERIFY(second != first);
        QVERIFY(d.session.Modified);
        QDialog* dialog = showGrooveDialog(theFrame(), d);
        platform::controlById<QPushButton>(dialog, GrooveNewVariationButton)->click();
        QVERIFY(grooveSeed(d) != second);
        // The label shows the seed as eight upper-case hexadecimal digits padded with zeros: a
        // seed of 0x1A2B reads "Seed 00001A2B".
        QCOMPARE(platform::controlById<QLabel>(dialog, GrooveSeedText)->text(),
                 QStringLiteral("Seed ") + QStringLiteral("%1").arg(grooveSeed(d), 8, 16, QLatin1Char('0')).toUpper());
        // Command and button each left one step, so the first undo returns to the command's seed
        // and the next to the seed from the start.
        QVERIFY(undoEdit(d));
        QCOMPARE(grooveSeed(d), second);
        QVERIFY(undoEdit(d));
        QCOMPARE(grooveSeed(d), first);
    }

    void grooveMenuItemAndKeyOpenTheDialog()
    {
        QAction* item = program->frame()->findChild<QAction*>(QStringLiteral("CMD_GROOVE"));
        QVERIFY(item);
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
        // init has hidden the dialog, so its being visible afterwards is the work of the menu
        // item.
        item->trigger();
        QVERIFY(grooveDialog() && grooveDialog()->isVisible());
    }

    // As a grab paints the window and as the backing store holds it for the screen (written
    // straight into its pixels), with a cell under the playing band too.
    void aPartlyProbableCellIsPartlyFilledAndRatchetsShowTicks_data()
    {
        // shown picks the source of the image, playStep the step under the playing band; -1 means
        // no band.
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("playStep");
        QTest::newRow("grab") << false << -1;
        QTest::newRow("backing store") << true << -1;
        QTest::newRow("backing store, band on the 50 % cell") << true << 1;
    }
    void aPartlyProbableCellIsPartlyFilledAndRatchetsShowTicks()
    {
        QFETCH(bool, shown);
        QFETCH(int, playStep);
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        const int division = d.values.Division;
        for (int step : {0, 1, 2, 3}) setCellAt(d, 0, 10, step, 127);
        setCellProbability(d, 0, 10, 1, 50);
        setCellRatchet(d, 0, 10, 2, 3);
        setCellCondition(d, 0, 10, 3, {2, 4});
        window->showPlayStep(playStep);
        window->repaint();
        const QImage shot = shown ? shownOf(window) : shotOf(window);
        QVERIFY(!shot.isNull());
        // The band is taken off again as soon as the image is held, so it does not stay on the
        // window for later rows and tests.
        window->showPlayStep(-1);
        if (!shown) keepScreenshot(shot, QStringLiteral("pattern_groove_marks"));
        const GridGeometry g = window->ComputeGridGeometry();
        const QColor blue(0, 0, 255);
        const QRect plain = g.cellRect(10, 0, division);
        const QRect chance = g.cellRect(10, 1, division);
        const QRect ratchet = g.cellRect(10, 2, division);
        const QRect condition = g.cellRect(10, 3, division);
        // A cell without groove is painted as it always was.
        for (QPoint at : {plain.center(), QPoint(plain.center().x(), plain.top() + 3),
                          QPoint(plain.center().x(), plain.bottom() - 3)})
            QCOMPARE(pixelAt(shot, at), blue);
        // 50 %: the lower half in the cell's colour, the upper half lighter.
        const QColor lower = pixelAt(shot, QPoint(chance.center().x(), chance.bottom() - 3));
        const QColor upper = pixelAt(shot, QPoint(chance.center().x(), chance.top() + 3));
        // Under the playing band the colour differs from pure blue, so this is asked only without
        // it. The next check, upper half lighter than lower, holds with and without the band.
        if (playStep < 0) QCOMPARE(lower, blue);
        QVERIFY2(upper != lower && upper.lightness() > lower.lightness(), qPrintable(upper.name() + lower.name()));
        // Three ticks on the floor of the ratchet's cell, in white on the deep blue, and blue between.
        const QRgb face = window->palette().color(QPalette::Button).rgb();
        // The tick positions come from the same calculation for the same cell: velocity 127,
        // probability 100, ratchet 3 and no condition. That way the probes follow the cell's size
        // instead of relying on fixed pixels.
        const CellGrooveMarks marks = cellGrooveMarks(ratchet, 127, 100, 3, {}, face);
        QCOMPARE(marks.tickCount, 3);
        for (int tick = 0; tick < 3; ++tick)
            QCOMPARE(pixelAt(shot, marks.ticks[size_t(tick)].center()), QColor(Qt::white));
        // Halfway between the first two ticks; if they ran together into a bar, this pixel would
        // be white.
        QCOMPARE(
            pixelAt(shot, QPoint((marks.ticks[0].right() + marks.ticks[1].left()) / 2, marks.ticks[0].center().y())),
            blue);
        // A quarter of the height above the centre, where a ratchet must leave the fill alone.
        QCOMPARE(pixelAt(shot, ratchet.center() - QPoint(0, ratchet.height() / 4)), blue);
        // The condition's corner mark.
        const QRect corner = cellGrooveMarks(condition, 127, 100, 1, {2, 4}, face).corner;
        QVERIFY(!corner.isEmpty() && condition.contains(corner));
        QCOMPARE(pixelAt(shot, corner.center()), QColor(Qt::white));
        // Away from the corner mark the cell keeps its full colour: a condition does not lower the
        // fill as a probability does.
        QCOMPARE(pixelAt(shot, QPoint(condition.left() + 3, condition.bottom() - 3)), blue);
    }

    void aGrooveChangeRepaintsOnlyItsCellOrTheNames()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        setCellAt(d, 0, 6, 4, 127);
        // Filling the cell has asked for a repaint of its own. It is let through before the
        // recorder starts, or it would be counted as the wheel's.
        QCoreApplication::processEvents();
        PaintRecorder painted(window);
        turnWheel(window, cellCentre(window, 6, 4), -1, Qt::ControlModifier);
        QTRY_VERIFY(!painted.regions().empty());
        const GridGeometry g = window->ComputeGridGeometry();
        // Exact equality: a larger area would mean needless painting, a smaller one would leave
        // part of the old mark on the screen.
        QCOMPARE(painted.united().boundingRect(), g.cellRect(6, 4, d.values.Division));
        painted.clear();
        click(window, nameOf(window, 6), Qt::LeftButton, Qt::NoModifier);
        QTRY_VERIFY(!painted.regions().empty());
        // Muting one line may change how other names look, so any part of the name column may be
        // repainted, but nothing right of gridLeft.
        QVERIFY(
            QRect(0, g.gridTop, g.gridLeft, LinesPerPattern * g.cellHeight).contains(painted.united().boundingRect()));
        painted.clear();
        // Swing and the seed show nowhere in the grid.
        setPatternSwing(d, 0, 600);
        newGrooveVariation(d);
        // Gives a repaint that was asked for the chance to happen; without this the empty list
        // below would prove nothing.
        QCoreApplication::processEvents();
        QVERIFY(painted.regions().empty());
    }
};

VAMELKO_GUI_TEST_MAIN(PatternGrooveTest)
#include "pattern_groove_test.moc"
