// Where the playback is, at a glance: the play cursor in the window of whichever pattern sounds,
// in a song as in a pattern, and the ruler above the grid with the beats' numbers and the
// sounding step's mark.

#include <QMdiArea>

#include <atomic>

#include "document/document.h"
#include "document/playback.h"
#include "engine/engine_callbacks.h"
#include "engine/engine_test_seam.h"
#include "gui_fixture.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/command_table.h"
#include "ui/shell/shell_context.h"

namespace {

constexpr int64_t Ms = 1'000'000;
std::atomic<int64_t> clockNs{1'000'000 * Ms};
int64_t testClock() { return clockNs.load(std::memory_order_relaxed); }

// Moves the engine's clock on a millisecond at a time, ticking the song's timer each time,
// until `done` holds (or a bound far past any step of the test).
template <typename Done>
bool tickSongUntil(Done done)
{
    for (int ms = 0; ms < 60'000; ++ms) {
        QCoreApplication::processEvents();
        if (done()) return true;
        clockNs.fetch_add(Ms, std::memory_order_relaxed);
        TimerFuncSong(0, 0, 0, 0, 0);
    }
    return false;
}

}  // namespace

class PlayheadTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

private slots:
    void initTestCase()
    {
        engine::setEngineClock(&testClock);
        program = std::make_unique<ProgramFixture>();
    }
    void cleanupTestCase()
    {
        program.reset();
        engine::setEngineClock(nullptr);
    }
    void init() { program->reset(); }

    // Song 2, 1: pattern 2's window shows the cursor through the first measure, then pattern 1's.
    void aSongMovesTheCursorThroughTheSoundingPatternsWindow()
    {
        Document& d = program->document();
        DispatchCommand(CMD_CREATE_PATTERN);
        DispatchCommand(CMD_WINDOW_TILE);
        PatternWindow* first = program->pattern(1);
        PatternWindow* second = program->pattern(2);
        QVERIFY(first && second);
        d.tables.songVector[0] = 2;
        d.tables.songVector[1] = 1;
        QCOMPARE(playSong(d, 0), NoWarning);
        QVERIFY(tickSongUntil([&] { return second->playStep() >= 0; }));
        QCOMPARE(second->playStep(), int(d.session.stepTable[0]));
        QCOMPARE(first->playStep(), -1);
        QVERIFY(tickSongUntil([&] { return first->playStep() >= 0; }));
        QCOMPARE(second->playStep(), -1);
        QVERIFY(tickSongUntil([&] { return first->playStep() >= 1; }));
        stopPlayback(d);
        QTRY_COMPARE(first->playStep(), -1);
    }

    void theRulerNumbersTheBeatsAndMarksTheSoundingStep()
    {
        Document& d = program->document();
        d.values.Division = 4;
        d.values.BeatsPerMeasure = 4;
        PatternWindow* window = program->pattern(1);
        window->subWindow()->resize(800, 560);
        window->update();
        QCoreApplication::processEvents();
        const int sounding = 5;
        MovePlayCursor(sounding, 0);
        const QImage shot = shotOf(window);
        keepScreenshot(shot, QStringLiteral("grid-ruler"));
        const GridGeometry g = window->ComputeGridGeometry();
        const QColor face = window->palette().color(QPalette::Button);
        const QColor highlight = window->palette().color(QPalette::Highlight);
        const int markY = g.gridTop - RulerMarkHeight / 2 - 1;
        auto markAt = [&](int step) { return pixelAt(shot, QPoint(g.stepLeft(step, 4) + g.cellWidth / 2, markY)); };
        QCOMPARE(markAt(sounding), highlight);
        QCOMPARE(markAt(sounding + 1), face);
        QCOMPARE(markAt(0), face);
        // A number over every beat: ink in each beat's label place, none between the ticks of a
        // step that starts no beat.
        const QRect ruler = window->rulerRect(g);
        QVERIFY(ruler.height() > RulerMarkHeight + 6);
        for (int beat = 0; beat < 4; ++beat) {
            const int left = g.stepLeft(beat * 4, 4) + 3;
            int ink = 0;
            for (int y = ruler.top(); y < g.gridTop - RulerMarkHeight; ++y)
                for (int x = left; x < left + 2 * g.cellWidth; ++x) ink += pixelAt(shot, QPoint(x, y)) != face;
            QVERIFY2(ink > 3, qPrintable(QStringLiteral("beat %1").arg(beat + 1)));
        }
        MovePlayCursor(sounding + 1, 0);
        QCOMPARE(pixelAt(window, QPoint(g.stepLeft(sounding, 4) + g.cellWidth / 2, markY)), face);
        QCOMPARE(pixelAt(window, QPoint(g.stepLeft(sounding + 1, 4) + g.cellWidth / 2, markY)), highlight);
        ErasePlayCursor();
    }
};

VAMELKO_GUI_TEST_MAIN(PlayheadTest)
#include "playhead_test.moc"
