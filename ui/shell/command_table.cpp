#include "ui/shell/command_table.h"

#include <QAction>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include "document/document_edit.h"
#include "ui/shell/recent_files.h"
#include "ui/shell/shell_context.h"

namespace {

struct PopupTitle {
    Popup popup;
    const char* text;
};
constexpr PopupTitle PopupTitles[] = {
    {Popup::File, "&File"},     {Popup::Edit, "&Edit "}, {Popup::Settings, "&Settings"},
    {Popup::Window, "&Window"}, {Popup::Help, "&Help"},
};
constexpr const char* PattMenuExportTitle = "Save &Midifile";
constexpr const char* RvMenuExportTitle = "Save &MidiFile";

constexpr const char* MdiChildProperty = "mdiChildIndex";
constexpr const char* RecentFilesTitle = "Recent &Files";

// The desktop's standard keys for the file commands, shown beside them in the menus.
struct CommandShortcut {
    int id;
    QKeySequence::StandardKey key;
};
constexpr CommandShortcut CommandShortcuts[] = {
    {CMD_FILE_NEW, QKeySequence::New},        {CMD_FILE_OPEN, QKeySequence::Open}, {CMD_FILE_SAVE, QKeySequence::Save},
    {CMD_FILE_SAVE_AS, QKeySequence::SaveAs}, {CMD_EXIT, QKeySequence::Quit},
};

QList<QKeySequence> undoKeys(int id)
{
    if (id == CMD_UNDO) return {QKeySequence(Qt::CTRL | Qt::Key_Z)};
    if (id == CMD_REDO) return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
    return {};
}

void setStandardShortcut(QAction* action, int id)
{
    for (const CommandShortcut& shortcut : CommandShortcuts)
        if (shortcut.id == id) action->setShortcuts(shortcut.key);
    if (const QList<QKeySequence> keys = undoKeys(id); !keys.isEmpty()) {
        // Shown in the menu; the frame's own actions take the keys in every window.
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
    }
}

// "Recent &Files" before the bar above "E&xit", filled afresh each time the File popup opens.
void addRecentFilesMenu(QMenu* file)
{
    QAction* lastBar = nullptr;
    for (QAction* action : file->actions())
        if (action->isSeparator()) lastBar = action;
    auto* recent = new QMenu(QString::fromLatin1(RecentFilesTitle), file);
    file->insertMenu(lastBar, recent);
    fillRecentFilesMenu(recent);
    QObject::connect(file, &QMenu::aboutToShow, recent, [recent] { fillRecentFilesMenu(recent); });
}

QAction* addCommand(QMenu* menu, const MenuCommand& command)
{
    if (command.id == 0) return menu->addSeparator();
    QAction* action = menu->addAction(QString::fromLatin1(command.text));
    action->setData(command.id);
    setStandardShortcut(action, command.id);
    const int id = command.id;
    QObject::connect(action, &QAction::triggered, action, [id] { DispatchCommand(id); });
    return action;
}

// The open MDI windows after the fixed items, ids from 4100 as the MDI client numbers them.
void refreshWindowList(QMenu* menu)
{
    for (QAction* action : menu->actions())
        if (action->property(MdiChildProperty).isValid()) {
            menu->removeAction(action);
            action->deleteLater();
        }
    QMdiArea* client = theMdiClient();
    if (!client) return;
    const auto windows = client->subWindowList(QMdiArea::CreationOrder);
    if (!windows.isEmpty()) menu->addSeparator()->setProperty(MdiChildProperty, -1);
    for (int index = 0; index < windows.size(); ++index) {
        const int id = CMD_FIRST_MDI_CHILD + index;
        QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(index + 1).arg(windows[index]->windowTitle()));
        action->setProperty(MdiChildProperty, index);
        action->setData(id);
        action->setCheckable(true);
        action->setChecked(windows[index] == client->activeSubWindow());
        QObject::connect(action, &QAction::triggered, action, [id] { DispatchCommand(id); });
    }
}

}  // namespace

Guard commandGuard(int commandId)
{
    if (isRecentFileCommand(commandId)) return Guard::NotWhilePlaying;  // as "&Open"
    for (const MenuCommand& command : MenuCommands)
        if (command.id == commandId) return command.guard;
    return Guard::None;
}

BuiltMenu buildMenu(MenuKind kind, QWidget* owner)
{
    BuiltMenu built;
    for (const PopupTitle& title : PopupTitles) {
        if (kind == MenuKind::RvMenu && title.popup == Popup::Edit) continue;
        auto* popup = new QMenu(QString::fromLatin1(title.text), owner);
        QMenu* exportMenu = nullptr;
        for (const MenuCommand& command : MenuCommands) {
            if (command.popup == Popup::MidiFile && title.popup == Popup::File) {
                if (!exportMenu)
                    exportMenu = popup->addMenu(
                        QString::fromLatin1(kind == MenuKind::PattMenu ? PattMenuExportTitle : RvMenuExportTitle));
                addCommand(exportMenu, command);
            } else if (command.popup == title.popup) {
                addCommand(popup, command);
            }
        }
        if (title.popup == Popup::File) addRecentFilesMenu(popup);
        if (title.popup == Popup::Edit)
            QObject::connect(popup, &QMenu::aboutToShow, popup, [popup] {
                for (QAction* action : popup->actions()) {
                    if (action->data() == CMD_UNDO) action->setEnabled(canUndo(theDocument()));
                    if (action->data() == CMD_REDO) action->setEnabled(canRedo(theDocument()));
                }
            });
        if (title.popup == Popup::Window) {
            built.windowPopup = popup;
            QObject::connect(popup, &QMenu::aboutToShow, popup, [popup] { refreshWindowList(popup); });
        }
        built.popups[size_t(built.popupCount++)] = popup;
    }
    return built;
}

void addUndoShortcuts(QWidget* frame)
{
    for (int id : {CMD_UNDO, CMD_REDO}) {
        auto* action = new QAction(frame);
        action->setShortcuts(undoKeys(id));
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, action, [id] { DispatchCommand(id); });
        frame->addAction(action);
    }
}

void showMenu(QMenuBar* bar, const BuiltMenu& menu)
{
    bar->clear();
    for (int index = 0; index < menu.popupCount; ++index) bar->addMenu(menu.popups[size_t(index)]);
}
