/*
 * Turns an icon's resource name into the path of an SVG in the program's resources, and returns it
 * either as a QIcon or as a pixmap rendered at a given size.
 */
#include "ui/widgets/resource_icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

namespace {
QString iconPath(const char* name) { return QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)); }
}  // namespace

QIcon resourceIcon(const char* name)
{
    const QString path = iconPath(name);
    // Without this check a QIcon made from a missing path would not report itself as null.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QPixmap resourceIconPixmap(const char* name, int size, const QWidget* forWidget)
{
    QSvgRenderer renderer(iconPath(name));
    if (!renderer.isValid()) return {};
    const qreal ratio = forWidget ? forWidget->devicePixelRatioF() : 1.0;
    // Size 16 at ratio 1.5 gives 24 x 24 device pixels, still painted in 16 x 16 logical
    // coordinates.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}
