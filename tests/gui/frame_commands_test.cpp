// The frame's commands as the menus run them: menus that follow the active window, the guards,
// New / Open / Save / Save As with the save-changes question, and the pattern commands.

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "document/document.h"
#include "gui_fixture.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/pattern_dialogs.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/command_table.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/startup.h"

using testing_support::MessageBoxRecorder;
using testing_support::TemporaryFolder;

namespace {
QStringList menuTitles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* action : bar->actions()) titles << action->text();
    return titles;
}

// Returns the title of the first entry with a submenu in the first popup. This finds the export
// submenu because it stands before "Recent &Files"; an entry with a submenu placed above it would
// be returned instead.
QString exportSubmenuTitle(QMenuBar* bar)
{
    QMenu* file = bar->actions().value(0)->menu();
    for (QAction* action : file->actions())
        if (action->menu()) return action->text();
    return {};
}

const std::string SaveQuestion = "Save changes to  <untitled>?";

// A popup as "text id" per item, "|" for a bar and "text>" followed by a submenu's items; the
// list of open MDI windows (and its bar) left out.
QStringList itemsOf(QMenu* menu)
{
    QStringList items;
    for (QAction* action : menu->actions()) {
        // Actions without data read as 0 and so stay in, separators among them.
        if (action->data().toInt() >= CMD_FIRST_MDI_CHILD) continue;
        if (action->isSeparator()) {
            items << QStringLiteral("|");
        } else if (action->menu()) {
            items << action->text() + QLatin1Char('>');
            // The submenu's items follow its title directly with no end mark, so the export
            // submenu becomes "Save &Midifile>", "Format 0 106", "Format 1 112".
            items += itemsOf(action->menu());
        } else {
            items << action->text() + QLatin1Char(' ') + action->data().toString();
        }
    }
    // Leaving out the window list would keep the bar above it as a last item, so a closing bar is
    // dropped.
    if (!items.isEmpty() && items.back() == QLatin1String("|")) items.pop_back();
    return items;
}
}  // namespace

