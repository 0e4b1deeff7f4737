#include "gui/widgets/whiteboard/CKLWidgetWhiteboardMac.h"

#include "core/logging/Logging.h"
#include "gui/widgets/whiteboard/ScreenshotAnswer.h"

namespace klgui
{

void CKLWidgetWhiteboardMac::ReceivedDrawCommand(const klhelper::BCommand& /*command*/)
{
    klhelper::Log(L"CKLWidgetWhiteboardMac: no overlay to draw a command",
                  klhelper::LogLevelWarning);
}

void CKLWidgetWhiteboardMac::SetOverlayEnabled(bool enabled)
{
    StoreOverlayState(enabled);
}

void CKLWidgetWhiteboardMac::SaveScreenshot(const ScreenshotPicture& /*picture*/)
{
    klhelper::Log(L"CKLWidgetWhiteboardMac: no save panel for the screenshot",
                  klhelper::LogLevelWarning);
}

}  // namespace klgui
