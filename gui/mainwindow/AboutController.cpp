#include "gui/mainwindow/AboutController.h"

#include "core/identity/ProductVersion.h"
#include "core/text/TextConversion.h"
#include "platform/application/WindowPrinter.h"

namespace klgui
{

void AboutController::ShowWindow()
{
    klplatform::PrintWindowState(
        "About Kolmarinth", {{"Version", klhelper::WStringToUtf8(klhelper::GetVersionString())}});
}

}  // namespace klgui
