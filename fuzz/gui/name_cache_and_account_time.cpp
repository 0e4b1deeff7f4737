// Two small readers of outside input of the contact list: the account's time
// text of the server's login answer (parameter 211), and the ID of another
// process's name request. The first byte chooses: even, the rest is the time
// text, which is read as a valid date and time or refused with a reason;
// odd, the rest is parameter 1 of a name request, which is answered with
// exactly one push to the desktop process whose ID is the first four bytes
// (0 for fewer) and whose two names are terminated texts.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/wire/ipc/IpcControlCommands.h"
#include "fuzz/FuzzSupport.h"
#include "gui/contacts/CNameCacheGUI.h"
#include "gui/contacts/history/IsoBasicTime.h"
#include "tests/support/UserSettingsFixtures.h"

namespace fuzznamecache
{

std::shared_ptr<kltest::RecordingIpcEndpoint> Endpoint()
{
    static const auto endpoint = []
    {
        auto made = std::make_shared<kltest::RecordingIpcEndpoint>(2, 5);
        klshared::SetSettingsIpcEndpoint(made);
        return made;
    }();
    return endpoint;
}

}  // namespace fuzznamecache

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using klfuzz::Require;
    klfuzz::SilenceLoggingOnce();
    if (size == 0)
    {
        return 0;
    }
    const std::uint8_t* rest = data + 1;
    const std::size_t length = size - 1;
    if ((data[0] & 1) == 0)
    {
        const std::string text(reinterpret_cast<const char*>(rest), length);
        std::string reason;
        const boost::posix_time::ptime time = klbuddytypes::ReadIsoBasicTime(text, &reason);
        Require(time.is_not_a_date_time() != reason.empty());
        if (!time.is_special())
        {
            Require(time.time_of_day() < boost::posix_time::hours(24));
            Require(time.date().year() >= 1400);
        }
        return 0;
    }
    const auto endpoint = fuzznamecache::Endpoint();
    endpoint->TakeSent();
    auto request = std::make_shared<klhelper::BCommand>(62, 1, nullptr);
    if (length > 0)
    {
        request->AddParam(klhelper::ipccontrol::namecache::kNumericId, rest,
                          static_cast<std::int32_t>(length));
    }
    klgui::CNameCacheGUI cache;
    cache.HandleNameCacheRequest(request);
    const auto sent = endpoint->TakeSent();
    Require(sent.size() == 1 && sent[0].mask == 4);
    const klhelper::BCommand& push = sent[0].command;
    const std::uint32_t expected = length < 4 ? 0u
                                              : static_cast<std::uint32_t>(rest[0]) |
                                                    static_cast<std::uint32_t>(rest[1]) << 8 |
                                                    static_cast<std::uint32_t>(rest[2]) << 16 |
                                                    static_cast<std::uint32_t>(rest[3]) << 24;
    Require(push.GetCommandType() == 63 &&
            push.GetParamUInt(klhelper::ipccontrol::namecache::kNumericId).second == expected);
    Require(push.GetParam(klhelper::ipccontrol::namecache::kContactName).Length() == 2 &&
            push.GetParam(klhelper::ipccontrol::namecache::kComputerName).Length() == 2);
    return 0;
}
