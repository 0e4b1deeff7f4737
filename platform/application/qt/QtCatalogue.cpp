#include "platform/application/qt/QtCatalogue.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "platform/application/windows/NamedColours.h"

namespace klplatform
{

QPixmap CataloguePicture(const std::string& name, const QSize& size, qreal devicePixelRatio)
{
    ReportCatalogueMiss("picture", name);
    const QSize shown = size.isEmpty() ? QSize(16, 16) : size;
    QPixmap pixmap(shown * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0xd0, 0x20, 0xd0));
    painter.drawRect(0, 0, shown.width() - 1, shown.height() - 1);
    painter.drawLine(0, 0, shown.width() - 1, shown.height() - 1);
    painter.drawLine(0, shown.height() - 1, shown.width() - 1, 0);
    return pixmap;
}

bool CatalogueHasPicture(const std::string&)
{
    return false;
}

std::vector<std::string> CataloguePictureNames()
{
    return {};
}

void SetCataloguePictureFile(const std::string&, const std::string&) {}

bool IsDarkAppearance()
{
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor CatalogueColour(const std::string& name)
{
    const auto colour = FindNamedColour(name);
    if (!colour)
    {
        ReportCatalogueMiss("colour", name);
        return QColor(0xff, 0x00, 0xff);
    }
    const RgbaColour& value = IsDarkAppearance() ? colour->dark : colour->light;
    return QColor(value.red, value.green, value.blue, value.alpha);
}

}  // namespace klplatform
