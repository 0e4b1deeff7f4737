#include "platform/application/qt/ApplicationIcon.h"

#include <QSize>
#include <QString>

#include "platform/application/qt/QtCatalogue.h"

namespace klplatform
{

QIcon ApplicationIcon()
{
    const QString name = QStringLiteral("kolmarinth");
    const bool themed = QIcon::hasThemeIcon(name);
    const QIcon theme = themed ? QIcon::fromTheme(name) : QIcon();
    QIcon icon;
    for (const int side : {16, 32, 64, 128})
    {
        icon.addPixmap(themed ? theme.pixmap(side)
                              : CataloguePicture("ApplicationIcon", QSize(side, side)));
    }
    return icon;
}

}  // namespace klplatform