// Runs commands through DispatchCommand, as the menus do, then compares the document, the MDI
// windows and the texts of the message boxes. The tests share one program and rely on the reset
// before each. Answers for message boxes and the file chooser are set before the command that
// asks. Cell and pattern indexes count from 0, while window numbers and captions count from 1.
class FrameCommandsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }
    void init() { program->reset(); }

    void startsWithPatternOneAndFourMinimisedWindows()
    {
        Document& d = program->document();
        // The next number is one above the patterns in use: 2 with one pattern here, 3 with two in
        // the delete test.
        QCOMPARE(d.session.NextPatternNumber, 2);
        QCOMPARE(patternsInUse(d), 1);
        QCOMPARE(d.session.OpenPatternWindows, 1);
        QCOMPARE(program->pattern(1)->subWindow()->windowTitle(), QStringLiteral("Pattern #1  - Untitled"));
        for (AuxWindow which : {AuxWindow::DrumKit, AuxWindow::Song, AuxWindow::PatternList, AuxWindow::Librarian})
            QVERIFY(auxWindow(which) && auxWindow(which)->isMinimized());
        // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it unchanged, so
        // this text is the same for a modified document.
        QCOMPARE(program->frame()->windowTitle(), QStringLiteral("Tarvenoli Professional  - <untitled>[*]"));
    }

    void menusFollowTheActiveWindow()
    {
        QMenuBar* bar = program->frame()->menuBar();
        theMdiClient()->setActiveSubWindow(program->pattern(1)->subWindow());
        QCOMPARE(menuTitles(bar), (QStringList{"&File", "&Edit ", "&Settings", "&Window", "&Help"}));
        QCOMPARE(exportSubmenuTitle(bar), QStringLiteral("Save &Midifile"));

        bringAuxWindowForward(AuxWindow::Song);
        QCOMPARE(menuTitles(bar), (QStringList{"&File", "&Settings", "&Window", "&Help"}));
        // The two File popups differ in the spelling "Midifile" and "MidiFile", which tells which
        // of them is in the bar.
        QCOMPARE(exportSubmenuTitle(bar), QStringLiteral("Save &MidiFile"));

        // The Window popup lists the open MDI windows after its four commands.
        QMenu* window = bar->actions().value(2)->menu();
        // The list is filled when the popup is about to show; the test never opens it, so it sends
        // the signal itself. Window is at index 2 because the bar has no Edit popup while the song
        // window is active.
        emit window->aboutToShow();
        QStringList listed;
        for (QAction* action : window->actions())
            if (action->data().toInt() >= 4100) listed << action->text();
        QCOMPARE(listed.size(), theMdiClient()->subWindowList().size());
        QVERIFY(listed.join('|').contains(QStringLiteral("Pattern #1")));
        auxWindow(AuxWindow::Song)->showMinimized();
    }

    void menusHoldTheirItemsInOrder()
    {
        const QStringList file{"&New 101",        "&Open 102",
                               "&Save 103",       "Save &As... 104",
                               "Save &Midifile>", "Format 0 106",
                               "Format 1 112",    "&Import MIDI file... 110",
                               "Recent &Files>",  "|",
                               "E&xit 31"};
        const QStringList edit{"&Undo 520",
                               "&Redo 521",
                               "|",
                               "Cu&t 530",
                               "C&opy 531",
                               "&Paste 532",
                               "D&elete Cells 533",
                               "Shift Le&ft 534",
                               "Shift Rig&ht 535",
                               "&Velocity... 536",
                               "|",
                               "Copy &Song 108",
                               "&Clone Pattern 501",
                               "&Blank Pattern 502",
                               "&Delete Pattern 506",
                               "Create a &New Pattern 30",
                               "|",
                               "Clear &beat 503",
                               "Clear a l&ine 504",
                               "Copy a &line 507",
                               "&Move a line 508",
                               "|",
                               "&Auto Generator 21",
                               "&Groove... 540"};
        const QStringList settings{"&Time Base 407", "Div/&Beat 32", "Midi &Configure 33"};
        const QStringList window{"&Tile 4001", "&Cascade 4002", "Arrange &Icons 4004", "Close &All Patterns 4003"};
        const QStringList help{"&Contents 901", "&General Informations 903", "&KVN Products 905", "|", "A&bout 199"};
        QMenuBar* bar = program->frame()->menuBar();
        // Sets the menu kind directly, so this test does not depend on which window is active.
        program->frame()->showMenuOf(MenuKind::PattMenu);
        QList<QStringList> popups;
        for (QAction* popup : bar->actions()) popups << itemsOf(popup->menu());
        QCOMPARE(popups, (QList<QStringList>{file, edit, settings, window, help}));

        program->frame()->showMenuOf(MenuKind::RvMenu);
        popups.clear();
        for (QAction* popup : bar->actions()) popups << itemsOf(popup->menu());
        QStringList rvFile = file;
        // Apart from the Edit popup, the two sets differ only in the title at index 4, the export
        // submenu.
        rvFile.replace(4, QStringLiteral("Save &MidiFile>"));
        QCOMPARE(popups, (QList<QStringList>{rvFile, settings, window, help}));
    }

    void patternLimitAndEmptySongWarn()
    {
        Document& d = program->document();
        MessageBoxRecorder boxes;
        // Sets the count straight to the limit without opening windows, so the window count must
        // stay the same when both commands are refused. The clone has to warn before it asks
        // anything, as no handler waits for its dialog.
        setPatternsInUse(d, 100);
        const int windows = d.session.OpenPatternWindows;
        DispatchCommand(CMD_CREATE_PATTERN);
        DispatchCommand(CMD_CLONE_PATTERN);
        QCOMPARE(patternsInUse(d), 100);
        QCOMPARE(d.session.OpenPatternWindows, windows);
        setPatternsInUse(d, 1);
        // With an empty song list each of the three commands gives its own warning, which makes
        // five texts with the two above.
        for (int command : {CMD_EXPORT_FORMAT0, CMD_EXPORT_FORMAT1, CMD_COPY_SONG}) DispatchCommand(command);
        QCOMPARE(boxes.texts(), (std::vector<std::string>{"Maximum allowed pattern are:100",
                                                          "Maximum allowed pattern are:100", "No SONG list is set up!",
                                                          "No SONG list is set up!", "No SONG list is set up!"}));
    }

    void newAsksToSaveChanges()
    {
        Document& d = program->document();
        d.values.Division = 16;
        d.values.BeatsPerMeasure = 3;
        DispatchCommand(CMD_CREATE_PATTERN);
        // The 99 marks the old document: it must still be there after Cancel and be gone after No.
        setCellAt(d, 0, 1, 1, 99);
        d.session.Modified = true;
        {
            MessageBoxRecorder boxes;
            boxes.answerNext(platform::IDCANCEL);
            DispatchCommand(CMD_FILE_NEW);
            QCOMPARE(boxes.texts(), std::vector<std::string>{SaveQuestion});
            QCOMPARE(int(cellAt(d, 0, 1, 1)), 99);
            QCOMPARE(d.session.OpenPatternWindows, 2);
        }
        {
            MessageBoxRecorder boxes;
            boxes.answerNext(platform::IDNO);
            DispatchCommand(CMD_FILE_NEW);
            QCOMPARE(int(cellAt(d, 0, 1, 1)), 0);
            QCOMPARE(d.values.Division, 8);
            // New puts the division back to 8 but keeps the beats per measure, here the 3 set
            // above.
            QCOMPARE(d.values.BeatsPerMeasure, 3);
            QCOMPARE(d.session.OpenPatternWindows, 1);
            QVERIFY(patternWindowOf(1) && !patternWindowOf(2));
            QCOMPARE(d.session.NextPatternNumber, 2);
            QVERIFY(!d.session.Modified);
        }
        // Put back by hand because New does not do it.
        d.values.BeatsPerMeasure = 4;
    }

    // A Yes whose save does not happen keeps the changes: the asking command is abandoned.
    void yesWithoutASaveAbandonsTheCommand()
    {
        Document& d = program->document();
        TemporaryFolder folder;
        setCellAt(d, 0, 2, 2, 77);
        d.session.Modified = true;
        // No answer stands for a cancelled chooser; the second is a path in a folder that does not
        // exist, so the write itself fails.
        for (std::optional<std::string> answer :
             {std::optional<std::string>(), std::optional((folder.path() / "missing" / "x.rvx").string())}) {
            MessageBoxRecorder boxes;
            boxes.answerNext(platform::IDYES);
            program->answerFileChooser(answer);
            DispatchCommand(CMD_FILE_NEW);
            QCOMPARE(int(cellAt(d, 0, 2, 2)), 77);
            QVERIFY(d.session.Modified);
            QCOMPARE(boxes.texts().front(), SaveQuestion);
            // Only the question appears when the chooser is cancelled; a failed write adds its
            // warning, which makes two.
            QCOMPARE(boxes.texts().size(), size_t(answer ? 2 : 1));  // a failed write warns
        }
        // Closing the program is abandoned the same way.
        MessageBoxRecorder boxes;
        boxes.answerNext(platform::IDYES);
        program->answerFileChooser(std::nullopt);
        // close() returns false when the frame refuses the close event, which must happen both
        // after a Yes without a save and after Cancel.
        QVERIFY(!program->frame()->close());
        QVERIFY(program->frame()->isVisible());
        boxes.answerNext(platform::IDCANCEL);
        QVERIFY(!program->frame()->close());
    }

    void saveAsThenSaveThenOpen()
    {
        Document& d = program->document();
        TemporaryFolder folder;
        const std::string path = (folder.path() / "groove.rvx").string();

        setCellAt(d, 0, 4, 6, 88);
        d.session.Modified = true;
        program->answerFileChooser(std::nullopt);
        DispatchCommand(CMD_FILE_SAVE);  // untitled: acts as Save As, here cancelled
        // The count of chooser calls shows which saves asked for a name: 1 after the cancelled
        // one, 2 after the named one, and still 2 after the save that already has a path.
        QCOMPARE(program->fileChooserCalls(), 1);
        QVERIFY(d.session.Modified);

        program->answerFileChooser(path);
        DispatchCommand(CMD_FILE_SAVE);
        QVERIFY(std::filesystem::exists(path));
        QVERIFY(!d.session.Modified);
        QCOMPARE(std::string(fixedText(d.session.DocumentName, DocumentNameSize)), std::string("groove.rvx"));
        QCOMPARE(program->frame()->windowTitle(), QStringLiteral("Tarvenoli Professional  - groove.rvx[*]"));

        setCellAt(d, 0, 4, 7, 66);
        d.session.Modified = true;
        DispatchCommand(CMD_FILE_SAVE);  // has a path now: no chooser
        QCOMPARE(program->fileChooserCalls(), 2);
        QVERIFY(!d.session.Modified);

        // Open: a wrong extension warns; the file loads into a fresh window set.
        DispatchCommand(CMD_CREATE_PATTERN);
        // Three windows are now open, and both refused opens below must leave all three.
        DispatchCommand(CMD_CREATE_PATTERN);
        {
            MessageBoxRecorder boxes;
            // Gives "groove.rvxa", which begins with the right extension but does not end in it.
            program->answerFileChooser(path + "a");
            DispatchCommand(CMD_FILE_OPEN);
            QCOMPARE(boxes.texts(),
                     std::vector<std::string>{"Tarvenoli Professional files must have *.rvx extension!"});
            QCOMPARE(d.session.OpenPatternWindows, 3);
        }
        {
            // A file that cannot be read: the reader's warning is shown with its detail.
            MessageBoxRecorder boxes;
            const std::string missing = (folder.path() / "missing.rvx").string();
            program->answerFileChooser(missing);
            DispatchCommand(CMD_FILE_OPEN);
            QCOMPARE(boxes.texts(), std::vector<std::string>{"FILE NOT FOUND!"});
            QCOMPARE(boxes.shown().back().detail, missing + ": " + std::strerror(ENOENT));
            QCOMPARE(d.session.OpenPatternWindows, 3);
        }
        // Makes the document differ from the file. After the open, 88 must be back from the first
        // save, 66 from the second, and the 50 in the third pattern must be gone.
        setCellAt(d, 0, 4, 6, 0);
        setCellAt(d, 2, 0, 0, 50);
        // Keeps Open from asking about changes, as no recorder is in place here to answer.
        d.session.Modified = false;
        program->answerFileChooser(path);
        DispatchCommand(CMD_FILE_OPEN);
        QCOMPARE(int(cellAt(d, 0, 4, 6)), 88);
        QCOMPARE(int(cellAt(d, 0, 4, 7)), 66);
        QCOMPARE(int(cellAt(d, 2, 0, 0)), 0);
        // The file was saved while there was one pattern, so the windows of the two created later
        // must close.
        QCOMPARE(patternsInUse(d), 1);
        QCOMPARE(d.session.NextPatternNumber, 2);
        QCOMPARE(d.session.OpenPatternWindows, 1);
        QVERIFY(patternWindowOf(1) && !patternWindowOf(2) && !patternWindowOf(3));
    }

    void cloneAndDeleteKeepWindowsOnTheirPatterns()
    {
        Document& d = program->document();
        setCellAt(d, 0, 0, 0, 10);
        onNextModalDialog([](QDialog* dialog) {
            // The field takes the number shown to the user, so "1" is the pattern at index 0;
            // done(1) then closes the dialog as accepted.
            platform::controlById<QLineEdit>(dialog, ClonePatternField)->setText(QStringLiteral("1"));
            dialog->done(1);
        });
        DispatchCommand(CMD_CLONE_PATTERN);
        QCOMPARE(patternsInUse(d), 2);
        QCOMPARE(int(cellAt(d, 1, 0, 0)), 10);
        QCOMPARE(std::string(patternTitle(d, 1)), std::string("Clone of pattern #1"));
        QVERIFY(d.session.Modified);
        DispatchCommand(CMD_CREATE_PATTERN);
        // Marks the third pattern by its content, so it can be found again at index 1 after the
        // delete.
        setCellAt(d, 2, 5, 5, 30);
        QCOMPARE(d.session.OpenPatternWindows, 3);

        // Deleting pattern 2 moves pattern 3 and its window down to number 2.
        theMdiClient()->setActiveSubWindow(patternWindowOf(2));
        // Delete acts on the current pattern, which follows the active window: window 2 is index
        // 1.
        QCOMPARE(currentPattern(d), 1);
        // Kept to show that the same window is renumbered, not closed and replaced by a new one.
        QMdiSubWindow* third = patternWindowOf(3);
        MessageBoxRecorder boxes;
        boxes.answerNext(platform::IDYES);
        DispatchCommand(CMD_DELETE_PATTERN);
        QCOMPARE(boxes.texts(), std::vector<std::string>{"Deleting Pattern <Clone of pattern #1>. Are you sure?"});
        QCOMPARE(patternsInUse(d), 2);
        QCOMPARE(d.session.NextPatternNumber, 3);
        QCOMPARE(d.session.OpenPatternWindows, 2);
        QCOMPARE(patternWindowOf(2), third);
        QVERIFY(!patternWindowOf(3));
        QCOMPARE(program->pattern(2)->patternIndex(), 1);
        QCOMPARE(int(cellAt(d, 1, 5, 5)), 30);
        QCOMPARE(third->windowTitle(), QStringLiteral("Pattern #2  - Untitled"));
    }

    // A refused save shows the warning in the program's real box, with a line below it that
    // names the file and the reason.
    void refusedSaveShowsTheWarningWithTheFileAndTheReason()
    {
        TemporaryFolder folder;
        const std::filesystem::path link = folder.file("song.rvx");
        // The target is relative to the link's own folder, and its folder "gone" is never created,
        // so the link leads nowhere.
        std::filesystem::create_symlink("gone/song.rvx", link);
        installQtMessageBoxes();
        QString text, informative;
        onNextModalDialog([&](QDialog* dialog) {
            // If some other dialog comes up, both texts stay empty and the comparisons fail, but
            // it is still closed so the command can return.
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                text = box->text();
                informative = box->informativeText();
            }
            dialog->done(QMessageBox::Ok);
        });
        program->answerFileChooser(link.string());
        DispatchCommand(CMD_FILE_SAVE_AS);
        // Taken out before the checks, because a failing QCOMPARE returns at once and would leave
        // the real boxes installed for later tests.
        platform::setMessageBoxHandler({});
        QCOMPARE(text, QStringLiteral("FILE NOT FOUND!"));
        QCOMPARE(informative.toStdString(), link.string() + ": not writing through the dangling link to '" +
                                                (folder.path() / "gone/song.rvx").string() + "'");
        // The refused save must neither create the link's target folder nor, as checked next, make
        // the link the document's path.
        QVERIFY(!std::filesystem::exists(folder.file("gone")));
        QVERIFY(program->document().session.DocumentPath != link.string());
    }
};

VAMELKO_GUI_TEST_MAIN(FrameCommandsTest)
#include "frame_commands_test.moc"
