// The partner's screen-stream commands as a remote-control session's remote
// screen takes them: a run of commands in wire form (at most 64), each
// routed by the controller to a remote screen in a headless tab, so display
// parameters make bitmaps and tile grids and screen data, cache settings,
// keys and cursor updates reach them. Nothing may crash, hang or touch
// memory outside a bitmap. No IPC link is installed and this computer's
// access control is unknown, so nothing leaves the process or is typed.
#include <cstdint>
#include <memory>

#include "core/net/DataStream.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "session/connect/CConnectParam.h"

namespace
{

const klhelper::ParticipantIdentifier kFuzzPartner(2, 1);
// Display parameters may ask for a bitmap of up to 4 GiB, which the product
// allocates when it can; the runs stay below the fuzzer's memory limit.
constexpr std::uint64_t kLargestFuzzedPixels = 4096ull * 4096ull;

class FuzzedScreenClient : public klgui::CClient
{
public:
    static std::shared_ptr<FuzzedScreenClient> Make()
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = 1;
        param->connectionMode = 1;
        std::shared_ptr<FuzzedScreenClient> client(new FuzzedScreenClient(param));
        client->SetSelfReference(client);
        client->SetParticipantIdentifier(kFuzzPartner);
        return client;
    }
    using CClient::Received_KLCommand;

protected:
    using CClient::CClient;
};

bool WithinMemoryLimit(const klhelper::BCommand& command)
{
    const std::uint8_t type = command.GetCommandType();
    if (type != 1 && type != 26)
    {
        return true;
    }
    return std::uint64_t{command.GetParamUInt(0).second} * command.GetParamUInt(1).second <=
           kLargestFuzzedPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto client = FuzzedScreenClient::Make();
    client->OnStreamChanged(klhelper::DataStream{kFuzzPartner, 1, 2}, true);
    for (const auto& desktop : client->GetRemoteDesktops())
    {
        desktop->SetMainThreadPoster([](std::function<void()> work) { work(); });
    }
    klfuzz::ForEachCommandRecord(
        data, size, 64,
        [&client](const klhelper::BCommand& command)
        {
            if (WithinMemoryLimit(command))
            {
                client->Received_KLCommand(std::make_shared<klhelper::BCommand>(command));
            }
        });
    client->CloseRemoteDesktops();
    return 0;
}
