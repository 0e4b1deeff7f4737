// Command records that a local process sends to the network side's IPC
// server, read by the server's rules: the digest exchange, the process's
// registration (type, version strings, claimed OS session, description) and
// the routing and control commands after it. The input is a state byte (0:
// the connection starts unauthenticated, else authenticated) followed by
// records, each a u16 length and the record's wire form. Whatever arrives,
// the server must not crash, and a connection it refused must stay refused.
#include <cstdint>
#include <deque>
#include <memory>

#include "core/io/CProcessConnector.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "network/ipc/CInterProcessNetwork.h"

namespace
{

using klfuzz::Require;
using klhelper::BCommand;
using klhelper::CProcessConnector;

// A connector that hands out the fuzz input's records and swallows sends.
class ScriptedConnector final : public CProcessConnector
{
public:
    ScriptedConnector() : CProcessConnector(nullptr) {}
    bool SendBCommand(const BCommand&) override { return !closed; }
    std::shared_ptr<BCommand> ReadBCommand() override
    {
        if (closed || records.empty())
        {
            return nullptr;
        }
        auto next = records.front();
        records.pop_front();
        return next;
    }
    void Stop() override { closed = true; }
    void CloseConnection(EventFuncError) override { closed = true; }
    int GetConnectorType() const override { return 0; }
    std::shared_ptr<klhelper::IOStrand> GetStrand() const override { return nullptr; }

    std::deque<std::shared_ptr<BCommand>> records;
    bool closed = false;
};

std::shared_ptr<klnetwork::CInterProcessNetwork> Server()
{
    klnetwork::CInterProcessNetwork::Options options;
    options.isRoot = [] { return false; };
    options.peerOwner = [](const CProcessConnector&) {
        return std::optional<klplatform::SocketOwner>(klplatform::SocketOwner{501, 0});
    };
    options.processHoldsSocket = [](int, std::uint64_t) { return true; };
    options.ownUser = 501;
    options.timers = [](std::chrono::milliseconds, std::function<void()>) { return nullptr; };
    options.goOnline = [] {};
    options.goOffline = [] {};
    return klnetwork::CInterProcessNetwork::Create(options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    static const std::shared_ptr<klnetwork::CInterProcessNetwork> server = Server();
    klfuzz::FuzzInput input(data, size);
    auto connector = std::make_shared<ScriptedConnector>();
    if (input.TakeByte() != 0)
    {
        connector->SetIPCState(CProcessConnector::IPCStateConnected);
    }
    while (input.Left() > 0)
    {
        const std::size_t length = input.TakeByte() | (std::size_t{input.TakeByte()} << 8);
        const std::vector<std::uint8_t> bytes = input.TakeBytes(length);
        auto record = std::make_shared<BCommand>();
        try
        {
            if (record->Parse(bytes.data(), static_cast<std::int32_t>(bytes.size())) <= 0)
            {
                continue;
            }
        }
        catch (const std::exception&)
        {
            continue;
        }
        connector->records.push_back(record);
    }
    server->NewInterProcessDataAvailable(connector, CProcessConnector::DataAvailable);
    if (connector->GetIPCState() == CProcessConnector::IPCStateRejected)
    {
        Require(connector->closed);
    }
    server->NewInterProcessDataAvailable(connector, CProcessConnector::ConnectionClosed);
    return 0;
}
