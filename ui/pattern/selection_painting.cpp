#include <QPainter>

#include "ui/pattern/pattern_window.h"

// A dashed frame on the grid lines around the selected cells, light under dark, that shows on
// every cell colour and leaves the cells' own colours as they are.
void PatternWindow::paintSelection(QPainter& painter)
{
    const QRectF frame = QRectF(cellsRect(selection_)).adjusted(0, 0, -1, -1);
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
