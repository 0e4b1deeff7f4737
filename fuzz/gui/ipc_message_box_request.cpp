// A message box that another process describes over the link (control type
// 4): any parsed command builds a box, which is never shown. Nothing may
// fail; the box keeps the box ID and its first button always has a title.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/mainwindow/IpcMessageBoxCommandHandler.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klhelper::BCommand request;
    if (size > 0x100000 || request.Parse(data, static_cast<std::int32_t>(size)) == 0)
    {
        return 0;
    }
    const auto box = klgui::IpcMessageBoxCommandHandler::BuildBox(request);
    klfuzz::Require(box->GetID() == static_cast<int>(request.GetParamUInt(4).second));
    klfuzz::Require(box->GetContent()->GetButtonTitle(0).has_value());
    klfuzz::Require(!box->IsVisible());
    return 0;
}
