#pragma once

#include <memory>

#include "app/ui/Images.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/mainwindow/notifications/LegacyNotificationWindowController.h"
#include "platform/application/windows/views/PicturePixels.h"

namespace klgui
{

// The account pictures of the main window's notices and message boxes: each
// load is an AccountPictureLoader whose deliveries become the windows'
// picture carriers (the pixels of a picture, the catalogue's name of a
// placeholder). The main window's layer lies below the pictures, so the
// application installs these. A load asked for on another thread starts on
// the main thread; every delivery comes there.
NotificationWindowEnvironment::PictureLoader MakeNotificationPictureLoader();
MessageBoxContent::PictureLoad MakeMessageBoxPictureLoad();

// The image's pixels as the window layer takes them; none for an image
// without pixels. Any thread.
std::shared_ptr<const klplatform::PicturePixels> PicturePixelsOfImage(const klui::Image& image);

}  // namespace klgui
