// The MIDI file commands through the frame: Format 0 and Copy Song give the same bytes, and an
// import puts an unknown key to the user once.

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>

#include <set>

#include "aux_fixture.h"
#include "ui/shell/command_table.h"
#include "ui/windows/export_dialog.h"
#include "ui/windows/import_dialog.h"

using namespace aux_test;

namespace {
// The length is passed along because MIDI data contains zero bytes, at which a plain C string
// would end.
QByteArray bytesOf(const std::filesystem::path& path)
{
    const auto bytes = testing_support::readFileBytes(path);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The cast is unchecked, so the dialog passed in must be a TableDialog.
void click(QWidget* dialog, int id) { static_cast<TableDialog*>(dialog)->clickButton(id); }

// Format 0, division 96, channel 10: key 90 (no line) at ticks 0 and 24, key 36 at tick 48.
std::vector<unsigned char> importFile()
{
    // Each event is a delta time, a status byte and its data. 0x99 is a note-on on channel 10, and
    // 0x18 is 24 ticks, so the three notes fall at 0, 24 and 48. FF 2F 00 ends the track.
    const std::vector<unsigned char> events = {0x00, 0x99, 90, 100, 0x18, 0x99, 90,   80,
                                               0x18, 0x99, 36, 70,  0x00, 0xFF, 0x2F, 0x00};
    // The header gives length 6, format 0, one track and division 96. The track length is written
    // in its lowest byte only, which is enough for the 16 bytes of events and would hold up to
    // 255.
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
                                       1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, (unsigned char)events.size()};
    file.insert(file.end(), events.begin(), events.end());
    return file;
}
}  // namespace

