// The librarian: Import with and without Recalculate, and Audition ending by Stop Audit. or by
// any other stop, each leaving the free pattern empty.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "aux_fixture.h"
#include "document/work_file.h"
#include "engine/pelosyn.h"
#include "ui/windows/librarian_window.h"

using namespace aux_test;

namespace {
bool slotIsEmpty(const Document& d, int pattern) { return PatternIsEmpty(d, pattern); }
}  // namespace

// Works on the document's third pattern slot, index 2: init leaves two patterns in use, so an
// import lands there and an audition must leave it empty. window_ and d_ are set again by each
// init and may be used only until cleanup destroys the Program.
class LibrarianTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        program_ = std::make_unique<Program>();
        window_ = auxContent<LibrarianWindow>(AuxWindow::Librarian);
        QVERIFY(window_);
        d_ = &theDocument();
        makePatterns(*d_, 2);
        d_->values.Division = 16;
        d_->values.BeatsPerMeasure = 4;
        // Setting up the patterns is not the change under test, so the flag is cleared here; a
        // later true value then comes from the command.
        d_->session.Modified = false;
        // A library at Division 8 whose second pattern has a note at step 3.
        Document* library = allocateDocument();
        // The library is built as a second document, encoded to a file and freed, so the window
        // can get at it only by loading that file.
        InitDocument(*library);
        library->values.Division = 8;
        library->values.BeatsPerMeasure = 4;
        library->values.Tempo = 350;
        setPatternsInUse(*library, 2);
        setPatternTitle(*library, 0, "First");
        setPatternTitle(*library, 1, "Nineteen characters");
        setCellAt(*library, 0, 0, 0, 90);
        setCellAt(*library, 1, 4, 3, 100);
        libraryPath_ = folder_.file("library.rvx");
        testing_support::writeFileBytes(libraryPath_, encodeWorkFile(*library));
        freeDocument(library);
        // The answer must be in place before the command runs, because the command asks the
        // chooser for the file name.
        chooser_.answers = {libraryPath_.string()};
        window_->handleCommand(LibrarianWindow::ViewFileId);
        QCOMPARE(auxWindow(AuxWindow::Librarian)->windowTitle(), QStringLiteral("Librarian - library.rvx"));
        list()->setCurrentRow(1);
    }
    void cleanup() { program_.reset(); }

    void viewShowsTheLibrary()
    {
        QCOMPARE(list()->count(), 2);
        QCOMPARE(list()->item(1)->text(), QStringLiteral("\t 2.\tNineteen characters"));
        QCOMPARE(platform::controlById<QLabel>(window_, LibrarianWindow::DivisionId)->text(), QStringLiteral("8"));
        QCOMPARE(platform::controlById<QLabel>(window_, LibrarianWindow::TempoId)->text(), QStringLiteral("350"));
    }

    void importWithRecalculate()
    {
        testing_support::MessageBoxRecorder boxes;
        // The answer is queued first, because the question comes up inside handleCommand and is
        // answered before that call returns.
        boxes.answerNext(platform::IDOK);
        window_->handleCommand(LibrarianWindow::ImportId);
        QCOMPARE(boxes.texts(), std::vector<std::string>({"Divisions or Beat/Measure are different. Recalculate?"}));
        QCOMPARE(patternsInUse(*d_), 3);
        // The next number counts from one: with three patterns in use it is 4.
        QCOMPARE(d_->session.NextPatternNumber, 4);
        // Recalculating scales the step by the two divisions: step 3 at Division 8 becomes 3 * 16
        // / 8 = 6 at Division 16. Step 3 must then be empty, which shows the note was moved and
        // not doubled.
        QCOMPARE(cellAt(*d_, 2, 4, 6), uint8_t(100));
        QCOMPARE(cellAt(*d_, 2, 4, 3), uint8_t(0));
        QCOMPARE(std::string(patternTitle(*d_, 2)), std::string("Nineteen characters"));
        QVERIFY(d_->session.Modified);
    }

    void importCancelledOrOnTheSameGrid()
    {
        testing_support::MessageBoxRecorder boxes;
        boxes.answerNext(platform::IDCANCEL);
        window_->handleCommand(LibrarianWindow::ImportId);
        // Cancelling the question cancels the import as a whole: pattern count, free slot and
        // Modified flag all stay as init left them.
        QCOMPARE(patternsInUse(*d_), 2);
        QVERIFY(slotIsEmpty(*d_, 2));
        QVERIFY(!d_->session.Modified);

        // With Division 8 on both sides and four beats each, the grids agree. No question may come
        // up, and the note keeps its step 3. The recorder is emptied first so that the check sees
        // this import only.
        boxes.clear();
        d_->values.Division = 8;
        window_->handleCommand(LibrarianWindow::ImportId);
        QVERIFY(boxes.texts().empty());
        QCOMPARE(patternsInUse(*d_), 3);
        QCOMPARE(cellAt(*d_, 2, 4, 3), uint8_t(100));
    }

    void auditionThenStopAudit()
    {
        window_->handleCommand(LibrarianWindow::AuditionId);
        QVERIFY(d_->session.IsPlaying);
        // The audition plays a copy of its own: the document's free pattern stays empty.
        QVERIFY(slotIsEmpty(*d_, 2));
        QVERIFY(!d_->session.Modified);
        QCOMPARE(patternsInUse(*d_), 2);
        auto* stop = platform::controlById<QPushButton>(window_, LibrarianWindow::StopAuditId);
        // The Stop Audit. button holds the mouse for as long as the audition runs; the check after
        // the stop makes sure that it lets go.
        QCOMPARE(QWidget::mouseGrabber(), stop);
        // Waits for a first MIDI message, so that the stop below interrupts an audition that has
        // really sounded.
        QVERIFY(platform::waitForRecordedMidiMessages(1, 2000));
        window_->handleCommand(LibrarianWindow::StopAuditId);
        QVERIFY(!d_->session.IsPlaying);
        QVERIFY(slotIsEmpty(*d_, 2));
        QCOMPARE(patternsInUse(*d_), 2);
        QVERIFY(QWidget::mouseGrabber() != stop);
        // The document's own timing is expected here: 60000 / (Tempo * 16) milliseconds a step in
        // whole-number division, 16 being the Division set in init and not the library's 8.
        QCOMPARE(rvSetTiming(d_->values.Tempo, d_->values.Division), 60000u / (d_->values.Tempo * 16u));
    }

    // Another window's stop ends the audition too; the free pattern must not keep the copy.
    void auditionStoppedElsewhere()
    {
        window_->handleCommand(LibrarianWindow::AuditionId);
        QVERIFY(d_->session.IsPlaying);
        // The engine is stopped directly, past the window's own command. The window has to notice
        // by itself, so the next checks poll with the event loop running instead of looking once.
        rvStopPlay();
        QTRY_VERIFY_WITH_TIMEOUT(!d_->session.IsPlaying, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(slotIsEmpty(*d_, 2), 2000);
        QVERIFY(!window_->auditioning());
        QVERIFY(QWidget::mouseGrabber() == nullptr);
    }

    void nothingLoadedOrNoRoom()
    {
        testing_support::MessageBoxRecorder boxes;
        // All 100 patterns are in use while the library from init stays loaded, so the refusal
        // comes from the full document alone.
        makePatterns(*d_, 100);
        window_->handleCommand(LibrarianWindow::AuditionId);
        QCOMPARE(boxes.texts(), std::vector<std::string>(
                                    {"Your file has already filled 100 patterns. No room to work with Librarian!"}));
        QVERIFY(!d_->session.IsPlaying);
    }

private:
    QListWidget* list() { return platform::controlById<QListWidget>(window_, LibrarianWindow::ListId); }
    std::unique_ptr<Program> program_;
    testing_support::TemporaryFolder folder_;
    std::filesystem::path libraryPath_;
    // Lives as long as the test object, across all tests; init replaces its answers each time.
    ScriptedChooser chooser_;
    LibrarianWindow* window_ = nullptr;
    Document* d_ = nullptr;
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file and
// not in a header.
QTEST_MAIN(LibrarianTest)
#include "aux_librarian_test.moc"
