/*
 * Plays the accepting end of the link as a small state machine per connection. Connector events
 * reach OnEvent, which reads the waiting commands and passes each to OnCommand under m_mutex; that
 * answers the challenge, checks the peer's digest and then replies to Control_InitIPC, bending the
 * reply as the script says. OnEvent afterwards records the command, wakes waiting tests and runs
 * the test's callback without the lock. The object must be owned by a shared_ptr, because the
 * event functions hold weak references to it.
 */
#include "tests/support/ipc/ScriptedIpcService.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "core/io/CIntraProcessConnectorServer.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "crypto/hashes/CMD5Hash.h"
#include "crypto/random/RandomBytes.h"
#include "ipc/IpcAuthentication.h"
#include "ipc/IpcLinkMessages.h"
#include "settings/store/Settings.h"
#include "tests/support/Polling.h"

namespace kltest
{

using klhelper::BCommand;
using klhelper::CProcessConnector;
using namespace klinterprocessbase;
namespace control = klhelper::ipccontrol;

// What the handshake has reached on one link: challenged is set by the first Control_IPCAuth,
// authenticated by a second one with the right digest. The connector is held weakly, so this entry
// does not keep a link alive.
struct ScriptedIpcService::Connection
{
    std::weak_ptr<CProcessConnector> connector;
    std::array<std::uint8_t, 16> ownChallenge{};
    bool challenged = false;
    bool authenticated = false;
};

std::shared_ptr<ScriptedIpcService> ScriptedIpcService::Create(Script script)
{
    return std::shared_ptr<ScriptedIpcService>(new ScriptedIpcService(script));
}

ScriptedIpcService::ScriptedIpcService(Script script) : m_script(script) {}

ScriptedIpcService::~ScriptedIpcService()
{
    if (m_acceptServer)
    {
        m_acceptServer->Stop();
    }
    CloseConnections();
}

// Captures a weak pointer because this object owns the servers that receive the function; a shared
// one could keep it alive through its own members. Events that come after the service or the
// connector has gone are dropped.
klhelper::CProcessConnector::EventFunction ScriptedIpcService::MakeEventFunction()
{
    std::weak_ptr<ScriptedIpcService> weak = shared_from_this();
    return
        [weak](std::weak_ptr<CProcessConnector> connector, CProcessConnector::EventFuncError event)
    {
        const auto self = weak.lock();
        const auto source = connector.lock();
        if (self && source)
        {
            self->OnEvent(source, event);
        }
    };
}

std::uint16_t ScriptedIpcService::ListenTcp()
{
    m_acceptServer = klhelper::CAcceptServer::Create(0, MakeEventFunction());
    return m_acceptServer->GetPort();
}

std::shared_ptr<klhelper::CIntraProcessConnectorServer> ScriptedIpcService::GetIntraProcessServer()
{
    // The lock makes simultaneous first callers share one server.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_intraServer)
    {
        m_intraServer =
            std::make_shared<klhelper::CIntraProcessConnectorServer>(MakeEventFunction());
    }
    return m_intraServer;
}

// The caller holds m_mutex. The returned reference survives growth of the vector, since its
// elements are unique_ptrs. Entries are not removed when a link ends, and an expired one cannot
// match a live connector.
ScriptedIpcService::Connection& ScriptedIpcService::FindOrAdd(
    const std::shared_ptr<CProcessConnector>& connector)
{
    for (const auto& connection : m_connections)
    {
        if (connection->connector.lock() == connector)
        {
            return *connection;
        }
    }
    m_connections.push_back(std::make_unique<Connection>());
    m_connections.back()->connector = connector;
    return *m_connections.back();
}

void ScriptedIpcService::OnEvent(const std::shared_ptr<CProcessConnector>& connector,
                                 CProcessConnector::EventFuncError event)
{
    if (event != CProcessConnector::DataAvailable)
    {
        return;
    }
    // One event may stand for several queued commands, so it reads until none is left.
    while (const auto command = connector->ReadBCommand())
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        Connection& connection = FindOrAdd(connector);
        // The command is consumed and its connection counted, but nothing is answered or recorded.
        if (m_script.silent)
        {
            continue;
        }
        OnCommand(connection, *command);
        std::function<void(const BCommand&)> onCommand = m_onCommand;
        // Judged after OnCommand, which may just have authenticated the link: the digest command
        // that did so is kept out by its type, while the Control_InitIPC that follows is recorded.
        const bool recorded =
            connection.authenticated && !(GetCommandClass(*command) == ClassControl &&
                                          command->GetCommandType() == Control_IPCAuth);
        if (recorded)
        {
            m_received.push_back(*command);
        }
        // Released before the callback, so that it may call Send or GetReceived, which take the
        // same mutex.
        lock.unlock();
        m_changed.notify_all();
        if (recorded && onCommand)
        {
            onCommand(*command);
        }
    }
}

