/*
 * Shows the instruments of the document's drum kit and lets the user rename them, change their
 * keys, and load, save or convert the kit. Edits go from the fields to document functions for the
 * selected instrument. Changes come back through the document listener, which updates title, list
 * and fields. selectedInstrument_ links the list to the fields, so it has to be set before an edit
 * is committed. kitFromFile_ and lastShownName_ together tell whether the kit still bears the name
 * it was loaded under, which Set as Default depends on.
 */
#include "ui/windows/drumkit_window.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>

#include "document/document.h"
#include "document/warnings.h"
#include "drumkit/kit_file.h"
#include "platform/settings_store.h"
#include "ui/engine/name_text.h"
#include "ui/widgets/control_bar_field.h"
#include "ui/widgets/file_chooser.h"
#include "ui/windows/conversion_dialog.h"

namespace {

using namespace platform;

constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
constexpr int NoId = -1;

constexpr ControlSpec DrumKitControls[] = {
    {"", DrumKitWindow::NameFieldId, EditClass, Child | WS_GROUP | WS_TABSTOP, 14, 9, 52, 10, WS_EX_CLIENTEDGE},
    {"", DrumKitWindow::KeyFieldId, EditClass, Child | WS_TABSTOP | ES_NUMBER, 86, 9, 20, 10, WS_EX_CLIENTEDGE},
    {"", DrumKitWindow::KeyArrowsId, UpDownClass, Child, 100, 9, 10, 12},
    {"", DrumKitWindow::InstrumentListId, ListBoxClass,
     Child | LBS_NOTIFY | LBS_USETABSTOPS | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 14, 38, 110, 68, WS_EX_CLIENTEDGE},
    {"Instruments", NoId, StaticClass, Child | SS_LEFT, 14, 28, 56, 8},
    {"Keys", NoId, StaticClass, Child | SS_LEFT, 85, 28, 25, 8},
    {"Load", DrumKitWindow::LoadId, ButtonClass, Child | WS_TABSTOP, 133, 38, 50, 12},
    {"Save as...", DrumKitWindow::SaveAsId, ButtonClass, Child | WS_TABSTOP, 133, 53, 50, 12},
    {"Set as Default", DrumKitWindow::SetAsDefaultId, ButtonClass, Child | WS_TABSTOP, 133, 68, 50, 12},
    {"Convert D/K", DrumKitWindow::ConvertId, ButtonClass, Child | WS_TABSTOP, 133, 83, 50, 12},
};

constexpr int WindowWidthUnits = 190;
constexpr int WindowHeightUnits = 140;
constexpr int NameCharacters = InstrumentNameSize - 1;

const FileChoice KitFileChoice{false, "Load an instrument file", "Drum Kit file (*.kbr)", "*.kbr", "kbr", false};
const FileChoice KitSaveChoice{true, "Save As File", "Drum Kit file (*.kbr)", "*.kbr", "kbr", true};

QString kitName(const Document& d) { return latin1(fixedText(d.values.KitName, KitNameSize)); }

// The two tabs match the two stops set in the constructor: name at the first, key at the second.
QString recordLine(const Document& d, int line)
{
    return "\t" + latin1(instrumentName(d, line)) + QString::asprintf("\t%d", kitKey(d, line));
}

}  // namespace

DrumKitWindow::DrumKitWindow(WindowContext context, QWidget* parent) : AuxWindowContent(context, parent)
{
    buildControls(DrumKitControls);
    // Held by the window, so that listening lasts no longer than the window that the callback
    // points to.
    listening_ = std::make_unique<ScopedListener>(document().listeners,
                                                  [this](const DocumentChange& change) { documentChanged(change); });
    nameField_ = controlById<QLineEdit>(this, NameFieldId);
    nameField_->setMaxLength(KitNameSize);
    keyField_ = controlById<QLineEdit>(this, KeyFieldId);
    // The key field and the arrows get the same range, 0 to MaxKitKey.
    new FieldProcedure(keyField_, 0, MaxKitKey, [this](int key) { keyCommitted(key); });
    controlById<UpDownControl>(this, KeyArrowsId)->setRange(0, MaxKitKey);
    list_ = controlById<QListWidget>(this, InstrumentListId);
    setListTabStops(list_, {5, 70});
    // Row -1 means no selection. It is ignored, since selectInstrument() would clamp it to
    // instrument 0.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) selectInstrument(row);
    });
    // Enter and Tab end the name edit as leaving the field does.
    nameField_->installEventFilter(this);
    // Starts from the present name, so the first title update does not take it for a change.
    lastShownName_ = fixedText(document().values.KitName, KitNameSize);
    showKit();
}

DrumKitWindow::~DrumKitWindow() = default;

// Commits the name when the field loses focus, and makes Enter and Tab move on to the next
// control. Other keys reach the field as usual.
bool DrumKitWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == nameField_) {
        if (event->type() == QEvent::FocusOut) nameCommitted();
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
                // Moving the focus causes the FocusOut handled above, which commits the name;
                // committing here as well would do it twice. Without focus no such event would
                // come, so the name is committed directly.
                if (nameField_->hasFocus())
                    focusNextChild();
                else
                    nameCommitted();
                // The key is used up here, so Tab does not move the focus a second time.
                return true;
            }
        }
    }
    return AuxWindowContent::eventFilter(watched, event);
}

