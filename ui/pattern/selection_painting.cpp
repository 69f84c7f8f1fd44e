#include <QPainter>

#include "document/document.h"
#include "ui/pattern/pattern_window.h"
#include "ui/pattern/pattern_window_state.h"

// A dashed frame on the grid lines around the selected cells, light under dark, that shows on
// every cell colour and leaves the cells' own colours as they are.
void PatternWindow::paintSelection(QPainter& painter)
{
    // A selection made before the measure became shorter keeps only its steps that still exist.
    const QRect cells = selection_ & QRect(0, 0, pattern_window_state::patternLength(document()), LinesPerPattern);
    if (cells.isEmpty()) return;
    const QRectF frame = QRectF(cellsRect(cells)).adjusted(0, 0, -1, -1);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::HighlightedText), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(frame);
    QPen dashes(palette().color(QPalette::Highlight), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashes.setDashPattern({3, 2});
    painter.setPen(dashes);
    painter.drawRect(frame);
    painter.restore();
}
