// The song window: edits and read-outs, the 300-measure limit, and playing from a measure with
// the list following the engine.

#include <QLabel>
#include <QListWidget>

#include <algorithm>
#include <cstring>

#include "aux_fixture.h"
#include "engine/pelosyn.h"
#include "ui/widgets/glimbutton.h"
#include "ui/windows/song_window.h"

using namespace aux_test;

namespace {
// Gives only the filled measures, as pattern numbers counted from one, so a comparison checks
// length and content together.
std::vector<int> song(const Document& d)
{
    return std::vector<int>(d.tables.songVector, d.tables.songVector + SongLength(d));
}
// Writes straight into the document: the window shows the new song only after refresh(), and
// Modified is not touched. The whole table is cleared first, so nothing of a longer earlier song
// stays behind the new end. Nothing is checked, so entries must fit the table and each number must
// fit a byte.
void setSong(Document& d, std::vector<int> entries)
{
    std::memset(d.tables.songVector, 0, SongEntries);
    for (size_t i = 0; i < entries.size(); ++i) d.tables.songVector[i] = uint8_t(entries[i]);
}
QListWidget* list(QWidget* window, int id) { return platform::controlById<QListWidget>(window, id); }
QString text(QWidget* window, int id) { return platform::controlById<QLabel>(window, id)->text(); }

// The keys of the note-ons the recording device received, in order.
std::vector<int> playedKeys()
{
    std::vector<int> keys;
    // A message holds the status in its lowest byte, then the key, then the velocity: 0x642899 is
    // a note-on with key 40 and velocity 100. The channel is masked off, and velocity 0 is left
    // out because in MIDI it means note-off.
    for (const auto& m : platform::recordedMidiMessages())
        if ((m.message & 0xF0) == 0x90 && ((m.message >> 16) & 0x7F) != 0) keys.push_back(int((m.message >> 8) & 0x7F));
    return keys;
}
}  // namespace

