#include "ui/shell/workspace_fit.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>

namespace {
QRect visibleArea(const QMdiSubWindow* window) { return window->mdiArea()->viewport()->rect(); }

// A window can be shortened down to its title bar and a little of its content, never further.
constexpr int SmallestContent = 40;
}  // namespace

QRect titleBarOf(const QMdiSubWindow* window)
{
    const QRect frame = window->geometry();
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QRect(frame.topLeft(), QSize(frame.width(), std::min(frame.height(), title)));
}

bool titleBarVisible(const QMdiSubWindow* window)
{
    const QRect area = visibleArea(window);
    QRect bar = titleBarOf(window);
    // A window wider than the client shows the left part of its title bar, with its caption.
    bar.setWidth(std::min(bar.width(), area.width()));
    return area.contains(bar);
}

void keepTitleBarsInside(QMdiArea* client)
{
    for (QMdiSubWindow* window : client->subWindowList()) {
        if (window->isHidden() || window->isMaximized() || titleBarVisible(window)) continue;
        // The whole window inside when it fits; else its top-left corner at the client's.
        const QRect area = visibleArea(window);
        const QRect frame = window->geometry();
        window->move(std::clamp(frame.x(), 0, std::max(0, area.width() - frame.width())),
                     std::clamp(frame.y(), 0, std::max(0, area.height() - frame.height())));
    }
}

QRect freeWorkspace(const QMdiArea* client)
{
    const QRect area = client->viewport()->rect();
    int bottom = area.bottom() + 1;
    // The minimised windows of the bottom half: the rows they are lined up in.
    for (const QMdiSubWindow* window : client->subWindowList())
        if (window->isVisible() && window->isMinimized() && window->y() > area.height() / 2)
            bottom = std::min(bottom, window->y());
    return QRect(area.topLeft(), QPoint(area.right(), bottom - 1));
}

void fillFreeWorkspace(QMdiSubWindow* window)
{
    if (QMdiArea* client = window->mdiArea()) window->setGeometry(freeWorkspace(client));
}

std::vector<QMdiSubWindow*> windowsFillingFreeWorkspace(const QMdiArea* client)
{
    std::vector<QMdiSubWindow*> filling;
    const QRect free = freeWorkspace(client);
    for (QMdiSubWindow* window : client->subWindowList())
        if (window->isVisible() && !window->isMinimized() && !window->isMaximized() && window->geometry() == free)
            filling.push_back(window);
    return filling;
}

void keepClearOfMinimised(QMdiArea* client)
{
    const QRect free = freeWorkspace(client);
    for (QMdiSubWindow* window : client->subWindowList()) {
        if (window->isHidden() || window->isMinimized() || window->isMaximized()) continue;
        const QRect frame = window->geometry();
        const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        if (frame.bottom() <= free.bottom() || frame.top() + title + SmallestContent > free.bottom()) continue;
        window->resize(frame.width(), free.bottom() + 1 - frame.top());
    }
}
