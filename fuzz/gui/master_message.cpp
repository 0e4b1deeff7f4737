// A server message as the contact-list receiver hands it to the server
// message layer: any parsed command is read without a crash; a valid
// message has a display type from 1 to 5, every button read from the list
// writes back to the same button, and the receiver's store-or-show path
// runs (no boxes exist here, so nothing is shown).
#include <cstdint>

#include "app/mainwindow/CMessageLayer.h"
#include "core/wire/BCommand.h"
#include "core/wire/CButtonPropertiesType.h"
#include "fuzz/FuzzSupport.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klhelper::BCommand message;
    if (message.Parse(data, static_cast<std::int32_t>(size)) <= 0)
    {
        return 0;
    }
    const auto parameters = klgui::CMessageLayer::GetMessageParametersFromBCommand(message);
    if (parameters.valid)
    {
        klfuzz::Require(parameters.displayType >= 1 && parameters.displayType <= 5);
    }
    for (const auto& button : parameters.buttons)
    {
        const auto again = klhelper::CButtonPropertiesType::FromBytes(
            klhelper::CButtonPropertiesType::ToBytes(button));
        klfuzz::Require(again.buttonID == button.buttonID && again.action == button.action &&
                        again.text == button.text && again.parameter == button.parameter &&
                        again.timerSeconds == button.timerSeconds);
    }
    klgui::CBuddyClientReceive::ReceivedMasterMessage(message);
    return 0;
}
