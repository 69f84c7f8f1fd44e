/*
 * Gives windows their common measures: layout units, control fonts, centring over an owner, and
 * one remembered rectangle for placing windows. That rectangle is shared state, so
 * recordClientRect() has to run before recordedClientRect() is of use.
 */
#include "ui/widgets/window_layout.h"

#include <QFontDatabase>
#include <QWidget>

#include "ui/engine/control_table.h"

namespace {
// All zeros until recordClientRect() is called.
ScreenRect clientRect;
}  // namespace

int LayoutUnitX() { return platform::layoutUnits().x; }
int LayoutUnitY() { return platform::layoutUnits().y; }

void recordClientRect(const ScreenRect& rect) { clientRect = rect; }
ScreenRect recordedClientRect() { return clientRect; }

void SetChildFonts(QWidget* window)
{
    if (!window) return;
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // Static texts with SS_NOPREFIX keep the font they have; all other child widgets, nested
        // ones included, get the system font.
        const bool plainStatic = QString::fromLatin1(platform::controlClassName(child).data())
                                         .compare(QLatin1String(platform::StaticClass), Qt::CaseInsensitive) == 0 &&
                                 (platform::controlStyle(child) & platform::SS_NOPREFIX);
        if (!plainStatic) {
            child->setFont(font);
            child->update();
        }
    }
}

void CenterDialog(QWidget* dialog)
{
    if (!dialog) return;
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!owner) return;
    const QRect ownerRect = owner->frameGeometry();
    const QSize size = dialog->frameGeometry().size();
    // An owner at left 100, 800 wide, and a dialog 300 wide give left 100 + 250 = 350.
    dialog->move(ownerRect.left() + (ownerRect.width() - size.width()) / 2,
                 ownerRect.top() + (ownerRect.height() - size.height()) / 2);
}