// The caller holds m_mutex and a shared pointer to the connector, so the weak one still locks
// here. The checks run in handshake order, and each step returns once it has dealt with the
// command.
void ScriptedIpcService::OnCommand(Connection& connection, const BCommand& command)
{
    const auto connector = connection.connector.lock();
    const bool isAuth =
        GetCommandClass(command) == ClassControl && command.GetCommandType() == Control_IPCAuth;
    const klhelper::IpcAuthenticationConstants constants =
        klhelper::Settings::LoadIpcAuthentication(nullptr);
    if (isAuth && !connection.challenged)
    {
        connection.challenged = true;
        const klhelper::ByteArrayTuple challenge = command.GetParam(kParamChallenge);
        // This end proves itself with constant a and expects b from the peer, so the wrong digest
        // is the one made with the peer's constant.
        auto digest = LinkDigest(challenge.Data(), challenge.Length(),
                                 m_script.wrongDigest ? constants.b : constants.a);
        const klhelper::ByteArray own = klencrypt::CreateRandomBytes(kChallengeLength);
        std::copy(own.GetData(), own.GetData() + 16, connection.ownChallenge.begin());
        BCommand answer(
            m_script.answerWithOtherCommand ? Control_InitIPC_Response : Control_IPCAuth,
            ClassControl, nullptr);
        answer.AddParam(kParamDigest, digest.data(), 16);
        answer.AddParam(kParamChallenge, own.GetData(), 16);
        connector->SendBCommand(answer);
        return;
    }
    if (isAuth && !connection.authenticated)
    {
        const auto expected = LinkDigest(connection.ownChallenge.data(), 16, constants.b);
        const klhelper::ByteArrayTuple digest = command.GetParam(kParamDigest);
        // The length is tested first because std::equal reads as many bytes as the expected digest
        // has.
        if (digest.Length() != 16 || !std::equal(expected.begin(), expected.end(), digest.Data()))
        {
            connector->Stop();
            return;
        }
        connection.authenticated = true;
        ++m_authenticated;
        connector->SetIPCState(CProcessConnector::IPCStateConnected);
        return;
    }
    // Any other command before authentication ends the link, for example a Control_InitIPC sent
    // right after the first challenge.
    if (!connection.authenticated)
    {
        connector->Stop();
        return;
    }
    // Later commands get no automatic reply, though OnEvent still records those that are not
    // Control_IPCAuth.
    if (GetCommandClass(command) != ClassControl || command.GetCommandType() != Control_InitIPC)
    {
        return;
    }
    if (m_script.refuseVersion)
    {
        BCommand refusal(Control_DisconnectIPC, ClassControl, nullptr);
        namespace fields = control::disconnectipc;
        refusal.AddParamUInt(fields::kReason, ReasonIncompatibleVersion);
        refusal.AddParam(fields::kReasonName, std::wstring(L"IncompatibleVersion"));
        refusal.AddParamUInt(fields::kProcessType, ProcessTypeNetwork);
        refusal.AddParam(fields::kMajorVersion, std::wstring(L"11"));
        refusal.AddParam(fields::kMinorVersion, std::wstring(L"2"));
        refusal.AddParam(fields::kBuildNumber, std::wstring(L"50000"));
        connector->SendBCommand(refusal);
        return;
    }
    // Sends the same challenge again without a digest, and no Control_InitIPC_Response follows.
    if (m_script.repeatAuthAnswer)
    {
        BCommand again(Control_IPCAuth, ClassControl, nullptr);
        again.AddParam(kParamChallenge, connection.ownChallenge.data(), 16);
        connector->SendBCommand(again);
        return;
    }
    BCommand response(Control_InitIPC_Response, ClassControl, nullptr);
    namespace answer = control::initipcresponse;
    response.AddParamUInt(answer::kProcessType, ProcessTypeNetwork);
    response.AddParamUInt(answer::kProcessId, static_cast<std::uint32_t>(::getpid()));
    const std::uint8_t root = 1;
    response.AddParam(answer::kRunsAsRoot, &root, 1);
    const std::uint8_t flag = 0;
    response.AddParam(answer::kFlag, &flag, 1);
    // A mask of 1 and an announcer of type 4 give 1 | 4 = 5, or 1 when includeAnnouncer is off. A
    // mask of 0 still adds the parameter; only an empty optional leaves it out.
    if (m_script.runningMask)
    {
        const std::uint32_t announcer =
            m_script.includeAnnouncer ? command.GetParamUInt(control::initipc::kProcessType).second
                                      : 0u;
        response.AddParamUInt(answer::kRunningProcesses, *m_script.runningMask | announcer);
    }
    connector->SendBCommand(response);
}

std::vector<BCommand> ScriptedIpcService::GetReceived() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

// Commands recorded before the call count too. The match function runs with m_mutex held, so it
// must not call this service's locking methods.
bool ScriptedIpcService::WaitForCommand(const std::function<bool(const BCommand&)>& match)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(
        lock, kPatience, [&] { return std::any_of(m_received.begin(), m_received.end(), match); });
}

std::function<bool(const BCommand&)> ScriptedIpcService::OfType(std::uint8_t type,
                                                                std::uint8_t commandClass)
{
    return [type, commandClass](const BCommand& command)
    { return command.GetCommandType() == type && GetCommandClass(command) == commandClass; };
}

int ScriptedIpcService::GetAuthenticatedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_authenticated;
}

// Counts every connection that ever delivered a command, including ended and unauthenticated ones.
int ScriptedIpcService::GetConnectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_connections.size());
}

bool ScriptedIpcService::Send(const BCommand& command)
{
    std::shared_ptr<CProcessConnector> target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Walks from newest to oldest and passes over authenticated entries whose connector has
        // gone, since their lock leaves target null.
        for (auto it = m_connections.rbegin(); it != m_connections.rend() && !target; ++it)
        {
            if ((*it)->authenticated)
            {
                target = (*it)->connector.lock();
            }
        }
    }
    return target && target->SendBCommand(command);
}

// Gathers the connectors under the lock but stops them outside it, so an event handled meanwhile
// can still take m_mutex.
void ScriptedIpcService::CloseConnections()
{
    std::vector<std::shared_ptr<CProcessConnector>> connectors;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& connection : m_connections)
        {
            if (const auto connector = connection->connector.lock())
            {
                connectors.push_back(connector);
            }
        }
    }
    for (const auto& connector : connectors)
    {
        connector->Stop();
    }
}

// Takes effect from the next command handled; an empty function turns the callback off.
void ScriptedIpcService::SetOnCommand(std::function<void(const BCommand&)> onCommand)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onCommand = std::move(onCommand);
}

}  // namespace kltest
