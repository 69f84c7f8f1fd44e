/*
 * Builds the frame's menus from the command table: one popup per title, filled with the rows that
 * name it, in table order. Every action carries its command id as data and hands it to
 * DispatchCommand when triggered, so the menus hold no behaviour of their own. buildMenu makes the
 * popups of one menu kind, and showMenu puts a built set on the bar. The Window popup also lists
 * the open MDI windows, renewed each time it is about to show.
 */
#include "shell/command_table.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include "shell/shell_context.h"

namespace {

struct PopupTitle {
    Popup popup;
    const char* text;
};
constexpr PopupTitle PopupTitles[] = {
    {Popup::File, "&File"}, {Popup::Edit, "&Edit "}, {Popup::Settings, "&Settings"},
    {Popup::Window, "&Window"}, {Popup::Help, "&Help"},
};
constexpr const char* PattMenuExportTitle = "Save &Midifile";
constexpr const char* RvMenuExportTitle = "Save &MidiFile";

constexpr const char* MdiChildProperty = "mdiChildIndex";

QAction* addCommand(QMenu* menu, const MenuCommand& command)
{
    // Id 0 marks a separator row, which gets neither data nor a connection.
    if (command.id == 0)
        return menu->addSeparator();
    QAction* action = menu->addAction(QString::fromLatin1(command.text));
    action->setData(command.id);
    const int id = command.id;
    QObject::connect(action, &QAction::triggered, action, [id] { DispatchCommand(id); });
    return action;
}

// The open MDI windows after the fixed items, ids from 4100 as the MDI client numbers them.
void refreshWindowList(QMenu* menu)
{
    for (QAction* action : menu->actions())
        if (action->property(MdiChildProperty).isValid()) {
            // actions() returned its list by value, so removing entries does not disturb the loop.
            menu->removeAction(action);
            action->deleteLater();
        }
    QMdiArea* client = theMdiClient();
    if (!client)
        return;
    const auto windows = client->subWindowList(QMdiArea::CreationOrder);
    // The separator is marked too: -1 is still a valid property value, so the next refresh removes
    // it with the window items.
    if (!windows.isEmpty())
        menu->addSeparator()->setProperty(MdiChildProperty, -1);
    for (int index = 0; index < windows.size(); ++index) {
        // The third window created has index 2, the text "&3 ..." and id 4102.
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

// The first row with the id decides; an id the table does not have gets Guard::None.
Guard commandGuard(int commandId)
{
    for (const MenuCommand& command : MenuCommands)
        if (command.id == commandId)
            return command.guard;
    return Guard::None;
}

BuiltMenu buildMenu(MenuKind kind, QWidget* owner)
{
    BuiltMenu built;
    for (const PopupTitle& title : PopupTitles) {
        if (kind == MenuKind::RvMenu && title.popup == Popup::Edit)
            continue;
        auto* popup = new QMenu(QString::fromLatin1(title.text), owner);
        QMenu* exportMenu = nullptr;
        for (const MenuCommand& command : MenuCommands) {
            if (command.popup == Popup::MidiFile && title.popup == Popup::File) {
                // Made at the first MidiFile row, so the submenu stands at that row's place among
                // the File items.
                if (!exportMenu)
                    exportMenu = popup->addMenu(
                        QString::fromLatin1(kind == MenuKind::PattMenu ? PattMenuExportTitle : RvMenuExportTitle));
                addCommand(exportMenu, command);
            } else if (command.popup == title.popup) {
                addCommand(popup, command);
            }
        }
        if (title.popup == Popup::Window) {
            built.windowPopup = popup;
            QObject::connect(popup, &QMenu::aboutToShow, popup, [popup] { refreshWindowList(popup); });
        }
        built.popups[size_t(built.popupCount++)] = popup;
    }
    return built;
}

void showMenu(QMenuBar* bar, const BuiltMenu& menu)
{
    // Clearing the bar deletes no popup, as they belong to the owner, so a set can be shown again
    // later.
    bar->clear();
    for (int index = 0; index < menu.popupCount; ++index)
        bar->addMenu(menu.popups[size_t(index)]);
}
