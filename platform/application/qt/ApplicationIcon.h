#pragma once

#include <QIcon>

namespace klplatform
{

// The application's window icon: the installed theme's, else the drawn
// picture, in the sizes at which window managers show a window's own icon
// (16 to 128 points); a launcher's larger view reads the installed theme
// itself. The application keeps every size of its icon for its whole run,
// and each window's property on the X server holds them all: the theme
// installs sizes up to 512 points, and that one alone is a megabyte. Main
// thread.
QIcon ApplicationIcon();

}  // namespace klplatform
