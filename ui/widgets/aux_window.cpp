/*
 * Holds the common behaviour of the auxiliary MDI windows: a content widget with its controls, and
 * a frame that minimises where others would close. Clicks on push buttons go from the content's
 * controls to handleCommand, while activation goes from the frame to the content's refresh(). The
 * factory at the end joins the two, puts the frame into the client area and leaves it minimised.
 */
#include "ui/widgets/aux_window.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <string_view>

#include "ui/widgets/resource_icons.h"
#include "ui/widgets/window_layout.h"

namespace {
// The icon each auxiliary window class carries in its caption and when minimised.
struct ClassIcon {
    std::string_view className;
    const char* icon;
};
constexpr ClassIcon ClassIcons[] = {
    {"Inst", "TARVENOL2"},
    {"Song", "SONG"},
    {"PatList", "PATTERNLIST"},
    {"Librarian", "LIBRARIAN"},
};

// Compares the text of the class name, not the pointer; a name outside the table gives a null
// icon.
QIcon classIcon(std::string_view className)
{
    for (const ClassIcon& entry : ClassIcons)
        if (entry.className == className) return resourceIcon(entry.icon);
    return {};
}
}  // namespace

AuxWindowContent::AuxWindowContent(WindowContext context, QWidget* parent) : QWidget(parent), context_(context)
{
    // The button face of the palette in force, also after the desktop's palette changes.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

// The controls must exist before the font is set and the buttons are looked up by id. Entries
// whose control is not a QPushButton give null in the lookup and get no connection.
void AuxWindowContent::buildControls(std::span<const platform::ControlSpec> table)
{
    platform::createControls(this, table, {LayoutUnitX(), LayoutUnitY()});
    SetChildFonts(this);
    for (const platform::ControlSpec& entry : table)
        if (auto* button = platform::controlById<QPushButton>(this, entry.id)) {
            // The id is copied because the click comes long after the loop, when the table entry
            // may be gone.
            const int id = entry.id;
            connect(button, &QPushButton::clicked, this, [this, id] { handleCommand(id); });
        }
}

// Once setWidget has run, the parent is the frame, whose title is the visible one; before that the
// content's own title stands in.
QString AuxWindowContent::caption() const { return parentWidget() ? parentWidget()->windowTitle() : windowTitle(); }

void AuxWindowContent::setCaption(const QString& text)
{
    // Both titles are set, so caption() gives the same text with or without a parent.
    if (parentWidget()) parentWidget()->setWindowTitle(text);
    setWindowTitle(text);
}

AuxSubWindow::AuxSubWindow(AuxWindowContent* content, const QString& title) : content_(content)
{
    setWidget(content);
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // No maximise button; the size is fixed below, so the frame offers no resizing either.
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    if (QMenu* menu = systemMenu()) {
        for (QAction* action : menu->actions()) {
            // The mnemonic mark is removed before comparing, so "Ma&ximize" matches "Maximize".
            const QString text = action->text().remove('&');
            if (text == QLatin1String("Size") || text == QLatin1String("Maximize")) action->setVisible(false);
        }
    }
    connect(this, &QMdiSubWindow::windowStateChanged, this, &AuxSubWindow::stateChanged);
}

void AuxSubWindow::closeEvent(QCloseEvent* event)
{
    // The window lives for the whole run: closing only minimises it.
    event->ignore();
    // The ignored event keeps the frame and its content alive, so pointers to them stay valid
    // after the user closes the window.
    showMinimized();
}

void AuxSubWindow::stateChanged(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    // The restore waits for the event loop, so the state is not changed again inside its own
    // change signal. The state is tested once more then, as it may have moved on.
    if (newState & Qt::WindowMaximized)
        QTimer::singleShot(0, this, [this] {
            if (isMaximized()) showNormal();
        });
    // Only the step from inactive to active refreshes; other state changes of an active window do
    // not rebuild its lists.
    if ((newState & Qt::WindowActive) && !(oldState & Qt::WindowActive) && content_->refreshesOnActivation())
        content_->refresh();
}

AuxSubWindow* createAuxSubWindow(QMdiArea* client, const char* className, AuxWindowContent* content,
                                 const QString& title, int x, int y, int width, int height)
{
    auto* window = new AuxSubWindow(content, title);
    window->setObjectName(QString::fromLatin1(className));
    window->setWindowIcon(classIcon(className));
    // The area applies the flags it is given when it takes the window in, so the window's own are
    // passed on to keep the maximise button away.
    if (client) client->addSubWindow(window, window->windowFlags());
    // Place and size are set while the window is still normal, so that restoring it brings them
    // back.
    window->setGeometry(x, y, width, height);
    window->setFixedSize(width, height);
    window->showMinimized();
    return window;
}
