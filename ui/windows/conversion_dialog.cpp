/*
 * Lets the user pair each line of the current drum kit with an instrument of a destination kit,
 * then converts the document by that pairing. The dialog edits the shared object from
 * theKitConversion() directly, so its changes are there even after Cancel. New and Load fill that
 * object and redraw the lists through showConversion(); choosing a destination changes one map
 * entry and one row. The document itself is converted only in convert(), which needs a destination
 * kit to have been assigned first.
 */
#include "ui/windows/conversion_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "document/document.h"
#include "document/warnings.h"
#include "platform/message_box.h"
#include "ui/widgets/aux_window.h"
#include "ui/widgets/file_chooser.h"

namespace {

using namespace platform;

constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
constexpr int NoId = -1;
constexpr int DescriptionCharacters = ConversionDescriptionSize - 2;  // 28 as typed

constexpr ControlSpec ConvertControls[] = {
    {"", ConversionDialog::RowListId, ListBoxClass, Child | LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER, 10,
     23, 183, 99},
    {"Description:", NoId, StaticClass, Child | SS_LEFT, 11, 10, 40, 8},
    {"New", ConversionDialog::NewId, ButtonClass, Child | WS_TABSTOP, 209, 28, 36, 14},
    {"Load", ConversionDialog::LoadId, ButtonClass, Child | WS_TABSTOP, 209, 47, 36, 14},
    {"Save As", ConversionDialog::SaveAsId, ButtonClass, Child | WS_TABSTOP, 209, 66, 36, 14},
    {"From:", NoId, StaticClass, Child | SS_LEFT, 10, 131, 23, 8},
    {"", ConversionDialog::SourceNameId, StaticClass, Child | SS_LEFT | WS_BORDER, 10, 141, 86, 12},
    {"To:", NoId, StaticClass, Child | SS_LEFT, 110, 131, 16, 8},
    {"", ConversionDialog::DestinationListId, ComboBoxClass, Child | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 109,
     141, 86, 68},
    {"", ConversionDialog::DescriptionId, EditClass, Child | WS_BORDER | WS_TABSTOP, 54, 8, 139, 12},
    {"Convert", IDOK, ButtonClass, Child | WS_TABSTOP | BS_PUSHBUTTON, 209, 120, 36, 14},
    {"Cancel", IDCANCEL, ButtonClass, Child | WS_TABSTOP | BS_PUSHBUTTON, 209, 141, 36, 14},
};

const FileChoice DestinationKitChoice{false, "Load a destination Drum Kit ", "Drum Kit file (*.kbr)", "*.kbr", "kbr",
                                      false};
const FileChoice ConversionLoadChoice{false, "Load a Conversion file", "D/Kit Conv.file (*.cnv)", "*.cnv", "cnv",
                                      false};
const FileChoice ConversionSaveChoice{true, "Save As File", "Drum Kit Conversion file (*.cnv)", "*.cnv", "cnv", true};

// Gives name, tab, key. The line is used as an index without a check, so it must lie within the
// kit's entries.
QString kitEntryText(const DrumKit& kit, int line)
{
    return latin1(fixedText(kit.entries[line].name, InstrumentNameSize)) +
           QString::asprintf("\t%d", kit.entries[line].key);
}

void showRefusal(const std::string& detail = {})
{
    showMessageBox({RefusedConversionText, WarningCaption, MessageIcon::Warning, platform::MessageButtons::Ok, detail});
}

}  // namespace

// Created on the first call and kept until the program ends, so a dialog can hold a reference to
// it.
KitConversion& theKitConversion()
{
    static KitConversion conversion;
    return conversion;
}

ConversionDialog::ConversionDialog(QWidget* owner, Document& document)
    : TableDialog(owner, ConvertControls, QStringLiteral("Drum Kit Conversion"), 254, 176),
      document_(document),
      conversion_(theKitConversion())
{
    rows_ = controlById<QListWidget>(this, RowListId);
    sourceName_ = controlById<QLabel>(this, SourceNameId);
    destinations_ = controlById<QComboBox>(this, DestinationListId);
    description_ = controlById<QLineEdit>(this, DescriptionId);
    description_->setMaxLength(DescriptionCharacters);
    // One stop for each of the four tabs in a row: source name, source key, destination name,
    // destination key.
    setListTabStops(rows_, {5, 70, 90, 150});

    // The object outlives the dialog, so the mark from an earlier opening is cleared here. Convert
    // then refuses until a kit or a conversion has been loaded in this one.
    conversion_.assigned = false;
    const Document& d = document_;
    for (int line = 0; line < LinesPerPattern; ++line)
        rows_->addItem("\t" + kitEntryText(d.tables.drumKit, line) + "\t<None>\t0");
    rows_->setCurrentRow(0);
    sourceName_->setText(latin1(instrumentName(d, 0)));
    setIdentityMap(conversion_);

    // Connected after the rows are filled, so the first selection does not call rowSelected(); the
    // source name was set by hand above.
    connect(rows_, &QListWidget::currentRowChanged, this, &ConversionDialog::rowSelected);
    // activated comes only from the user, and also when the item already shown is picked again.
    // The same destination can therefore be given to several rows in turn.
    connect(destinations_, &QComboBox::activated, this, &ConversionDialog::destinationChosen);
    // textEdited is not sent for setText(), so showConversion() can fill the field without writing
    // the description back.
    connect(description_, &QLineEdit::textEdited, this, [this](const QString& text) {
        setFixedText(conversion_.description, ConversionDescriptionSize,
                     text.toLatin1().left(DescriptionCharacters).toStdString());
    });
}

