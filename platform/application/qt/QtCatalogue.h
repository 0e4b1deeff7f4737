#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>

#include <string>
#include <vector>

namespace klplatform
{

// The pictures of the catalogue (one SVG each, compiled into the program
// as Qt resources) and the named colours (NamedColours.h) as Qt draws
// them. Main thread.

// The picture of that name drawn at `size` points for the screen's pixel
// ratio; a customised module's own picture file wins over the catalogue's.
// A name that neither has draws a visible placeholder (a crossed box) and
// is reported once (ReportCatalogueMiss); an empty size takes the
// picture's own.
QPixmap CataloguePicture(const std::string& name, const QSize& size = QSize(),
                         qreal devicePixelRatio = 1.0);
bool CatalogueHasPicture(const std::string& name);
// Every picture name of the catalogue, sorted.
std::vector<std::string> CataloguePictureNames();
// A customised module's own picture file for that name (PNG or SVG); an
// empty path removes it.
void SetCataloguePictureFile(const std::string& name, const std::string& path);

// The named colour for the desktop's current appearance (dark when the
// palette's window colour is dark); a name the catalogue lacks gives the
// placeholder magenta and is reported once.
QColor CatalogueColour(const std::string& name);
bool IsDarkAppearance();

}  // namespace klplatform
