/*
 * Builds the frame's menus and keys from the command table. buildMenu makes one popup for each
 * title, fills it in table order and connects aboutToShow for the parts that change while the
 * program runs: recent files, the undo and redo texts, and the list of open windows. Chosen items
 * pass their id to DispatchCommand. The undo, redo and help keys are taken by the actions of
 * addFrameShortcuts, while their menu items merely show them; showMenu puts a built menu into the
 * bar.
 */
#include "ui/shell/command_table.h"

#include <QAction>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include "document/document_edit.h"
#include "ui/pattern/selection_input.h"
#include "ui/shell/recent_files.h"
#include "ui/shell/shell_context.h"

namespace {

struct PopupTitle {
    Popup popup;
    const char* text;
};
// The order here is the order in the menu bar. Popup::MidiFile has no title because its commands
// go into a submenu of File. BuiltMenu has room for five popups, so another row needs a larger
// array there.
constexpr PopupTitle PopupTitles[] = {
    {Popup::File, "&File"},     {Popup::Edit, "&Edit "}, {Popup::Settings, "&Settings"},
    {Popup::Window, "&Window"}, {Popup::Help, "&Help"},
};
constexpr const char* PattMenuExportTitle = "Save &Midifile";
constexpr const char* RvMenuExportTitle = "Save &MidiFile";

// Marks the items refreshWindowList added, so that the next refresh removes these and leaves the
// fixed ones. Only the presence of the property counts; the bar carries -1, the windows their
// index.
constexpr const char* MdiChildProperty = "mdiChildIndex";
constexpr const char* RecentFilesTitle = "Recent &Files";

// The file commands ask Qt for the desktop's own bindings, which can be several keys or none; the
// others have the same keys on every desktop.
QList<QKeySequence> keysOf(Shortcut shortcut)
{
    switch (shortcut) {
        case Shortcut::None:
            return {};
        case Shortcut::New:
            return QKeySequence::keyBindings(QKeySequence::New);
        case Shortcut::Open:
            return QKeySequence::keyBindings(QKeySequence::Open);
        case Shortcut::Save:
            return QKeySequence::keyBindings(QKeySequence::Save);
        case Shortcut::SaveAs:
            return QKeySequence::keyBindings(QKeySequence::SaveAs);
        case Shortcut::Quit:
            return QKeySequence::keyBindings(QKeySequence::Quit);
        case Shortcut::Undo:
            return {QKeySequence(Qt::CTRL | Qt::Key_Z)};
        case Shortcut::Redo:
            return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
        case Shortcut::Help:
            return {QKeySequence(Qt::Key_F1)};
        case Shortcut::CutCells:
            return selectionKeys(SelectionCommand::Cut);
        case Shortcut::CopyCells:
            return selectionKeys(SelectionCommand::Copy);
        case Shortcut::PasteCells:
            return selectionKeys(SelectionCommand::Paste);
        case Shortcut::DeleteCells:
            return selectionKeys(SelectionCommand::Delete);
        case Shortcut::ShiftCellsLeft:
            return selectionKeys(SelectionCommand::ShiftLeft);
        case Shortcut::ShiftCellsRight:
            return selectionKeys(SelectionCommand::ShiftRight);
        case Shortcut::CellVelocity:
            return selectionKeys(SelectionCommand::Velocity);
        case Shortcut::Groove:
            return {QKeySequence(Qt::CTRL | Qt::Key_G)};
    }
    return {};
}

// The undo and help keys act in every window of the frame, through actions of the frame itself.
bool actsInEveryWindow(Shortcut shortcut)
{
    return shortcut == Shortcut::Undo || shortcut == Shortcut::Redo || shortcut == Shortcut::Help;
}

// Qt treats one key on two active actions as ambiguous and triggers neither. The narrow context
// keeps the menu's action from competing with the frame's action for the same key.
void setShortcut(QAction* action, Shortcut shortcut)
{
    action->setShortcuts(keysOf(shortcut));
    // Shown in the menu; the frame's own actions take the keys in every window.
    if (actsInEveryWindow(shortcut)) action->setShortcutContext(Qt::WidgetShortcut);
}

// "Recent &Files" before the bar above "E&xit", filled afresh each time the File popup opens.
void addRecentFilesMenu(QMenu* file)
{
    // Ends as the last bar in the popup. Without a bar it stays null, and insertMenu then appends
    // the submenu at the end.
    QAction* lastBar = nullptr;
    for (QAction* action : file->actions())
        if (action->isSeparator()) lastBar = action;
    auto* recent = new QMenu(QString::fromLatin1(RecentFilesTitle), file);
    file->insertMenu(lastBar, recent);
    fillRecentFilesMenu(recent);
    QObject::connect(file, &QMenu::aboutToShow, recent, [recent] { fillRecentFilesMenu(recent); });
}

// Returns the new action. A row with id 0 becomes a bar and gets no name, data or connection.
QAction* addCommand(QMenu* menu, const Command& command)
{
    if (command.id == 0) return menu->addSeparator();
    QAction* action = menu->addAction(QString::fromLatin1(command.text));
    action->setObjectName(QString::fromLatin1(command.name));
    action->setData(command.id);
    setShortcut(action, command.shortcut);
    if (command.statusTip) action->setStatusTip(QString::fromUtf8(command.statusTip));
    // The lambda holds a copy of the id and so does not depend on the table row. The action is the
    // receiver as well, so the connection ends with it.
    const int id = command.id;
    QObject::connect(action, &QAction::triggered, action, [id] { DispatchCommand(id); });
    return action;
}

// The open MDI windows after the fixed items, ids from 4100 as the MDI client numbers them.
void refreshWindowList(QMenu* menu)
{
    // actions() returns a list of its own, so removing items from the menu does not disturb the
    // loop.
    for (QAction* action : menu->actions())
        if (action->property(MdiChildProperty).isValid()) {
            menu->removeAction(action);
            // removeAction only detaches the item. It is deleted later, from the event loop, in
            // case one of its signals is still being handled.
            action->deleteLater();
        }
    QMdiArea* client = theMdiClient();
    if (!client) return;
    // Creation order keeps the numbers steady when another window is activated; a stacking order
    // would renumber the items each time.
    const auto windows = client->subWindowList(QMdiArea::CreationOrder);
    if (!windows.isEmpty()) menu->addSeparator()->setProperty(MdiChildProperty, -1);
    for (int index = 0; index < windows.size(); ++index) {
        // The third window has index 2, so it gets id 4102 and the text "&3 " with its title.
        const int id = CMD_FIRST_MDI_CHILD + index;
        QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(index + 1).arg(windows[index]->windowTitle()));
        action->setProperty(MdiChildProperty, index);
        action->setData(id);
        action->setCheckable(true);
        action->setChecked(windows[index] == client->activeSubWindow());
        QObject::connect(action, &QAction::triggered, action, [id] { DispatchCommand(id); });
    }
}

