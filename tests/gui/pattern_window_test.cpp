// The pattern window driven as a user drives it: clicks, the gap, prompts, audition, Space,
// and the engine's messages moving the cursor and filling recorded cells.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "document/document.h"
#include "document/session.h"
#include "engine/pelosyn.h"
#include "gui_fixture.h"
#include "platform/midi_test_devices.h"
#include "platform/window_messages.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/command_table.h"
#include "ui/shell/control_bar.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"

namespace {
// Packs two 16-bit values the way the engine messages carry them: packWords(5, 1) is 0x00010005.
// The mask keeps a negative low value from spilling into the high word.
intptr_t packWords(int low, int high) { return intptr_t((uint32_t(high) << 16) | uint32_t(low & 0xFFFF)); }

// The message is posted, not sent, so it has not been handled when this returns, and callers wait
// with the QTRY macros. A QVERIFY that fails here marks the test as failed but leaves only this
// helper; the caller goes on.
void postToFrame(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    QVERIFY(platform::postMessage(platform::findWindow("Vamelko"), message, wParam, lParam));
}
}  // namespace

// One program serves all tests and is reset before each. Input goes in by two roads: clicks and
// keys sent to a window, and engine messages posted to the frame as if the engine were running.
// The results are read from the document, from the window's pixels and repaint regions, and from
// recorders for MIDI messages and message boxes.
class PatternWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }
    void init() { program->reset(); }

    // Each row sets a loudness and the colour that a cell written with it must show.
    void clickTogglesCellAndRepaintsOnlyIt_data()
    {
        QTest::addColumn<int>("loudness");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("20") << 20 << QColor(255, 255, 255);
        QTest::newRow("40") << 40 << QColor(255, 255, 191);
        QTest::newRow("60") << 60 << QColor(255, 255, 0);
        QTest::newRow("80") << 80 << QColor(128, 191, 255);
        QTest::newRow("100") << 100 << QColor(0, 128, 255);
        QTest::newRow("127") << 127 << QColor(0, 0, 255);
    }
    void clickTogglesCellAndRepaintsOnlyIt()
    {
        QFETCH(int, loudness);
        QFETCH(QColor, colour);
        Document& d = program->document();
        d.session.Loudness = loudness;
        PatternWindow* window = program->pattern(1);
        QVERIFY(window);
        const QColor empty = pixelAt(window, cellCentre(window, 3, 5));
        // Recording starts after the empty cell's colour has been read and before the click, so
        // that it covers the repaint the click causes.
        PaintRecorder painted(window);

        clickWindow(window, cellCentre(window, 3, 5));
        QCOMPARE(int(d.tables.patternStore[0 * PatternBytes + 3 * StepsPerLine + 5]), loudness);
        QVERIFY(d.session.Modified);
        QTRY_VERIFY(!painted.regions().empty());
        const QRect cell = window->ComputeGridGeometry().cellRect(3, 5, d.values.Division);
        // The repaint must match the cell exactly; a larger area fails as well as a smaller one.
        QCOMPARE(painted.united().boundingRect(), cell);
        QCOMPARE(pixelAt(window, cell.center()), colour);

        // The second click finds the cell filled and empties it, whatever the loudness.
        clickWindow(window, cellCentre(window, 3, 5));
        QCOMPARE(int(d.tables.patternStore[3 * StepsPerLine + 5]), 0);
        QCOMPARE(pixelAt(window, cell.center()), empty);
    }

    void firstClickIntoInactiveWindowOnlyActivates()
    {
        Document& d = program->document();
        DispatchCommand(CMD_CREATE_PATTERN);
        PatternWindow* second = program->pattern(2);
        QVERIFY(second);
        QMdiArea* client = theMdiClient();
        // Creating the pattern may have left its window active, so the first is activated again to
        // make the second one inactive for the click.
        client->setActiveSubWindow(program->pattern(1)->subWindow());
        QCOMPARE(currentPattern(d), 0);

        clickWindow(second, cellCentre(second, 0, 0));
        QCOMPARE(client->activeSubWindow(), second->subWindow());
        // Activation also changes the current pattern, from 0 to 1, while the cell under the click
        // stays empty.
        QCOMPARE(currentPattern(d), 1);
        QCOMPARE(int(cellAt(d, 1, 0, 0)), 0);

        clickWindow(second, cellCentre(second, 0, 0));
        QCOMPARE(int(cellAt(d, 1, 0, 0)), 127);
        QCOMPARE(int(cellAt(d, 0, 0, 0)), 0);
    }

    void newPatternWindowsCascadeInsideTheClient()
    {
        // The frame of a plain 800 x 600 screen, whatever the pixel ratio makes of the screen.
        program->frame()->showNormal();
        program->frame()->resize(800, 600);
        QCoreApplication::processEvents();
        // Eleven more windows: a cascade that only ever stepped down and to the right would in
        // time leave the client area.
        for (int n = 2; n <= 12; ++n) DispatchCommand(CMD_CREATE_PATTERN);
        const QRect client = theMdiClient()->rect();
        for (int n = 2; n <= 12; ++n) {
            PatternWindow* window = program->pattern(n);
            QVERIFY(window);
            QVERIFY2(client.contains(window->subWindow()->geometry()), qPrintable(QString("window %1").arg(n)));
        }
        // Windows stacked on one spot would pass the check above, so two neighbours must also
        // differ in position.
        QVERIFY(program->pattern(2)->subWindow()->pos() != program->pattern(3)->subWindow()->pos());
    }

    void gapAfterBeatHitsFirstStepOfNextBeat()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        const GridGeometry g = window->ComputeGridGeometry();
        const int division = d.values.Division;
        // The x is the right edge of the first beat's last step plus half the gap. With a division
        // of 4 that is between steps 3 and 4, and the click must fill step 4.
        const QPoint gap(g.stepLeft(division - 1, division) + g.cellWidth + BeatGap / 2,
                         g.lineTop(2) + g.cellHeight / 2);
        clickWindow(window, gap);
        QCOMPARE(int(cellAt(d, 0, 2, division)), 127);
        QCOMPARE(int(cellAt(d, 0, 2, division - 1)), 0);

        // Outside the grid nothing happens: the names, above the grid, right of the last step.
        const int lastRight = g.stepLeft(division * d.values.BeatsPerMeasure - 1, division) + g.cellWidth;
        for (QPoint outside : {QPoint(g.gridLeft / 2, g.lineTop(4)), QPoint(g.gridLeft + 5, g.gridTop - 2),
                               QPoint(lastRight + 2, g.lineTop(4))})
            clickWindow(window, outside);
        QVERIFY(PatternIsEmpty(d, 0) == false);
        // Every cell of the pattern is counted, also those beyond the measure, so a click outside
        // that filled some far cell would show. The one filled cell is the one from the gap.
        int filled = 0;
        for (int line = 0; line < LinesPerPattern; ++line)
            for (int step = 0; step < StepsPerLine; ++step) filled += cellAt(d, 0, line, step) != 0;
        QCOMPARE(filled, 1);
    }

    void clearBeatPromptWaitsForAGridClick()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        // Three cells far apart in the column of step 3, and one in step 4 that has to survive.
        for (int line : {0, 12, 24}) setCellAt(d, 0, line, 3, 90);
        setCellAt(d, 0, 0, 4, 90);
        DispatchCommand(CMD_CLEAR_BEAT);
        QVERIFY(clickModeArmed(ClickMode::ClearBeat));
        const auto labels = theFrame()->findChildren<QLabel*>();
        bool promptShown = false;
        for (QLabel* label : labels)
            promptShown |= label->isVisible() && label->text() == QLatin1String("Click over the column");
        QVERIFY(promptShown);

        const GridGeometry g = window->ComputeGridGeometry();
        // A click on the names is no answer to the prompt: it stays armed and nothing is cleared.
        clickWindow(window, QPoint(g.gridLeft / 2, g.lineTop(5)));
        QVERIFY(clickModeArmed(ClickMode::ClearBeat));
        QCOMPARE(int(cellAt(d, 0, 12, 3)), 90);

        // The clicked cell is empty, and it must still be empty afterwards: the click answers the
        // prompt and does not toggle as well.
        clickWindow(window, cellCentre(window, 7, 3));
        QVERIFY(!clickModeArmed(ClickMode::ClearBeat));
        for (int line : {0, 7, 12, 24}) QCOMPARE(int(cellAt(d, 0, line, 3)), 0);
        QCOMPARE(int(cellAt(d, 0, 0, 4)), 90);
        // The labels are looked up again on each try instead of using the list from above, so that
        // one deleted meanwhile is not touched.
        QTRY_VERIFY([&] {
            for (QLabel* label : theFrame()->findChildren<QLabel*>())
                if (label->isVisible() && label->text() == QLatin1String("Click over the column")) return false;
            return true;
        }());
    }

    void rightClickAuditionsTheLine()
    {
        Document& d = program->document();
        d.session.Loudness = 80;
        PatternWindow* window = program->pattern(1);
        const GridGeometry g = window->ComputeGridGeometry();
        platform::clearRecordedMidiMessages();
        clickWindow(window, QPoint(4, g.lineTop(5) + 1), Qt::RightButton);
        const auto messages = platform::recordedMidiMessages();
        QCOMPARE(messages.size(), size_t(1));
        // A MIDI note-on packed in one number: status in the low byte, key in the next, velocity
        // in the third. Channel counts from 1 and the status from 0, hence the - 1; channel 10
        // would give 0x99.
        const uint32_t expected =
            uint32_t(0x90 + d.session.Channel - 1) | (uint32_t(kitKey(d, 5) & 0xFF) << 8) | (80u << 16);
        QCOMPARE(messages[0].message, expected);
        QCOMPARE(int(cellAt(d, 0, 5, 0)), 0);
    }

    void spacePlaysAndStops()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        window->setFocus();
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(d.session.IsPlaying);
        QCOMPARE(currentPattern(d), 0);

        // Commands that must wait for the stop are ignored, not queued.
        const int windows = d.session.OpenPatternWindows;
        // With unsaved changes, New and Open would have something to ask about, so an empty list
        // of boxes shows that they did not start.
        d.session.Modified = true;
        testing_support::MessageBoxRecorder boxes;
        for (int command :
             {CMD_FILE_NEW, CMD_FILE_OPEN, CMD_FILE_SAVE, CMD_FILE_SAVE_AS, CMD_DIV_BEAT, CMD_MIDI_CONFIGURE})
            DispatchCommand(command);
        QVERIFY(boxes.shown().empty());
        QCOMPARE(program->fileChooserCalls(), 0);
        QCOMPARE(d.session.OpenPatternWindows, windows);

        // Audition is silent while the engine plays (the manual timer sends no steps).
        platform::clearRecordedMidiMessages();
        clickWindow(window, QPoint(4, window->ComputeGridGeometry().lineTop(2) + 1), Qt::RightButton);
        QCOMPARE(platform::recordedMidiMessages().size(), size_t(0));

        // The second Space ends the playback; the ignored commands must not have upset it.
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(!d.session.IsPlaying);
    }

    void engineMessagesMoveCursorAndReadOuts()
    {
        Document& d = program->document();
        DispatchCommand(CMD_CREATE_PATTERN);
        DispatchCommand(CMD_WINDOW_TILE);  // tiled, so the cascaded second window hides no part of the first
        PatternWindow* first = program->pattern(1);
        PatternWindow* second = program->pattern(2);
        ControlBar* bar = theControlBar();
        QVERIFY(bar);
        const GridGeometry g = first->ComputeGridGeometry();
        const QPoint probe = cellCentre(first, 1, 2);
        const QColor plain = pixelAt(first, probe);
        QTest::qWait(10);  // let the activation's repaints pass

        // The band: the step's cells tinted towards the highlight colour, only its strip painted.
        PaintRecorder painted(first);
        // The low word is the step and the high word the pattern, counted from 0.
        postToFrame(WM_ENGINE_STEP, 0, packWords(2, 0));
        QTRY_COMPARE(first->playStep(), 2);
        QCOMPARE(first->cursorX(), g.stepLeft(2, d.values.Division));
        QTRY_VERIFY(!painted.regions().empty());
        QCOMPARE(painted.united().boundingRect(), first->playBandRect(2));
        const QColor highlight = first->palette().color(QPalette::Highlight);
        auto distance = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // In whole numbers, the distance to the highlight colour must fall below two thirds of
        // what it was: from 300 to less than 200, for example.
        QVERIFY(distance(pixelAt(first, probe), highlight) * 3 < distance(plain, highlight) * 2);
        // The next step moves the band: the old strip and the new one, nothing else.
        painted.clear();
        postToFrame(WM_ENGINE_STEP, 0, packWords(3, 0));
        QTRY_COMPARE(first->playStep(), 3);
        QTRY_VERIFY(!painted.regions().empty());
        // The regions are compared, not their bounding rectangles, so a repaint of anything
        // outside the two strips fails.
        QCOMPARE(painted.united(), QRegion(first->playBandRect(2)).united(first->playBandRect(3)));
        QCOMPARE(pixelAt(first, probe), plain);

        postToFrame(WM_ENGINE_BEAT, 0, packWords(1, 1));
        // The icon alternates with the beat: beat 1 shows Play2 and beat 2 shows Play1.
        QTRY_COMPARE(bar->playIcon(), ControlBar::PlayIcon::Play2);
        QCOMPARE(platform::controlById<QLabel>(bar, ControlBar::BeatReadOutId)->text(), QStringLiteral("1"));
        postToFrame(WM_ENGINE_BEAT, 0, packWords(2, 1));
        QTRY_COMPARE(bar->playIcon(), ControlBar::PlayIcon::Play1);
        QCOMPARE(platform::controlById<QLabel>(bar, ControlBar::BeatReadOutId)->text(), QStringLiteral("2"));
        QCOMPARE(platform::controlById<QLabel>(bar, ControlBar::PatternReadOutId)->text(), QStringLiteral("1"));

        // Another pattern's step moves the cursor into its window.
        postToFrame(WM_ENGINE_STEP, 0, packWords(5, 1));
        // The x comes from the first window's geometry, so this relies on both tiled windows
        // having the same grid.
        QTRY_COMPARE(second->cursorX(), g.stepLeft(5, d.values.Division));
        QCOMPARE(first->cursorX(), 0);

        // A recorded note fills the current pattern; a key without a line warns at the stop.
        QVERIFY(kitKey(d, 2) >= FirstTableKey && kitKey(d, 3) >= FirstTableKey);
        setCurrentPattern(d, 1);
        postToFrame(WM_ENGINE_NOTE, 4, packWords(kitKey(d, 2), 90));
        postToFrame(WM_ENGINE_NOTE, 6, packWords(kitKey(d, 3), 0));
        postToFrame(WM_ENGINE_NOTE, 7, packWords(20, 100));
        // The posted messages wait in the queue until QTRY_VERIFY runs the event loop, so this
        // recorder is in place before the stop brings up its box.
        testing_support::MessageBoxRecorder boxes;
        // Playback was never started here, so the flag is set by hand for the stop to have
        // something to end.
        d.session.IsPlaying = true;
        postToFrame(WM_ENGINE_STOPPED, 0, 0);
        QTRY_VERIFY(!d.session.IsPlaying);
        QCOMPARE(int(cellAt(d, 1, 2, 4)), 90);
        QCOMPARE(int(cellAt(d, 1, 3, 6)), 0);
        QCOMPARE(boxes.texts(),
                 std::vector<std::string>{
                     "You have played one or more keys not found in the instrument table. Please verify!"});
        // The warning uses the flag up, so the same unknown key is not reported twice.
        QVERIFY(!d.session.UnknownKeyFlag);
        QCOMPARE(second->cursorX(), 0);
        QCOMPARE(bar->playIcon(), ControlBar::PlayIcon::Idle);
        QCOMPARE(platform::controlById<QLabel>(bar, ControlBar::BeatReadOutId)->text(), QStringLiteral("1"));

        postToFrame(WM_ENGINE_STOPPED, 0, 0);
        // That a box does not appear cannot be waited for, so the test allows a fixed time and
        // then checks that the count is still 1.
        QTest::qWait(20);
        QCOMPARE(boxes.shown().size(), size_t(1));
    }
};

VAMELKO_GUI_TEST_MAIN(PatternWindowTest)
#include "pattern_window_test.moc"
