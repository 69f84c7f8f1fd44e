/*
 * Keeps the four auxiliary windows of the main area and lets the rest of the shell reach them by
 * kind. Factories are registered first; createAuxWindows then builds each window from its factory,
 * or puts a minimised placeholder in its place. Factories, windows and icons sit in tables indexed
 * by the AuxWindow value. Commands and activation look the window up there and do nothing when it
 * is gone.
 */
#include "shell/aux_windows.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <array>

#include "document/document.h"
#include "platform/name_text.h"
#include "shell/shell_context.h"
#include "widgets/resource_icons.h"

namespace {
constexpr int AuxWindowCount = 4;

std::array<AuxWindowFactory, AuxWindowCount>& factories()
{
    // Built on first use, so a factory can be registered even while other files' globals are still
    // being set up.
    static std::array<AuxWindowFactory, AuxWindowCount> table;
    return table;
}
// A QPointer becomes null when its window is destroyed, so a lookup never gives a dangling
// pointer.
std::array<QPointer<QMdiSubWindow>, AuxWindowCount> windows;

QString placeholderCaption(AuxWindow which)
{
    switch (which) {
    case AuxWindow::DrumKit: {
        // The kit name is read once, when the placeholder is made; later changes do not reach the
        // caption.
        const std::string_view kit = fixedText(theDocument().state.KitName, KitNameSize);
        return QStringLiteral("Drum Kit - ") + platform::nameText(kit);
    }
    case AuxWindow::Song: return QStringLiteral("Song");
    case AuxWindow::PatternList: return QStringLiteral("Pattern List");
    case AuxWindow::Librarian: return QStringLiteral("Librarian: <no file>");
    }
    return {};
}

// An empty window that lives like the real one: closing only minimises it.
class PlaceholderWindow : public QMdiSubWindow {
public:
    using QMdiSubWindow::QMdiSubWindow;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Ignoring the event keeps the window alive, so the table entry stays valid.
        event->ignore();
        showMinimized();
    }
};

// In the order of the AuxWindow values, which index it.
constexpr const char* AuxIcons[] = {"TARVENOL2", "SONG", "PATTERNLIST", "LIBRARIAN"};

QMdiSubWindow* createPlaceholder(QMdiArea* client, AuxWindow which)
{
    auto* window = new PlaceholderWindow;
    window->setWindowIcon(resourceIcon(AuxIcons[size_t(which)]));
    // A plain QWidget is no CommandTarget, so commands sent to a placeholder are dropped.
    window->setWidget(new QWidget);
    window->setWindowTitle(placeholderCaption(which));
    client->addSubWindow(window);
    // Sized before it is minimised, so that this is the size it has when restored.
    window->resize(190 * LayoutUnitX(), 130 * LayoutUnitY());
    window->showMinimized();
    return window;
}
}  // namespace

void registerAuxWindowFactory(AuxWindow which, AuxWindowFactory factory)
{
    factories()[size_t(which)] = std::move(factory);
}

void createAuxWindows(QMdiArea* client)
{
    for (AuxWindow which : {AuxWindow::DrumKit, AuxWindow::Song, AuxWindow::PatternList, AuxWindow::Librarian}) {
        const AuxWindowFactory& factory = factories()[size_t(which)];
        // An unregistered factory and one that gives null both end in a placeholder. Factories
        // registered after this call have no effect on the windows made here.
        QMdiSubWindow* window = factory ? factory(client) : nullptr;
        windows[size_t(which)] = window ? window : createPlaceholder(client, which);
    }
}

QMdiSubWindow* auxWindow(AuxWindow which) { return windows[size_t(which)]; }

void sendAuxCommand(AuxWindow which, int commandId)
{
    QMdiSubWindow* window = auxWindow(which);
    // The window's inner widget handles commands, not the frame around it.
    if (auto* target = window ? dynamic_cast<CommandTarget*>(window->widget()) : nullptr)
        target->handleCommand(commandId);
}

void bringAuxWindowForward(AuxWindow which)
{
    QMdiSubWindow* window = auxWindow(which);
    if (!window)
        return;
    // Only a minimised window is restored, so a maximised one keeps its state.
    if (window->isMinimized())
        window->showNormal();
    if (QMdiArea* client = window->mdiArea())
        client->setActiveSubWindow(window);
}
