// Undo and redo in the running program, and windows that follow the document without being
// activated: the song window's counts after Open, New and an import.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

#include "aux_fixture.h"
#include "document/document_edit.h"
#include "document/session.h"
#include "document/song_operations.h"
#include "document/work_file.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/command_table.h"
#include "ui/shell/frame_window.h"
#include "ui/windows/import_dialog.h"
#include "ui/windows/pattern_list_window.h"
#include "ui/windows/song_window.h"

using namespace aux_test;

namespace {

// Reads the label straight from the song window's content without activating the window, so the
// text shows whether the window has followed the document by itself.
QString filledMeasures()
{
    auto* song = auxContent<SongWindow>(AuxWindow::Song);
    return platform::controlById<QLabel>(song, SongWindow::FilledMeasuresId)->text();
}

// Format 0, division 96, channel 10: one note of key 36 at tick 0.
std::vector<unsigned char> oneNoteFile()
{
    // Delta 0, then 0x99 (note on; low nibble 9 is channel 10), key 36 and velocity 100. Then
    // delta 0 and FF 2F 00, the end of the track.
    const std::vector<unsigned char> events = {0x00, 0x99, 36, 100, 0x00, 0xFF, 0x2F, 0x00};
    // The header gives length 6, format 0, one track and division 96. The track length is written
    // in its lowest byte alone, which holds the 8 bytes of events; a list of 256 bytes or more
    // would need the higher bytes too.
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
                                       1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, (unsigned char)events.size()};
    file.insert(file.end(), events.begin(), events.end());
    return file;
}

// Copies the cells of one pattern by value, line by line, so that a picture taken before an edit
// can be compared with the pattern after undo.
std::vector<uint8_t> patternBytes(const Document& d, int pattern)
{
    std::vector<uint8_t> cells;
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) cells.push_back(cellAt(d, pattern, line, step));
    return cells;
}

// Runs the pending events after the key, so that work queued by the command is done before the
// caller checks its result.
void pressKeys(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

}  // namespace

