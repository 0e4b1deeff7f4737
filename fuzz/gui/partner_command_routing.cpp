// The partner's session commands as the outgoing session controller routes
// them on its client thread: any parsed command, combined commands of any
// nesting included, is routed without a crash and without reaching past the
// input. No IPC link is installed, so nothing leaves the process.
#include <cstdint>
#include <memory>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/client/controller/CClient.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/connect/CConnectParam.h"

namespace
{

class FuzzedClient : public klgui::CClient
{
public:
    static std::shared_ptr<FuzzedClient> Make()
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = 1;
        param->connectionMode = 1;
        std::shared_ptr<FuzzedClient> client(new FuzzedClient(param));
        client->SetSelfReference(client);
        return client;
    }
    using CClient::Received_KLCommand;

protected:
    using CClient::CClient;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    auto command = std::make_shared<klhelper::BCommand>();
    if (command->Parse(data, static_cast<std::int32_t>(size)) <= 0)
    {
        return 0;
    }
    FuzzedClient::Make()->Received_KLCommand(command);
    // The widgets the command made (the audio conference's boxes hold the
    // audio devices) must not outlive the process's audio stand-in at exit.
    klgui::CWidgetManager::ReleaseInstance();
    return 0;
}
