// What a desktop user expects of the frame: the device dialog leaves the settings alone until a
// choice is made, files dropped on the frame open or import, File > "Recent &Files" survives a
// restart, the file commands show the standard keys, and every picture button has a hint.

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include <filesystem>

#include "document/document.h"
#include "document/work_file.h"
#include "engine/engine_test_seam.h"
#include "gui_fixture.h"
#include "platform/midi_test_devices.h"
#include "platform/settings_store.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/command_table.h"
#include "ui/shell/control_bar.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"
#include "ui/widgets/glimbutton.h"
#include "ui/windows/import_dialog.h"
#include "ui/windows/song_window.h"

using testing_support::MessageBoxRecorder;
using testing_support::readFileBytes;
using testing_support::TemporaryFolder;
using testing_support::writeFileBytes;

namespace {

// Drags the files over the frame and drops them; whether the frame took the drag.
bool dropOnFrame(FrameWindow* frame, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint where = frame->rect().center();
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &drop);
    return drop.isAccepted();
}

QMenu* popupTitled(QMenuBar* bar, const QString& title)
{
    for (QAction* action : bar->actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

QAction* actionOf(QMenu* menu, int id)
{
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == id && !action->menu()) return action;
        if (action->menu())
            if (QAction* inner = actionOf(action->menu(), id)) return inner;
    }
    return nullptr;
}

// The entries of File > "Recent &Files" as the user sees them when the File popup opens.
QStringList recentEntries(FrameWindow* frame)
{
    QMenu* file = popupTitled(frame->menuBar(), QStringLiteral("&File"));
    if (!file) return {QStringLiteral("no File popup")};
    emit file->aboutToShow();
    for (QAction* action : file->actions())
        if (action->menu() && action->text() == QStringLiteral("Recent &Files")) {
            QStringList texts;
            for (QAction* entry : action->menu()->actions()) texts << entry->text();
            return texts;
        }
    return {QStringLiteral("no Recent Files submenu")};
}

// A work file of the empty document with one cell set, written as Save writes it.
std::string writeWorkFile(Document& d, const std::filesystem::path& path, uint8_t velocity)
{
    setCellAt(d, 0, 3, 5, velocity);
    const bool saved = !SaveWorkFile(d, path.string());
    setCellAt(d, 0, 3, 5, 0);
    d.session.Modified = false;
    return saved ? path.string() : std::string();
}

}  // namespace

class FrameDesktopTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }
    void init() { program->reset(); }

    void deviceDialogClosedWithEscapeLeavesTheSettingsFileAsItWas()
    {
        const std::string file = platform::settingsFilePath();
        const auto before = readFileBytes(file);
        QVERIFY(!before.empty());
        bool closed = false;
        onNextModalDialog([&](QDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Device Configuration"));
            QTest::keyClick(dialog, Qt::Key_Escape);
            closed = true;
        });
        DispatchCommand(CMD_MIDI_CONFIGURE);
        QVERIFY(closed);
        QVERIFY(readFileBytes(file) == before);
    }

    void droppedWorkFileOpensAfterTheSaveQuestion()
    {
        Document& d = program->document();
        TemporaryFolder folder;
        const std::string path = writeWorkFile(d, folder.file("dropped.rvx"), 99);
        QVERIFY(!path.empty());
        QVERIFY(!dropOnFrame(program->frame(), {QString::fromStdString(folder.file("notes.txt").string())}));

        setCellAt(d, 0, 0, 0, 1);
        d.session.Modified = true;
        {
            MessageBoxRecorder boxes;
            boxes.answerNext(platform::IDCANCEL);
            QVERIFY(dropOnFrame(program->frame(), {QString::fromStdString(path)}));
            QTRY_COMPARE(boxes.texts().size(), size_t(1));
            QCOMPARE(boxes.texts().front(), std::string("Save changes to  <untitled>?"));
            QCOMPARE(int(cellAt(d, 0, 3, 5)), 0);  // cancelled: nothing opened
        }
        MessageBoxRecorder boxes;
        boxes.answerNext(platform::IDNO);
        QVERIFY(dropOnFrame(program->frame(), {QString::fromStdString(path)}));
        QTRY_COMPARE(int(cellAt(d, 0, 3, 5)), 99);
        QCOMPARE(d.session.DocumentPath, std::filesystem::absolute(path).string());
        QVERIFY(!d.session.Modified);
        QCOMPARE(program->frame()->windowTitle(), QStringLiteral("Tarvenoli Professional  - dropped.rvx[*]"));
    }

    void droppedMidiFileStartsTheImportWithIt()
    {
        TemporaryFolder folder;
        const std::filesystem::path midi = folder.file("beat.mid");
        // A format 0 file with one empty track.
        writeFileBytes(midi, {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
                              96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0});
        QString shownName;
        onNextModalDialog([&](QDialog* dialog) {
            if (auto* name = platform::controlById<QLabel>(dialog, ImportSettingsDialog::FileNameId))
                shownName = name->text();
            dialog->done(0);
        });
        QVERIFY(dropOnFrame(program->frame(), {QString::fromStdString(midi.string())}));
        QTRY_VERIFY(shownName.contains(QStringLiteral("beat.mid")));
        QVERIFY(!program->document().session.Modified);
    }

    void recentFilesListTheLastOpenedFileAfterARestart()
    {
        Document& d = program->document();
        TemporaryFolder folder;
        std::vector<std::string> paths;
        for (int index = 0; index < 9; ++index)
            paths.push_back(
                writeWorkFile(d, folder.file("take" + std::to_string(index) + ".rvx"), uint8_t(10 + index)));
        for (const std::string& path : paths) {
            program->answerFileChooser(path);
            DispatchCommand(CMD_FILE_OPEN);
        }
        program->answerFileChooser(paths[2]);  // opened again: moves to the top, not twice
        DispatchCommand(CMD_FILE_OPEN);

        program->restart();
        const QStringList entries = recentEntries(program->frame());
        QCOMPARE(entries.size(), 8);
        const auto entry = [&](int number, size_t index) {
            return QStringLiteral("&%1 %2").arg(number).arg(
                QString::fromStdString(std::filesystem::absolute(paths[index]).string()));
        };
        QCOMPARE(entries[0], entry(1, 2));
        QCOMPARE(entries[1], entry(2, 8));
        QCOMPARE(entries[2], entry(3, 7));
        QCOMPARE(entries[7], entry(8, 1));  // the first one fell off
        for (const QString& text : entries) QVERIFY(!text.endsWith(QStringLiteral("/take0.rvx")));

        // Choosing an entry opens that file, as "&Open" does.
        QMenu* file = popupTitled(program->frame()->menuBar(), QStringLiteral("&File"));
        for (QAction* action : file->actions())
            if (action->menu() && action->text() == QStringLiteral("Recent &Files"))
                action->menu()->actions().at(1)->trigger();
        QCOMPARE(int(cellAt(program->document(), 0, 3, 5)), 18);  // a new document after the restart
        QCOMPARE(program->frame()->windowTitle(), QStringLiteral("Tarvenoli Professional  - take8.rvx[*]"));
    }

    void fileCommandsShowTheStandardKeys()
    {
        struct Case {
            int id;
            QKeySequence::StandardKey key;
        };
        const Case cases[] = {{CMD_FILE_NEW, QKeySequence::New},
                              {CMD_FILE_OPEN, QKeySequence::Open},
                              {CMD_FILE_SAVE, QKeySequence::Save},
                              {CMD_FILE_SAVE_AS, QKeySequence::SaveAs},
                              {CMD_EXIT, QKeySequence::Quit}};
        for (MenuKind kind : {MenuKind::PattMenu, MenuKind::RvMenu}) {
            program->frame()->showMenuOf(kind);
            QMenu* file = popupTitled(program->frame()->menuBar(), QStringLiteral("&File"));
            QVERIFY(file);
            for (const Case& c : cases) {
                QAction* action = actionOf(file, c.id);
                QVERIFY2(action, qPrintable(QString::number(c.id)));
                QCOMPARE(action->shortcuts(), QKeySequence::keyBindings(c.key));
            }
            QVERIFY(!actionOf(file, CMD_FILE_SAVE)->shortcut().isEmpty());
        }
        // The keys reach the command: Ctrl+N on a modified document asks first.
        program->frame()->showMenuOf(MenuKind::PattMenu);
        program->frame()->activateWindow();
        program->document().session.Modified = true;
        MessageBoxRecorder boxes;
        boxes.answerNext(platform::IDCANCEL);
        QTest::keySequence(program->frame(), QKeySequence::keyBindings(QKeySequence::New).value(0));
        QCOMPARE(boxes.texts(), std::vector<std::string>{"Save changes to  <untitled>?"});
    }

    void outputLostWhilePlayingStopsAndSaysSoOnce()
    {
        Document& d = program->document();
        MessageBoxRecorder boxes;
        engine::setManualTimer(false);  // the engine's own timer posts the steps
        program->pattern(1)->handleCommand(CMD_PLAY);
        QVERIFY(d.session.IsPlaying);
        // Each step sends at least All Notes Off: the second one has gone out, so the frame has
        // the first one's message to take in.
        QVERIFY(platform::waitForRecordedMidiMessages(2, 10000));
        QCoreApplication::processEvents();
        platform::removeTestMidiDevices();  // as a JACK server that shuts down
        QTRY_VERIFY_WITH_TIMEOUT(!d.session.IsPlaying, 10000);
        QCOMPARE(boxes.texts(),
                 std::vector<std::string>{"The MIDI output device went away while playing; playback has stopped."});
        engine::setManualTimer(true);
        platform::installTestMidiDevices();

        // A loss while nothing plays is not told at the next playback.
        platform::removeTestMidiDevices();
        platform::installTestMidiDevices();
        engine::setManualTimer(false);
        program->pattern(1)->handleCommand(CMD_PLAY);
        // Every step sends at least All Notes Off: a few steps have gone out and reached the frame.
        QVERIFY(platform::waitForRecordedMidiMessages(4, 10000));
        QCoreApplication::processEvents();
        QVERIFY(d.session.IsPlaying);
        program->pattern(1)->handleCommand(CMD_STOP);
        QTRY_VERIFY(!d.session.IsPlaying);
        engine::setManualTimer(true);
        QCOMPARE(boxes.texts().size(), size_t(1));
    }

    void everyPictureButtonHasAHint()
    {
        const QList<Glimbutton*> buttons = program->frame()->findChildren<Glimbutton*>();
        QSet<int> ids;
        for (Glimbutton* button : buttons) {
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(QString::number(button->id())));
            ids << button->id();
        }
        // The control bar's four, the pattern window's four and the song window's three.
        QCOMPARE(ids,
                 (QSet<int>{SongWindow::PlayId, SongWindow::StopId, SongWindow::FirstMeasureId, CMD_CREATE_PATTERN,
                            CMD_EXIT, CMD_DIV_BEAT, CMD_MIDI_CONFIGURE, CMD_PLAY, CMD_RECORD, CMD_STOP, CMD_RENAME}));
        QWidget* indicator = platform::controlById(theControlBar(), ControlBar::PlayIndicatorId);
        QVERIFY(indicator && !indicator->toolTip().isEmpty());
    }
};

VAMELKO_GUI_TEST_MAIN(FrameDesktopTest)
#include "frame_desktop_test.moc"
