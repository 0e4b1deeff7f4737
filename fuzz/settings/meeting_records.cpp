// The meeting records that a join request and the meeting parameters carry
// as serialised sub-commands: the input is the carried parameter. The
// access-control reading never throws; both records, once read, write a
// sub-command that reads back into the same values.
#include <cstdint>

#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "settings/records/CInteractionDefaults.h"
#include "settings/records/MeetingAccessControl.h"

namespace
{
constexpr std::uint8_t kCarried = 17;

bool SameRights(const klclientbase::CInteractionDefaults& a,
                const klclientbase::CInteractionDefaults& b)
{
    return a.GetType() == b.GetType() && a.GetChat() == b.GetChat() &&
           a.GetVideo() == b.GetVideo() && a.GetAudio() == b.GetAudio() &&
           a.GetDrawing() == b.GetDrawing() &&
           a.GetSeeOtherParticipants() == b.GetSeeOtherParticipants() &&
           a.GetPointing() == b.GetPointing() && a.GetFileTransfer() == b.GetFileTransfer();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klhelper::BCommand carrier(7);
    carrier.AddParam(kCarried, data, static_cast<std::int32_t>(size));

    const klclientbase::MeetingAccessControl access(kCarried, carrier);
    klhelper::BCommand accessCarrier(7);
    access.WriteToBCommand(kCarried, accessCarrier);
    const klclientbase::MeetingAccessControl accessAgain(kCarried, accessCarrier);
    klfuzz::Require(accessAgain.GetItems() == access.GetItems());
    klfuzz::Require(accessAgain.GetMode() == access.GetMode());

    try
    {
        const klclientbase::CInteractionDefaults defaults(kCarried, carrier);
        klhelper::BCommand defaultsCarrier(7);
        defaults.WriteSubCommand(kCarried, defaultsCarrier);
        klfuzz::Require(
            SameRights(klclientbase::CInteractionDefaults(kCarried, defaultsCarrier), defaults));
    }
    catch (const klhelper::CException&)
    {
        // A carried parameter that is no command: refused, as callers expect.
    }
    return 0;
}