// Sends commands through DispatchCommand, as the frame does. The chooser supplies file names, and
// a ModalDriver handles the dialogs that would otherwise wait for a user; both must be loaded
// before the command is dispatched.
class MidiCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        program_ = std::make_unique<Program>();
        d_ = &theDocument();
        makePatterns(*d_, 1);
        for (int line = 0; line < LinesPerPattern; ++line) setKitKey(*d_, line, uint16_t(36 + line));
        RebuildKeyLineTable(*d_);
        d_->session.Modified = false;
    }
    void cleanup() { program_.reset(); }

    void copySongEqualsFormat0File()
    {
        // Song entries are pattern numbers counted from one, so pattern index 0 is played twice.
        d_->tables.songVector[0] = 1;
        d_->tables.songVector[1] = 1;
        setCellAt(*d_, 0, 0, 0, 100);
        setCellAt(*d_, 0, 3, 5, 64);
        const auto path = folder_.file("song.mid");
        chooser_.answers = {path.string()};
        // The exported file is made first and serves as the reference for the clipboard bytes
        // below.
        DispatchCommand(CMD_EXPORT_FORMAT0);
        QCOMPARE(chooser_.titles, std::vector<std::string>({"Save MIDI File"}));
        const QByteArray file = bytesOf(path);
        QVERIFY(file.startsWith("MThd"));

        ModalDriver driver;
        driver.then([](QWidget* dialog) {
            QVERIFY(qobject_cast<SaveClipDialog*>(dialog));
            click(dialog, SaveClipDialog::YesId);
        });
        // Emptied first, so that whatever is found afterwards was put there by the command.
        QGuiApplication::clipboard()->clear();
        DispatchCommand(CMD_COPY_SONG);
        QCOMPARE(driver.seen, 1);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        // The same bytes are offered under two formats, the MIDI type and the program's own song
        // format.
        QCOMPARE(data->data(MidiMimeType), file);
        QCOMPARE(data->data(SongClipboardFormat), file);
        QVERIFY(!d_->session.Modified);

        // "No" leaves the clipboard alone.
        QGuiApplication::clipboard()->clear();
        driver.then([](QWidget* dialog) { click(dialog, SaveClipDialog::NoId); });
        DispatchCommand(CMD_COPY_SONG);
        // The count runs on over both commands: one dialog for Yes and one for No.
        QCOMPARE(driver.seen, 2);
        const QMimeData* after = QGuiApplication::clipboard()->mimeData();
        // Either no clipboard data at all or data without a MIDI entry counts as left alone.
        QVERIFY(!after || after->data(MidiMimeType).isEmpty());
    }

    void importAsksOncePerUnknownKey()
    {
        const auto path = folder_.file("other.mid");
        testing_support::writeFileBytes(path, importFile());
        // Collects the dialogs seen by both question handlers. A single entry at the end shows
        // that the second handler met the same dialog still open and not a new one.
        std::set<QWidget*> questions;
        int asked = 0;
        setCellAt(*d_, 0, 5, 5, 33);  // a cell the replacing import clears
        ModalDriver driver;
        // Kept as a named handler because both imports need it. It asks for pattern 1 only, and
        // for channel 10, the channel on which the test file's notes are written.
        auto settings = [](QWidget* dialog) {
            QVERIFY(qobject_cast<ImportSettingsDialog*>(dialog));
            QCOMPARE(platform::controlById<QLabel>(dialog, ImportSettingsDialog::FileNameId)->text(),
                     QStringLiteral("other.mid"));
            platform::controlById<QLineEdit>(dialog, ImportSettingsDialog::FromId)->setText("1");
            platform::controlById<QLineEdit>(dialog, ImportSettingsDialog::ToId)->setText("1");
            platform::controlById<QLineEdit>(dialog, ImportSettingsDialog::ChannelId)->setText("10");
            click(dialog, platform::IDOK);
        };
        driver.then(settings);
        // "Ok" with no instrument chosen keeps the question open; then line 2 is chosen.
        driver.then([&](QWidget* dialog) {
            QVERIFY(qobject_cast<UnknownKeyDialog*>(dialog));
            questions.insert(dialog);
            ++asked;
            // Every question comes before the import changes anything.
            QCOMPARE(cellAt(*d_, 0, 5, 5), uint8_t(33));
            QVERIFY(!d_->session.Modified);
            QCOMPARE(platform::controlById<QLabel>(dialog, UnknownKeyDialog::KeyNumberId)->text(),
                     QStringLiteral("90"));
            // No instrument has been picked yet, so OK must leave the dialog open.
            click(dialog, platform::IDOK);
            QVERIFY(dialog->isVisible());
            // Makes the driver treat the open dialog as a new one. Without it the next handler
            // would not be run on this dialog; this second visit is also why three are counted for
            // two dialogs.
            driver.forgetCurrent();
        });
        driver.then([&](QWidget* dialog) {
            questions.insert(dialog);
            platform::controlById<QComboBox>(dialog, UnknownKeyDialog::InstrumentListId)->setCurrentIndex(2);
            click(dialog, platform::IDOK);
        });
        chooser_.answers = {path.string()};
        DispatchCommand(CMD_IMPORT_MIDI);
        QCOMPARE(chooser_.titles.back(), std::string("Import a MidiFile"));
        QCOMPARE(asked, 1);
        QCOMPARE(questions.size(), size_t(1));
        QCOMPARE(driver.seen, 3);
        QCOMPARE(patternsInUse(*d_), 1);
        QCOMPARE(cellAt(*d_, 0, 2, 0), uint8_t(100));
        QCOMPARE(cellAt(*d_, 0, 2, 4), uint8_t(80));
        QCOMPARE(cellAt(*d_, 0, 0, 8), uint8_t(70));
        QCOMPARE(cellAt(*d_, 0, 5, 5), uint8_t(0));
        QVERIFY(d_->session.Modified);

        // The answer held for that import only: the next one asks again; Cancel drops the key.
        driver.then(settings);
        driver.then([&](QWidget* dialog) {
            ++asked;
            click(dialog, platform::IDCANCEL);
        });
        d_->session.Modified = false;
        chooser_.answers = {path.string()};
        DispatchCommand(CMD_IMPORT_MIDI);
        QCOMPARE(asked, 2);
        QCOMPARE(cellAt(*d_, 0, 2, 0), uint8_t(0));
        QCOMPARE(cellAt(*d_, 0, 0, 8), uint8_t(70));
    }

    void importSettingsChecks()
    {
        testing_support::MessageBoxRecorder boxes;
        // The dialog is built directly and never run, so its checks can be tried one after another
        // on a single object.
        ImportSettingsDialog dialog(nullptr, theDocument(), "/some/where/x.mid");
        struct Case {
            const char *from, *to, *channel, *warning;
        };
        // Each case has one thing wrong. From 3 to 2 is an empty range; 1 to 100 asks for 100
        // patterns when one of the 100 is already in use; 17 is just past the last channel; an
        // empty channel field gets the same warning as a number out of range.
        const Case cases[] = {
            {"3", "2", "10", "You have to import at least 1 pattern!"},
            {"1", "100", "10", "You have only 99 free Patterns!"},
            {"1", "2", "17", "Channel must be in the <1-16> range."},
            {"1", "2", "", "Channel must be in the <1-16> range."},
        };
        for (const Case& c : cases) {
            platform::controlById<QLineEdit>(&dialog, ImportSettingsDialog::FromId)->setText(c.from);
            platform::controlById<QLineEdit>(&dialog, ImportSettingsDialog::ToId)->setText(c.to);
            platform::controlById<QLineEdit>(&dialog, ImportSettingsDialog::ChannelId)->setText(c.channel);
            // Cleared for every case, so that the comparison also proves that exactly one warning
            // appeared.
            boxes.clear();
            dialog.clickButton(platform::IDOK);
            QCOMPARE(boxes.texts(), std::vector<std::string>({c.warning}));
            // A refused OK leaves the result at its starting 0 and the dialog ready for the next
            // case.
            QCOMPARE(dialog.result(), 0);
        }
    }

private:
    std::unique_ptr<Program> program_;
    testing_support::TemporaryFolder folder_;
    ScriptedChooser chooser_;
    Document* d_ = nullptr;
};

QTEST_MAIN(MidiCommandsTest)
#include "aux_midi_commands_test.moc"