// Each test gets a new program, with d_ pointing at its document. The edits go through document
// functions, commands or shortcuts, and the tests then check both the document and the windows
// that show it.
class UndoAndListenersTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        program_ = std::make_unique<Program>();
        d_ = &theDocument();
        for (int line = 0; line < LinesPerPattern; ++line) setKitKey(*d_, line, uint16_t(36 + line));
        RebuildKeyLineTable(*d_);
        program_->frame()->show();
        program_->frame()->activateWindow();
        // Qt triggers window shortcuts only in the active window, so Ctrl+Z and its fellows would
        // do nothing before this.
        QVERIFY(QTest::qWaitForWindowActive(program_->frame()));
    }
    void cleanup() { program_.reset(); }

    void editMenuStartsWithUndoAndRedo()
    {
        theMdiClient()->setActiveSubWindow(patternWindowOf(1));
        // The Edit menu is found by its position, second in the menu bar, and its items below by
        // their position in the menu.
        QMenu* edit = program_->frame()->menuBar()->actions().value(1)->menu();
        QVERIFY(edit);
        const QList<QAction*> items = edit->actions();
        QCOMPARE(items.value(0)->text(), QStringLiteral("&Undo"));
        QCOMPARE(items.value(0)->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Z"))});
        QCOMPARE(items.value(1)->text(), QStringLiteral("&Redo"));
        QCOMPARE(items.value(1)->shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                                                   QKeySequence(QStringLiteral("Ctrl+Y"))}));
        QVERIFY(items.value(2)->isSeparator());
        QCOMPARE(items.value(3)->text(), QStringLiteral("Cu&t"));
        // Emitted by hand, because the menu brings its item states up to date when it is about to
        // show; this spares the test from opening it. A new program has nothing to undo or redo.
        emit edit->aboutToShow();
        QVERIFY(!items.value(0)->isEnabled());
        QVERIFY(!items.value(1)->isEnabled());
    }

    // The title carries the desktop's mark of unsaved changes; Undo and Redo name their edits.
    void titleAndEditMenuTellWhatChanged()
    {
        FrameWindow* frame = program_->frame();
        theMdiClient()->setActiveSubWindow(patternWindowOf(1));
        QMenu* edit = frame->menuBar()->actions().value(1)->menu();
        QVERIFY(edit);
        QAction* undoItem = edit->actions().value(0);
        QAction* redoItem = edit->actions().value(1);
        // Sets the state that later changes are measured against, so the window starts out
        // unmodified.
        markDocumentSaved(*d_);
        // Qt needs the [*] placeholder in the title to show the modified mark; windowTitle()
        // returns it unreplaced.
        QVERIFY(frame->windowTitle().endsWith(QStringLiteral("[*]")));
        QVERIFY(!frame->isWindowModified());

        ToggleCell(*d_, 0, 2, 1);
        QVERIFY(frame->isWindowModified());
        emit edit->aboutToShow();
        QCOMPARE(undoItem->text(), QStringLiteral("&Undo Toggle Cell"));
        QCOMPARE(redoItem->text(), QStringLiteral("&Redo"));
        QVERIFY(!redoItem->isEnabled());

        // One more than the current tempo, so the value really changes and becomes an undo step of
        // its own.
        setTempo(*d_, d_->values.Tempo + 1);
        emit edit->aboutToShow();
        QCOMPARE(undoItem->text(), QStringLiteral("&Undo Tempo"));
        // The first undo takes back the tempo and the second the toggled cell. Redo then names the
        // cell, the edit undone last, and nothing is left for Undo.
        undoItem->trigger();
        undoItem->trigger();
        QVERIFY(!frame->isWindowModified());  // back at the saved document
        emit edit->aboutToShow();
        QCOMPARE(undoItem->text(), QStringLiteral("&Undo"));
        QVERIFY(!undoItem->isEnabled());
        QCOMPARE(redoItem->text(), QStringLiteral("&Redo Toggle Cell"));
    }

    void blankPatternIsUndoneWithCtrlZ()
    {
        PatternWindow* window = patternContentOf(1);
        QVERIFY(window);
        // The three notes are set before the document is marked as saved. They belong to the saved
        // state, so one undo of the blanking must lead exactly back to it.
        for (int step : {0, 5, 63}) editCell(*d_, 0, 3, step, 90);
        markDocumentSaved(*d_);
        const auto filled = patternBytes(*d_, 0);
        testing_support::MessageBoxRecorder boxes;
        // The answer is queued before the command runs, because the command asks its question
        // before it returns.
        boxes.answerNext(platform::IDYES);
        DispatchCommand(CMD_BLANK_PATTERN);
        QVERIFY(PatternIsEmpty(*d_, 0));
        QVERIFY(d_->session.Modified);

        // Created after the blanking, so it records what the undo paints and not the emptying of
        // the grid.
        PaintRecorder painted(window);
        pressKeys(window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(patternBytes(*d_, 0), filled);
        QVERIFY(!d_->session.Modified);  // back at the saved document
        QTRY_VERIFY(painted.united().contains(cellCentre(window, 3, 5)));

        pressKeys(window, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(PatternIsEmpty(*d_, 0));
        pressKeys(window, Qt::Key_Z, Qt::ControlModifier);
        // The second redo shortcut, after another undo has put the notes back; it must blank the
        // pattern just as Ctrl+Y did.
        pressKeys(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(PatternIsEmpty(*d_, 0));
        QVERIFY(d_->session.Modified);
    }

    // The two added measures are separate steps, so one undo leaves a song of length 1. The keys
    // are sent to the song window, which shows that the shortcuts work outside the pattern windows
    // too.
    void undoReachesTheAuxiliaryWindows()
    {
        makePatterns(*d_, 2);
        songAddMeasure(*d_, 2);
        songAddMeasure(*d_, 1);
        QCOMPARE(filledMeasures(), QStringLiteral("Filled Measures: 2"));
        bringAuxWindowForward(AuxWindow::Song);
        auto* song = auxContent<SongWindow>(AuxWindow::Song);
        pressKeys(song, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(SongLength(*d_), 1);
        QCOMPARE(filledMeasures(), QStringLiteral("Filled Measures: 1"));
        pressKeys(song, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(filledMeasures(), QStringLiteral("Filled Measures: 2"));
    }

    void undoneNewAndDeletedPatternsFollowInTheWindows()
    {
        // Windows are numbered from 1 and the document's patterns from 0: window 2 shows pattern
        // index 1.
        DispatchCommand(CMD_CREATE_PATTERN);
        QVERIFY(patternWindowOf(2));
        QCOMPARE(currentPattern(*d_), 1);
        editCell(*d_, 1, 0, 0, 100);
        DispatchCommand(CMD_UNDO);  // the note
        DispatchCommand(CMD_UNDO);  // the new pattern
        QCOMPARE(patternsInUse(*d_), 1);
        // The window may close after the command has returned, so its disappearance is polled.
        QTRY_VERIFY(!patternWindowOf(2));
        QCOMPARE(currentPattern(*d_), 0);
        auto* list = platform::controlById<QListWidget>(auxContent<PatternListWindow>(AuxWindow::PatternList),
                                                        PatternListWindow::ListId);
        QCOMPARE(list->count(), 1);

        // Redo runs in the opposite order to undo: the pattern comes back first, then the note in
        // it.
        DispatchCommand(CMD_REDO);
        DispatchCommand(CMD_REDO);
        QCOMPARE(patternsInUse(*d_), 2);
        QCOMPARE(cellAt(*d_, 1, 0, 0), uint8_t(100));
        QCOMPARE(list->count(), 2);

        // Deleting pattern 1 moves pattern 2 down; undo brings both back with their notes.
        setCurrentPattern(*d_, 0);
        testing_support::MessageBoxRecorder boxes;
        // The deletion asks for confirmation, so the Yes has to be waiting before the command is
        // sent.
        boxes.answerNext(platform::IDYES);
        DispatchCommand(CMD_DELETE_PATTERN);
        QCOMPARE(patternsInUse(*d_), 1);
        QCOMPARE(cellAt(*d_, 0, 0, 0), uint8_t(100));
        DispatchCommand(CMD_UNDO);
        QCOMPARE(patternsInUse(*d_), 2);
        QCOMPARE(cellAt(*d_, 0, 0, 0), uint8_t(0));
        QCOMPARE(cellAt(*d_, 1, 0, 0), uint8_t(100));
        QCOMPARE(list->count(), 2);
    }

    void songWindowFollowsOpenNewAndImportUnactivated()
    {
        // A work file with a song of 5 measures.
        makePatterns(*d_, 2);
        // Entries alternate between patterns 1 and 2, giving 1, 2, 1, 2, 1 and a song length of 5.
        for (int entry = 0; entry < 5; ++entry) d_->tables.songVector[entry] = uint8_t(entry % 2 + 1);
        const auto path = folder_.file("five.rvx");
        QCOMPARE(SaveWorkFile(*d_, path.string()).code, NoWarning);
        DispatchCommand(CMD_FILE_NEW);
        // A pattern window is made active and the song window is checked to be minimized, so a
        // changed count cannot come from activating the song window.
        theMdiClient()->setActiveSubWindow(patternWindowOf(1));
        QMdiSubWindow* songWindow = auxWindow(AuxWindow::Song);
        QVERIFY(songWindow->isMinimized());
        QCOMPARE(filledMeasures(), QStringLiteral("Filled Measures: 0"));

        // The scripted chooser supplies the path in place of a file dialog, so it is set before
        // each command that asks for a file.
        chooser_.answers = {path.string()};
        DispatchCommand(CMD_FILE_OPEN);
        QCOMPARE(SongLength(*d_), 5);
        QCOMPARE(filledMeasures(), QStringLiteral("Filled Measures: 5"));
        QVERIFY(theMdiClient()->activeSubWindow() != songWindow);

        DispatchCommand(CMD_FILE_NEW);
        QCOMPARE(filledMeasures(), QStringLiteral("Filled Measures: 0"));

        // An import that replaces the document empties the song it had.
        chooser_.answers = {path.string()};
        DispatchCommand(CMD_FILE_OPEN);
        QCOMPARE(filledMeasures(), QStringLiteral("Filled Measures: 5"));
        const auto midi = folder_.file("one.mid");
        testing_support::writeFileBytes(midi, oneNoteFile());
        ModalDriver driver;
        // Queued ahead of the import, which does not return while its modal dialog is open. The
        // step fills in range 1 to 1 and channel 10, the channel of the note in oneNoteFile(),
        // then confirms.
        driver.then([](QWidget* dialog) {
            platform::controlById<QLineEdit>(dialog, ImportSettingsDialog::FromId)->setText("1");
            platform::controlById<QLineEdit>(dialog, ImportSettingsDialog::ToId)->setText("1");
            platform::controlById<QLineEdit>(dialog, ImportSettingsDialog::ChannelId)->setText("10");
            static_cast<TableDialog*>(dialog)->clickButton(platform::IDOK);
        });
        chooser_.answers = {midi.string()};
        DispatchCommand(CMD_IMPORT_MIDI);
        // Shows that the settings dialog really appeared, and only once.
        QCOMPARE(driver.seen, 1);
        QCOMPARE(cellAt(*d_, 0, 0, 0), uint8_t(100));
        QCOMPARE(filledMeasures(), QStringLiteral("Filled Measures: 0"));
        QVERIFY(theMdiClient()->activeSubWindow() != songWindow);

        // The import is one step: undo gives back the opened document and its song.
        DispatchCommand(CMD_UNDO);
        QCOMPARE(cellAt(*d_, 0, 0, 0), uint8_t(0));
        QCOMPARE(filledMeasures(), QStringLiteral("Filled Measures: 5"));
        // Undo leads back to the document as it was opened, which counts as unmodified.
        QVERIFY(!d_->session.Modified);
    }

private:
    std::unique_ptr<Program> program_;
    // Not owned; init() sets it again after creating the program.
    Document* d_ = nullptr;
    ScriptedChooser chooser_;
    testing_support::TemporaryFolder folder_;
};

VAMELKO_GUI_TEST_MAIN(UndoAndListenersTest)
#include "undo_and_listeners_test.moc"