// Every test starts with six patterns and an empty song. List rows count from zero while song
// entries count from one, so row 2 of the pattern list stands for entry 3.
class SongWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        program_ = std::make_unique<Program>();
        window_ = auxContent<SongWindow>(AuxWindow::Song);
        QVERIFY(window_);
        d_ = &theDocument();
        makePatterns(*d_, 6);
        setSong(*d_, {});
        d_->session.Modified = false;
    }
    void cleanup() { program_.reset(); }

    void windowTableAndPlace()
    {
        QMdiSubWindow* sub = auxWindow(AuxWindow::Song);
        QCOMPARE(sub->windowTitle(), QStringLiteral("Song"));
        // The window is there from the start, but minimised.
        QVERIFY(sub->isMinimized());
        for (int id : {SongWindow::PlayId, SongWindow::StopId, SongWindow::FirstMeasureId})
            QVERIFY(platform::controlById<Glimbutton>(window_, id));
        // The expected place is given in layout units and scaled here, so the check does not
        // depend on the pixel size of a unit.
        QCOMPARE(platform::controlById(window_, SongWindow::InsertId)->geometry(),
                 QRect(113 * LayoutUnitX(), 21 * LayoutUnitY(), 34 * LayoutUnitX(), 10 * LayoutUnitY()));
        // Closing only minimises; the window stays.
        sub->showNormal();
        sub->close();
        QVERIFY(sub->isMinimized());
        QVERIFY(auxWindow(AuxWindow::Song) == sub);
    }

    void insertAddDeleteAndReadOuts()
    {
        // init changed the patterns and the song behind the window's back, so its lists must be
        // filled again before a row can be chosen.
        window_->refresh();
        // Insert into an empty song, pattern 3 selected.
        list(window_, SongWindow::PatternSelectionId)->setCurrentRow(2);
        window_->handleCommand(SongWindow::InsertId);
        QCOMPARE(song(*d_), std::vector<int>({3}));
        QVERIFY(d_->session.Modified);
        // The measure number is padded to three places, hence the two spaces before the 1; measure
        // 300 fills the field completely.
        QCOMPARE(list(window_, SongWindow::SongListId)->item(0)->text(), QStringLiteral("\t  1.#3 P3"));
        QCOMPARE(text(window_, SongWindow::FilledMeasuresId), QStringLiteral("Filled Measures: 1"));
        QCOMPARE(text(window_, SongWindow::FreeMeasuresId), QStringLiteral("Free  Measures: 299"));
        // The chosen pattern stays chosen after the insert, so the same one can be inserted again.
        QCOMPARE(list(window_, SongWindow::PatternSelectionId)->currentRow(), 2);
        QCOMPARE(list(window_, SongWindow::PatternSelectionId)->item(2)->text(), QStringLiteral("#3 <P3>"));

        // Insert after the selected measure.
        setSong(*d_, {1, 2, 3});
        window_->refresh();
        list(window_, SongWindow::SongListId)->setCurrentRow(0);
        list(window_, SongWindow::PatternSelectionId)->setCurrentRow(4);
        window_->handleCommand(SongWindow::InsertId);
        // With measure row 0 selected, pattern 5 goes in at index 1 and the rest move up by one.
        // The selection moves to the new measure.
        QCOMPARE(song(*d_), std::vector<int>({1, 5, 2, 3}));
        QCOMPARE(list(window_, SongWindow::SongListId)->currentRow(), 1);

        // Add appends after the last measure.
        list(window_, SongWindow::PatternSelectionId)->setCurrentRow(5);
        window_->handleCommand(SongWindow::AddId);
        // Row 1 is still selected from the insert, yet pattern 6 goes to the end: Add does not
        // look at the selected measure.
        QCOMPARE(song(*d_), std::vector<int>({1, 5, 2, 3, 6}));
        QCOMPARE(list(window_, SongWindow::SongListId)->currentRow(), 4);
        // LastMeasure is an index counted from zero, so five measures give 4.
        QCOMPARE(window_->LastMeasure(), 4);

        // Delete the selected measure.
        setSong(*d_, {1, 2, 3});
        window_->refresh();
        list(window_, SongWindow::SongListId)->setCurrentRow(1);
        window_->handleCommand(SongWindow::DeleteId);
        QCOMPARE(song(*d_), std::vector<int>({1, 3}));
        QCOMPARE(list(window_, SongWindow::SongListId)->count(), 2);
    }

    void fullSongRefusesWithWarning19()
    {
        testing_support::MessageBoxRecorder boxes;
        // One short of the limit: the first Add must still succeed without a warning and bring the
        // song to exactly 300.
        setSong(*d_, std::vector<int>(299, 1));
        window_->refresh();
        window_->handleCommand(SongWindow::AddId);
        QCOMPARE(SongLength(*d_), 300);
        QCOMPARE(text(window_, SongWindow::FilledMeasuresId), QStringLiteral("Filled Measures: 300"));
        QCOMPARE(text(window_, SongWindow::FreeMeasuresId), QStringLiteral("Free  Measures: 0"));
        QVERIFY(boxes.texts().empty());
        // At the limit both commands must refuse. The count of two after the loop shows that each
        // of them warned once, and the length shows that neither changed the song.
        for (int command : {SongWindow::AddId, SongWindow::InsertId}) {
            window_->handleCommand(command);
            QCOMPARE(boxes.texts().back(), std::string("No more room for another measure."));
        }
        QCOMPARE(boxes.texts().size(), size_t(2));
        QCOMPARE(SongLength(*d_), 300);
        QCOMPARE(list(window_, SongWindow::SongListId)->item(299)->text(), QStringLiteral("\t300.#1 P1"));
    }

    void playFromSelectedMeasureAndFollow()
    {
        songOfKeyedMeasures(6);
        // Row 3 is the fourth measure, whose pattern plays key 43. The earlier keys 40 to 42 must
        // therefore be missing from the recording.
        list(window_, SongWindow::SongListId)->setCurrentRow(3);
        platform::clearRecordedMidiMessages();
        // A real click is used instead of handleCommand, so the button's own link to the command
        // is tested too.
        QTest::mouseClick(platform::controlById<Glimbutton>(window_, SongWindow::PlayId), Qt::LeftButton);
        QVERIFY(d_->session.IsPlaying);
        QVERIFY(d_->session.SongFollow);
        QCOMPARE(window_->SongPosition(), 3);
        // The rows are awaited in playing order. A measure lasts about half a second here, long
        // enough for the polling to see row 4 before the list moves on to row 5.
        QTRY_COMPARE_WITH_TIMEOUT(list(window_, SongWindow::SongListId)->currentRow(), 4, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(list(window_, SongWindow::SongListId)->currentRow(), 5, 3000);
        // Nobody presses Stop: playing has to end by itself after the last measure.
        QTRY_VERIFY_WITH_TIMEOUT(!d_->session.IsPlaying, 3000);
        QCOMPARE(playedKeys(), std::vector<int>({43, 44, 45}));
    }

    void playWithoutSelectionStartsAtFirstMeasure()
    {
        songOfKeyedMeasures(2);
        // Row -1 takes the selection away, in which case playing must begin at measure 0 and sound
        // both keys.
        list(window_, SongWindow::SongListId)->setCurrentRow(-1);
        platform::clearRecordedMidiMessages();
        window_->handleCommand(SongWindow::PlayId);
        QCOMPARE(window_->SongPosition(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!d_->session.IsPlaying, 3000);
        QCOMPARE(playedKeys(), std::vector<int>({40, 41}));
    }

    void playingAnEmptySongWarns()
    {
        testing_support::MessageBoxRecorder boxes;
        // init left the song empty, so the command has nothing to play and must warn instead of
        // starting.
        window_->handleCommand(SongWindow::PlayId);
        QCOMPARE(boxes.texts(), std::vector<std::string>({"No SONG list is set up!"}));
        QVERIFY(!d_->session.IsPlaying);
    }

private:
    // A short fast song of `measures` patterns; pattern p plays only key 40 + p, so the keys
    // heard tell which measures played.
    void songOfKeyedMeasures(int measures)
    {
        // A measure has 2 * 3 = 6 steps. At 60000 / (350 * 2) = 85 milliseconds each it lasts
        // about 510, which keeps the playing tests short.
        d_->values.Division = 2;
        d_->values.BeatsPerMeasure = 3;
        d_->values.Tempo = 350;
        // The values above were written straight into the document, so the engine is given the
        // same tempo and division here.
        rvSetTiming(350, 2);
        std::vector<int> entries;
        for (int p = 0; p < measures; ++p) {
            setKitKey(*d_, p, uint16_t(40 + p));
            setCellAt(*d_, p, p, 0, 100);
            entries.push_back(p + 1);
        }
        setSong(*d_, entries);
        window_->refresh();
    }

    std::unique_ptr<Program> program_;
    SongWindow* window_ = nullptr;
    Document* d_ = nullptr;
};

QTEST_MAIN(SongWindowTest)
#include "aux_song_window_test.moc"
