#include "ui/shell/workspace_fit.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>

namespace {
QRect visibleArea(const QMdiSubWindow* window) { return window->mdiArea()->viewport()->rect(); }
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