// Replaces the base class's handling: Convert does not close the dialog by itself, since convert()
// ends it only on success.
void ConversionDialog::command(int id)
{
    switch (id) {
        case NewId:
            newDestinationKit();
            break;
        case LoadId:
            loadConversion();
            break;
        case SaveAsId:
            saveConversion();
            break;
        case IDOK:
            convert();
            break;
        case IDCANCEL:
            done(0);
            break;
        default:
            break;
    }
}

// Rewrites an existing row or appends a missing one. showConversion() relies on the second case
// after clearing the list, and must then go through the rows in ascending order.
void ConversionDialog::setRow(int row, int destination)
{
    const Document& d = document_;
    const QString text =
        "\t" + kitEntryText(d.tables.drumKit, row) + "\t" + kitEntryText(conversion_.DestinationKit, destination);
    if (QListWidgetItem* item = rows_->item(row))
        item->setText(text);
    else
        rows_->addItem(text);
}

void ConversionDialog::showConversion(bool fromMap)
{
    // Clearing and refilling would otherwise send selection changes while the lists are half
    // built. With the signals blocked, the source name has to be set explicitly below.
    const QSignalBlocker rowsBlocker(rows_);
    const QSignalBlocker destinationsBlocker(destinations_);
    rows_->clear();
    destinations_->clear();
    for (int line = 0; line < LinesPerPattern; ++line) {
        setRow(line, fromMap ? conversion_.ConversionMap[line] : line);
        destinations_->addItem(latin1(fixedText(conversion_.DestinationKit.entries[line].name, InstrumentNameSize)));
    }
    rows_->setCurrentRow(0);
    sourceName_->setText(latin1(instrumentName(document_, 0)));
    destinations_->setCurrentIndex(0);
    description_->setText(latin1(fixedText(conversion_.description, ConversionDescriptionSize)));
}

// Only the source name follows the selection; the destination list keeps its last choice. Row -1,
// sent when nothing is selected, is ignored.
void ConversionDialog::rowSelected(int row)
{
    if (row >= 0 && row < LinesPerPattern) sourceName_->setText(latin1(instrumentName(document_, row)));
}

void ConversionDialog::destinationChosen(int destination)
{
    const int row = rows_->currentRow();
    // Both values index arrays of LinesPerPattern entries, and either can be -1 when nothing is
    // selected.
    if (row < 0 || row >= LinesPerPattern || destination < 0 || destination >= LinesPerPattern) return;
    setRow(row, destination);
    // With row 3 selected, choosing destination 7 stores ConversionMap[3] = 7 and leaves the other
    // entries alone.
    conversion_.ConversionMap[row] = uint16_t(destination);
}

void ConversionDialog::newDestinationKit()
{
    const auto path = chooseFile(this, DestinationKitChoice);
    // ShowWarning() returns true when there was something to report; the lists are then left as
    // they were.
    if (path && !ShowWarning(document_, loadDestinationKit(conversion_, *path))) showConversion(false);
}

void ConversionDialog::loadConversion()
{
    const auto path = chooseFile(this, ConversionLoadChoice);
    if (!path) return;
    WarningReport warning;
    // A refused file gets its own message with the reader's detail, other failures go through the
    // common warnings, and only a loaded file redraws the lists.
    switch (loadConversionFile(conversion_, *path, warning)) {
        case ConversionLoaded:
            showConversion(true);
            break;
        case ConversionRefused:
            showRefusal(warning.detail);
            break;
        default:
            ShowWarning(document_, warning);
            break;
    }
}

void ConversionDialog::saveConversion()
{
    if (const auto path = chooseFile(this, ConversionSaveChoice))
        ShowWarning(document_, saveConversionFile(conversion_, *path));
}

// Both failures leave the dialog open, so the user can load a kit or change the rows and try
// again. Result 1 is given only after the document has been converted.
void ConversionDialog::convert()
{
    Document& d = document_;
    if (!conversion_.assigned) {
        ShowWarning(d, WarningNoConversionKit);
        return;
    }
    if (!applyKitConversion(d, conversion_)) {
        showRefusal();
        return;
    }
    done(1);
}
