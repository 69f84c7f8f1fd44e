// The drum kit window's edits and Set as Default, a conversion mapping two lines onto one, and
// the pattern list's rows and Retrieve.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <cstring>

#include "aux_fixture.h"
#include "drumkit/kit_file.h"
#include "ui/windows/conversion_dialog.h"
#include "ui/windows/drumkit_window.h"
#include "ui/windows/pattern_list_window.h"

using namespace aux_test;

namespace {
// Delivers a focus-out event straight to the widget, whether or not it really has the focus. The
// edit fields commit their text on this event, and sendEvent returns only after the handler has
// run, so a test can check the document on the next line.
void loseFocus(QWidget* w)
{
    QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(w, &event);
}
}  // namespace

// Qt Test runs init before and cleanup after each test slot, so every test gets a new program and
// kit window. The tests drive the windows through control ids and command ids, then compare the
// controls with the document behind them.
class KitAndListTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        program_ = std::make_unique<Program>();
        kit_ = auxContent<DrumKitWindow>(AuxWindow::DrumKit);
        QVERIFY(kit_);
        d_ = &theDocument();
        for (int line = 0; line < LinesPerPattern; ++line) setKitKey(*d_, line, uint16_t(36 + line));
        RebuildKeyLineTable(*d_);
        kit_->refresh();
    }
    void cleanup() { program_.reset(); }

    void nameAndKeyEdits()
    {
        auto* list = platform::controlById<QListWidget>(kit_, DrumKitWindow::InstrumentListId);
        list->setCurrentRow(3);
        QCOMPARE(kit_->SelectedInstrument(), 3);
        auto* name = platform::controlById<QLineEdit>(kit_, DrumKitWindow::NameFieldId);
        // Ten letters are one more than a name holds, so the last one is cut.
        name->setText("Tenletters");
        loseFocus(name);
        QCOMPARE(std::string(instrumentName(*d_, 3)), std::string("Tenletter"));
        QCOMPARE(kitKey(*d_, 3), uint16_t(39));
        QCOMPARE(list->item(3)->text(), QStringLiteral("\tTenletter\t39"));
        auto* key = platform::controlById<QLineEdit>(kit_, DrumKitWindow::KeyFieldId);
        key->setText("40");
        loseFocus(key);
        QCOMPARE(kitKey(*d_, 3), uint16_t(40));
        QCOMPARE(lineOfKey(*d_, 40), uint8_t(3));
        QCOMPARE(lineOfKey(*d_, 39), uint8_t(3));  // until the table is rebuilt
        // A key above the MIDI range is limited to 127, both in the field and in the document.
        key->setText("200");
        loseFocus(key);
        QCOMPARE(key->text(), QStringLiteral("127"));
        QCOMPARE(kitKey(*d_, 3), uint16_t(127));
        QVERIFY(d_->session.Modified);
    }

    void setAsDefaultNeedsALoadedKit()
    {
        testing_support::MessageBoxRecorder boxes;
        ScriptedChooser chooser;
        const std::string warning28 =
            "To set a default Drum Kit, you must before load it from an existing file on disk.";
        // No kit file has been loaded yet, so the command only shows the warning.
        kit_->handleCommand(DrumKitWindow::SetAsDefaultId);
        QCOMPARE(boxes.texts(), std::vector<std::string>({warning28}));

        const auto kitPath = folder_.file("mine.kbr");
        testing_support::writeFileBytes(kitPath, std::vector<unsigned char>(312, 0));
        chooser.answers = {kitPath.string()};
        kit_->handleCommand(DrumKitWindow::LoadId);
        QVERIFY(kit_->KitFromFile());
        QCOMPARE(auxWindow(AuxWindow::DrumKit)->windowTitle(), QStringLiteral("Drum Kit - mine.kbr"));
        boxes.clear();
        kit_->handleCommand(DrumKitWindow::SetAsDefaultId);
        QVERIFY(boxes.texts().empty());
        // Default holds the full path and Name just the file name.
        QCOMPARE(platform::readSetting(platform::DrumKitKey, "Default"), kitPath.string());
        QCOMPARE(platform::readSetting(platform::DrumKitKey, "Name"), std::string("mine.kbr"));

        // Saved under another name, the kit no longer is the loaded file.
        chooser.answers = {folder_.file("other.kbr").string()};
        kit_->handleCommand(DrumKitWindow::SaveAsId);
        QCOMPARE(auxWindow(AuxWindow::DrumKit)->windowTitle(), QStringLiteral("Drum Kit - other.kbr"));
        kit_->handleCommand(DrumKitWindow::SetAsDefaultId);
        QCOMPARE(boxes.texts(), std::vector<std::string>({warning28}));
    }

    void conversionOfTwoLinesOntoOne()
    {
        makePatterns(*d_, 1);
        setCellAt(*d_, 0, 3, 0, 30);
        setCellAt(*d_, 0, 3, 1, 31);
        setCellAt(*d_, 0, 7, 1, 71);
        setCellAt(*d_, 0, 5, 2, 50);
        DrumKit destination{};
        for (int line = 0; line < KitRecords; ++line) {
            std::snprintf(destination.entries[line].name, InstrumentNameSize, "Dest%d", line);
            destination.entries[line].key = uint16_t(60 + line);
        }
        const auto kitPath = folder_.file("dest.kbr");
        const auto bytes = kitFileBytes(destination);
        testing_support::writeFileBytes(kitPath, std::vector<unsigned char>(bytes.begin(), bytes.end()));
        testing_support::MessageBoxRecorder boxes;
        ScriptedChooser chooser;
        chooser.answers = {kitPath.string()};
        ConversionDialog dialog(kit_, theDocument());
        // OK without a destination kit is refused with a message, and the dialog can still be used
        // afterwards. The chooser's one answer is left for the New button.
        dialog.clickButton(platform::IDOK);
        QCOMPARE(boxes.texts(), std::vector<std::string>({"No conversion Drum Kit has been assigned."}));
        dialog.clickButton(ConversionDialog::NewId);
        auto* rows = platform::controlById<QListWidget>(&dialog, ConversionDialog::RowListId);
        auto* to = platform::controlById<QComboBox>(&dialog, ConversionDialog::DestinationListId);
        QCOMPARE(to->count(), 25);
        for (int row : {3, 7}) {
            rows->setCurrentRow(row);
            // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by
            // the user, so the test emits it by hand.
            to->setCurrentIndex(5);
            emit to->activated(5);
        }
        // The row shows the source name and key, 36 + 7 = 43, then the destination name and key,
        // 60 + 5 = 65.
        QCOMPARE(rows->item(7)->text(), "\t" + QString::fromLatin1(instrumentName(*d_, 7).data()) + "\t43\tDest5\t65");
        dialog.clickButton(platform::IDOK);
        QCOMPARE(dialog.result(), 1);
        // Lines 3, 5 and 7 land on line 5: the empty cells of line 7 erase no note, and where
        // two lines have one the higher line's wins.
        QCOMPARE(cellAt(*d_, 0, 5, 0), uint8_t(30));
        QCOMPARE(cellAt(*d_, 0, 5, 1), uint8_t(71));
        QCOMPARE(cellAt(*d_, 0, 5, 2), uint8_t(50));
        QCOMPARE(cellAt(*d_, 0, 3, 1), uint8_t(0));
        QCOMPARE(std::string(fixedText(d_->values.KitName, KitNameSize)), std::string("dest.kbr"));
        QCOMPARE(kitKey(*d_, 5), uint16_t(65));
    }

    void refusedConversionFileIsShown()
    {
        KitConversion bad;
        setIdentityMap(bad);
        // The lines run from 0 to 24, so 30 is out of range. The rest of the map is the identity,
        // which leaves this entry as the only reason to refuse the file.
        bad.ConversionMap[4] = 30;
        const auto raw = conversionFileBytes(bad);
        const auto path = folder_.file("bad.cnv");
        testing_support::writeFileBytes(path, std::vector<unsigned char>(raw.begin(), raw.end()));
        testing_support::MessageBoxRecorder boxes;
        ScriptedChooser chooser;
        chooser.answers = {path.string()};
        ConversionDialog dialog(kit_, theDocument());
        dialog.clickButton(ConversionDialog::LoadId);
        QCOMPARE(boxes.texts(), std::vector<std::string>({RefusedConversionText}));
        QCOMPARE(boxes.shown().front().detail, path.string() + ": The map sends a line to none of the 25 lines");
        boxes.clear();
        // The refused file assigns no destination kit, so OK gives the same message as in a new
        // dialog.
        dialog.clickButton(platform::IDOK);
        QCOMPARE(boxes.texts(), std::vector<std::string>({"No conversion Drum Kit has been assigned."}));
    }

    void patternListRowsAndRetrieve()
    {
        auto* window = auxContent<PatternListWindow>(AuxWindow::PatternList);
        QVERIFY(window);
        makePatterns(*d_, 12);
        window->refresh();
        auto* list = platform::controlById<QListWidget>(window, PatternListWindow::ListId);
        QCOMPARE(list->count(), 12);
        // The number is padded to two places, so row 3 reads " 4." and row 11 reads "12.".
        QCOMPARE(list->item(3)->text(), QStringLiteral("\t 4.\tP4"));
        QCOMPARE(list->item(11)->text(), QStringLiteral("\t12.\tP12"));
        QCOMPARE(platform::controlById<QLabel>(window, PatternListWindow::PatternsId)->text(), QStringLiteral("12"));
        QCOMPARE(platform::controlById<QLabel>(window, PatternListWindow::FreePatternsId)->text(),
                 QStringLiteral("88"));

        QVERIFY(!patternWindowOf(5));
        // Rows and currentPattern count from 0 but pattern windows count from 1: row 4 is pattern
        // index 4 and window 5.
        list->setCurrentRow(4);
        window->handleCommand(PatternListWindow::RetrieveId);
        QMdiSubWindow* opened = patternWindowOf(5);
        QVERIFY(opened);
        QCOMPARE(currentPattern(*d_), 4);
        // Retrieve on a pattern whose window is minimized must restore that same window and not
        // open a second one.
        opened->showMinimized();
        list->setCurrentRow(4);
        window->handleCommand(PatternListWindow::RetrieveId);
        QVERIFY(!opened->isMinimized());
        QVERIFY(patternWindowOf(5) == opened);

        setPatternsInUse(*d_, 0);
        window->refresh();
        QCOMPARE(list->count(), 0);
        QCOMPARE(platform::controlById<QLabel>(window, PatternListWindow::FreePatternsId)->text(),
                 QStringLiteral("100"));
        // With an empty list there is no row to retrieve; the test passes if the command simply
        // returns.
        window->handleCommand(PatternListWindow::RetrieveId);
    }

private:
    std::unique_ptr<Program> program_;
    // One folder serves all the tests of the run, so each test gives its files names of their own.
    testing_support::TemporaryFolder folder_;
    // Not owned; init looks it up again in each new program.
    DrumKitWindow* kit_ = nullptr;
    Document* d_ = nullptr;
};

QTEST_MAIN(KitAndListTest)
#include "aux_kit_and_list_test.moc"