void DrumKitWindow::setTitleFromKitName()
{
    const Document& d = document();
    const std::string name(fixedText(d.values.KitName, KitNameSize));
    // A different name means the kit is no longer known to be the one in kitFilePath_, so Set as
    // Default is refused until a kit is loaded again.
    if (name != lastShownName_) kitFromFile_ = false;
    lastShownName_ = name;
    // Keeping just the first 8 characters drops the old name: "Drum Kit - A" becomes "Drum Kit"
    // before the new one is added.
    setCaption(caption().left(8) + QStringLiteral(" - ") + platform::nameText(name));
}

void DrumKitWindow::refresh()
{
    setTitleFromKitName();
    showKit();
}

void DrumKitWindow::showKit()
{
    const Document& d = document();
    // clear() and setCurrentRow() would otherwise each report a row change; selectInstrument(0) is
    // called once below instead.
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (int line = 0; line < LinesPerPattern; ++line) list_->addItem(recordLine(d, line));
    list_->setCurrentRow(0);
    selectInstrument(0);
    nameField_->selectAll();
}

// Reads name and key afresh from the document. The clamp keeps selectedInstrument_ a valid line
// for the commits and for documentChanged(), which use it unchecked.
void DrumKitWindow::selectInstrument(int line)
{
    const Document& d = document();
    selectedInstrument_ = std::clamp(line, 0, LinesPerPattern - 1);
    nameField_->setText(latin1(instrumentName(d, selectedInstrument_)));
    keyField_->setText(QString::number(kitKey(d, selectedInstrument_)));
}

void DrumKitWindow::documentChanged(const DocumentChange& change)
{
    // A replaced document needs everything redrawn, which also returns the selection to instrument
    // 0, so the finer flags need not be looked at.
    if (change.has(DocumentReplaced)) {
        refresh();
        return;
    }
    if (change.has(KitNameChanged)) setTitleFromKitName();
    if (change.has(KitChanged)) {
        const Document& d = document();
        // Rewriting the items in place, rather than calling showKit(), keeps the selected row and
        // the scroll position.
        for (int line = 0; line < LinesPerPattern; ++line)
            if (QListWidgetItem* item = list_->item(line)) item->setText(recordLine(d, line));
        // A field that has the focus is left alone, so a change arriving meanwhile does not
        // overwrite what the user is typing.
        if (!nameField_->hasFocus()) nameField_->setText(latin1(instrumentName(d, selectedInstrument_)));
        if (!keyField_->hasFocus()) keyField_->setText(QString::number(kitKey(d, selectedInstrument_)));
    }
}

// Takes the field's text as Latin-1, cut to one character less than InstrumentNameSize, and
// renames the instrument selected at that moment.
void DrumKitWindow::nameCommitted()
{
    const QByteArray text = nameField_->text().toLatin1().left(NameCharacters);
    renameInstrument(context_.document, selectedInstrument_, text.toStdString());
}

void DrumKitWindow::keyCommitted(int key) { setInstrumentKey(context_.document, selectedInstrument_, uint16_t(key)); }

void DrumKitWindow::handleCommand(int commandId)
{
    switch (commandId) {
        case LoadId:
            loadKit();
            break;
        case SaveAsId:
            saveKitAs();
            break;
        case SetAsDefaultId:
            setAsDefault();
            break;
        case ConvertId:
            convertKit();
            break;
        case CMD_REFRESH_LIST:
            refresh();
            break;
        default:
            break;
    }
}

void DrumKitWindow::loadKit()
{
    const auto path = chooseFile(this, KitFileChoice);
    if (!path) return;
    kitFilePath_ = *path;
    if (ShowWarning(context_.document, LoadKitFile(context_.document, *path))) return;
    // The order matters: refresh() calls setTitleFromKitName(), which clears kitFromFile_ when the
    // loaded name differs from the last one shown. Setting the flag first would lose it.
    refresh();
    kitFromFile_ = true;
}

void DrumKitWindow::saveKitAs()
{
    const auto path = chooseFile(this, KitSaveChoice);
    // After a save without a warning the title is read from KitName again; if the name has
    // changed, this also clears kitFromFile_.
    if (path && !ShowWarning(context_.document, SaveKitFile(context_.document, *path))) setTitleFromKitName();
}

// Stores only the file's path and the kit's name, not its instruments. That is why a kit that did
// not come from a file is refused.
void DrumKitWindow::setAsDefault()
{
    Document& d = context_.document;
    if (!kitFromFile_) {
        ShowWarning(d, WarningNoKitFile);
        return;
    }
    const std::string_view name = fixedText(d.values.KitName, KitNameSize);
    const SettingValue values[] = {{"Default", kitFilePath_}, {"Name", name}};
    writeSettings(DrumKitKey, values);
}

void DrumKitWindow::convertKit()
{
    ConversionDialog dialog(this, context_.document);
    dialog.exec();
    // Done whatever the dialog returned; it puts the selection back on instrument 0.
    refresh();
}

QMdiSubWindow* createDrumKitWindow(QMdiArea* client, const WindowContext& context)
{
    const ScreenRect rect = recordedClientRect();
    const int width = WindowWidthUnits * LayoutUnitX();
    const int height = WindowHeightUnits * LayoutUnitY();
    // Placed near the client's right edge, a quarter of the way down. With right 1280, bottom 800
    // and a width of 380, the corner is at (895, 200).
    return createAuxSubWindow(client, "Inst", new DrumKitWindow(context), "Drum Kit - " + kitName(context.document),
                              rect.right - width - 5, rect.bottom / 4, width, height);
}
