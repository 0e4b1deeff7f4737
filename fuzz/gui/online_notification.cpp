// A contact-list message as the receiver checks it for a contact's online
// notification: any parsed message is read without a crash; only kind 15
// counts as one. No main thread is installed, so nothing reaches the
// session restore.
#include <cstdint>

#include "core/wire/BCommand.h"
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
    const bool online =
        klgui::CBuddyClientReceive::GetInstance()->ReceivedOnlineNotification(message);
    klfuzz::Require(online == (message.GetParamUInt(7).second == 15));
    return 0;
}
