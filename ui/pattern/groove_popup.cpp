/*
 * Builds a popup from the table a derived class passes in and listens for document changes while
 * it lives: a groove change refreshes the fields, a replaced document closes it. The derived
 * constructor has to connect its fields and call showGroove itself, as the base leaves them
 * unfilled.
 */
#include "ui/pattern/groove_popup.h"

#include <QLabel>

#include "document/document.h"
#include "ui/widgets/window_layout.h"

QString lineInstrumentName(const Document& d, int line)
{
    const std::string_view name = instrumentName(d, line);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

GroovePopup::GroovePopup(QWidget* owner, Document& d, const QString& objectName, const GroovePopupTable& table,
                         const QString& title)
    : QFrame(owner, Qt::Popup), d_(d), listening_(d.listeners, [this](const DocumentChange& change) {
          // A new document may not have what the popup sets.
          if (change.has(DocumentReplaced))
              close();
          else if (change.has(GrooveChanged))
              showGroove();
      })
{
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Must come before createControls, since the tables name their number fields by this class.
    registerSpinBoxClass();
    platform::createControls(this, table.controls, {LayoutUnitX(), LayoutUnitY()});
    SetChildFonts(this);
    setFixedSize(table.width * LayoutUnitX(), table.height * LayoutUnitY());
    setSpinRanges(this, table.ranges);
    setControlTips(this, table.tips);
    if (auto* label = platform::controlById<QLabel>(this, table.titleId)) label->setText(title);
}

void GroovePopup::popUp(QPoint at)
{
    // Without an owner, `at` is taken as screen coordinates.
    move(parentWidget() ? parentWidget()->mapToGlobal(at) : at);
    show();
}
