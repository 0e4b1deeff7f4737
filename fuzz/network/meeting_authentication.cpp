// Meeting-authentication commands as the other end of a meeting session
// sends them: CCommand 59 (a serialised command of the meeting login, its
// key container included) or, with the first byte odd, CCommand 109
// (directed data and its header), at a session with both members.
#include <cstdint>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/network/StillTimers.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/securenetwork/meeting/MeetingAuthentication.h"
#include "network/securenetwork/meeting/MeetingInfo.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace
{

class DataSink : public klnetwork::ILegacyDataCmdReceiver
{
public:
    void AccumulateDirect(const std::uint8_t* data, std::uint32_t length, bool,
                          std::uint8_t) override
    {
        // Every byte handed on must be readable.
        std::uint32_t sum = 0;
        for (std::uint32_t index = 0; index < length; ++index)
        {
            sum += data[index];
        }
        total += sum;
    }
    std::uint64_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    static const auto context =
        std::make_shared<klnetwork::SecureNetworkContext>(std::make_shared<klfuzz::StillTimers>());
    klfuzz::FuzzInput input(data, size);
    const bool directed = (input.TakeByte() & 1) != 0;
    const std::vector<std::uint8_t> rest = input.TakeRest();

    auto session = std::make_shared<klnetwork::KLSessionInformation>();
    session->legacyDataReceiver = std::make_shared<DataSink>();
    session->meetingAuthentication =
        std::make_shared<klnetwork::MeetingAuthentication>(*session, context);
    session->meetingInfo = std::make_shared<klnetwork::MeetingInfo>(*session);
    session->ReceiveCommand(klhelper::CCommand(
        directed ? klhelper::CMD_DATA_DIRECTED : klhelper::CMD_MEETING_AUTHENTICATION, rest.data(),
        static_cast<std::uint32_t>(rest.size())));
    return 0;
}
