#include "gui/mainwindow/AboutController.h"

#include "core/ProductVersion.h"
#include "core/TextConversion.h"
#include "platform/WindowPrinter.h"

namespace klgui
{

void AboutController::ShowWindow()
{
    klplatform::PrintWindowState(
        "About Kolmarinth", {{"Version", klhelper::WStringToUtf8(klhelper::GetVersionString())}});
}

}  // namespace klgui