// The popup's commands in table order; the File popup's export commands in their submenu.
void addCommandsOf(QMenu* popup, Popup which, MenuKind kind)
{
    QMenu* exportMenu = nullptr;
    for (const Command& command : commandTable()) {
        // The submenu is made at the first export row, so it stands in the File popup where that
        // row stands in the table. In the pass for any other popup these rows match nothing and
        // are left out.
        if (command.popup == Popup::MidiFile && which == Popup::File) {
            if (!exportMenu)
                exportMenu = popup->addMenu(
                    QString::fromLatin1(kind == MenuKind::PattMenu ? PattMenuExportTitle : RvMenuExportTitle));
            addCommand(exportMenu, command);
        } else if (command.popup == which) {
            addCommand(popup, command);
        }
    }
}

// "&Undo" or "&Redo", then the name of the edit it takes back or does again.
QString historyText(const char* base, const char* editName)
{
    const QString text = QString::fromLatin1(base);
    // A null name leaves the bare menu text.
    return editName ? text + QLatin1Char(' ') + QString::fromLatin1(editName) : text;
}

// "&Undo" and "&Redo" enabled as the history allows and naming their edits, each time the Edit
// popup opens.
void followHistory(QMenu* edit)
{
    QObject::connect(edit, &QMenu::aboutToShow, edit, [edit] {
        // Fetched on each opening, so the items follow the document of that moment.
        const Document& d = theDocument();
        for (QAction* action : edit->actions()) {
            // Bars carry no data; toInt then gives 0, which is neither the undo nor the redo id.
            const Command* command = findCommand(action->data().toInt());
            if (!command) continue;
            if (command->id == CMD_UNDO) {
                action->setEnabled(canUndo(d));
                // Built from the table's text and not from the item's present one, so that names
                // of earlier edits do not pile up.
                action->setText(historyText(command->text, undoName(d)));
            } else if (command->id == CMD_REDO) {
                action->setEnabled(canRedo(d));
                action->setText(historyText(command->text, redoName(d)));
            }
        }
    });
}

}  // namespace

// PattMenu gets five popups, RvMenu four, as Edit is left out; popupCount tells how many entries
// of the array are set.
BuiltMenu buildMenu(MenuKind kind, QWidget* owner)
{
    BuiltMenu built;
    for (const PopupTitle& title : PopupTitles) {
        if (kind == MenuKind::RvMenu && title.popup == Popup::Edit) continue;
        // The owner is the parent, so the popups live as long as it does, whether or not a menu
        // bar is showing them.
        auto* popup = new QMenu(QString::fromLatin1(title.text), owner);
        addCommandsOf(popup, title.popup, kind);
        if (title.popup == Popup::File) addRecentFilesMenu(popup);
        if (title.popup == Popup::Edit) followHistory(popup);
        if (title.popup == Popup::Window) {
            built.windowPopup = popup;
            QObject::connect(popup, &QMenu::aboutToShow, popup, [popup] { refreshWindowList(popup); });
        }
        built.popups[size_t(built.popupCount++)] = popup;
    }
    return built;
}

// To be called once for a frame: a second set of actions with the same keys would make those keys
// ambiguous.
void addFrameShortcuts(QWidget* frame)
{
    for (const Command& command : commandTable()) {
        if (!actsInEveryWindow(command.shortcut)) continue;
        auto* action = new QAction(frame);
        action->setShortcuts(keysOf(command.shortcut));
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = command.id;
        QObject::connect(action, &QAction::triggered, action, [id] { DispatchCommand(id); });
        frame->addAction(action);
    }
}

void showMenu(QMenuBar* bar, const BuiltMenu& menu)
{
    // Takes the popups off the bar without deleting them, so a menu shown before can be shown
    // again.
    bar->clear();
    for (int index = 0; index < menu.popupCount; ++index) bar->addMenu(menu.popups[size_t(index)]);
}
