/*
 * Supplies tests of the remote-support session with helpers for command parameters and a fixture
 * that plays everything around one session. What the session posts, sends or asks of its
 * environment ends up in members of the fixture, where the test can look at it. A test creates the
 * session with Start, feeds it through Deliver and PartnerSubscribes, lets posted work happen with
 * RunQueues and reads the replies with TakeRS. Posted work waits until RunQueues is called, so
 * effects that depend on it are not visible before.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/bytes/ValueSerialization.h"
#include "core/identity/ProductEdition.h"
#include "core/wire/BCommand.h"
#include "gui/server/remotesupport/CSessionIncomingRemoteSupport.h"
#include "gui/server/remotesupport/RSModuleManager_Server.h"
#include "gui/server/remotesupport/sendfile/CSendFileModule_Server.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/TempDir.h"

namespace kltest
{

// Vector parameters of the module protocol.
template <typename Value>
void PutValues(klhelper::BCommand& command, std::uint8_t number, const std::vector<Value>& values)
{
    // Each value becomes one little-endian element as wide as Value. The width picks the branch at
    // compile time: 4 bytes go through the 32-bit writer, any other size through the 64-bit one,
    // so Value has to be a 4- or 8-byte integer. A 32-bit 16 is stored as the bytes 10 00 00 00.
    command.SetParamVector(number, values,
                           [](Value value)
                           {
                               auto bytes = klhelper::ByteArrayTuple::Allocate(sizeof(Value));
                               if constexpr (sizeof(Value) == 4)
                               {
                                   klhelper::WriteLE32(bytes.Data(), value);
                               }
                               else
                               {
                                   klhelper::WriteLE64(bytes.Data(), value);
                               }
                               return bytes;
                           });
}

// Counterpart of PutValues. Value must be as wide as the elements were written, since the readers
// get a bare pointer and no length. The first half of the returned pair is dropped, so the caller
// sees just the values.
template <typename Value>
std::vector<Value> GetValues(const klhelper::BCommand& command, std::uint8_t number)
{
    return command
        .GetParamVector(number,
                        [](const klhelper::ByteArrayTuple& element) -> Value
                        {
                            if constexpr (sizeof(Value) == 4)
                            {
                                return klhelper::ReadLE32(element.Data());
                            }
                            else
                            {
                                return klhelper::ReadLE64(element.Data());
                            }
                        })
        .second;
}

// The 12 is the command class that TakeRS looks for, so commands built here belong to the same
// protocol as the ones read back.
inline std::shared_ptr<klhelper::BCommand> RSCommand(std::uint8_t type)
{
    return std::make_shared<klhelper::BCommand>(type, 12, nullptr);
}

// The supported side of a remote-support session with a scripted partner:
// the session's pseudo socket sends through a fake endpoint (what the
// session sends is read back from it), the partner's commands are
// delivered to the socket as the link would, the session's participant
// manager hears the streams and subscriptions the test feeds it, and the
// session runs on a manual clock with its posted work in two queues the
// test runs (the main queue marks itself as the main thread).
class RemoteSupportSide
{
public:
    // One number serves as socket ID, session ID and second half of both participant identifiers,
    // and it is the key under which the destructor removes the module manager.
    static constexpr std::uint32_t kSession = 4600;
    static constexpr std::uint32_t kMainStreamID = 501;
    static constexpr std::uint32_t kMiscStreamID = 502;

    RemoteSupportSide()
    {
        // The edition the program runs as; it offers the send-file module.
        klhelper::SetEdition(2);
        socket->SetSocketID(kSession);
        param->sessionID = kSession;
        param->connectionMode = 10;
        param->accessControl = klclientbase::RCAccessControl(0);
        Participants()->SetMyParticipantIdentifier(own);
        Participants()->Received_MeetingCommand(ScriptedNetworkSide::SynchronizationComplete());
        environment.timers = timers;
        // The callbacks capture this, so the fixture must outlive whatever still calls them.
        // Posting just queues the work under the lock; nothing runs inside the call.
        environment.postToIO = [this](std::function<void()> work)
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            ioQueue.push_back(std::move(work));
        };
        environment.postToMain = [this](std::function<void()> work)
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            mainQueue.push_back(std::move(work));
        };
        // True just while RunQueues executes an entry of the main queue; IO work and the test body
        // see false.
        environment.isMainThread = [this] { return onMainThread.load(); };
        environment.sendIpc = [this](const klhelper::BCommand& command, std::uint32_t mask)
        { ipcNotices.emplace_back(command, mask); };
        environment.showSetupTimeoutBox = [this] { ++setupTimeoutBoxes; };
        environment.downloadFolder = [this] { return downloadFolder; };
        // Keeps the id readable and adds two places for arguments: IDS_X becomes "IDS_X %1% %2%",
        // so a test can tell which text was chosen.
        environment.translate = [](const wchar_t* id) { return std::wstring(id) + L" %1% %2%"; };
    }

    // Module managers are kept by session number outside this object. Without the removal, the
    // next fixture, which uses the same number, could meet the state left by this one.
    ~RemoteSupportSide() { klremotesupport::RSModuleManager_Server::RemoveForSession(kSession); }

    std::shared_ptr<klshared::CParticipantManager> Participants() const
    {
        return param->GetParticipantManager();
    }

    // Creates the session as the session manager does.
    void Start()
    {
        session = klremotesupport::CSessionIncomingRemoteSupport::Create(
            socket, param, std::make_shared<klremotesupport::RSModuleServerFactory>(environment),
            environment);
        session->ConnectStreamSignals();
        session->CreateModuleStream(14);
    }

    // The partner subscribes a stream this side registered.
    void PartnerSubscribes(std::uint32_t streamID, std::uint32_t streamType)
    {
        // The registration names this side as the owner and comes first, so that the subscription
        // refers to a stream the participant manager has already heard of.
        Participants()->Received_MeetingCommand(
            ScriptedNetworkSide::RegisterStream(streamID, own, streamType));
        Participants()->Received_MeetingCommand(
            ScriptedNetworkSide::Subscribe(streamID, partner, true, partner));
    }

    void Deliver(const std::shared_ptr<klhelper::BCommand>& command) { socket->Deliver(command); }

    // The class-12 commands sent since the last call.
    std::vector<klhelper::BCommand> TakeRS()
    {
        std::vector<klhelper::BCommand> sent;
        // Taking the records empties the endpoint, so commands of other classes are discarded
        // along with the ones returned. A call before an action therefore leaves just the replies
        // to that action for the next call.
        for (const auto& record : endpoint->TakeSent())
        {
            if (record.command.GetParamUChar(254).second == 12)
            {
                sent.push_back(record.command);
            }
        }
        return sent;
    }

    static std::vector<int> Types(const std::vector<klhelper::BCommand>& commands)
    {
        std::vector<int> types;
        for (const auto& command : commands)
        {
            types.push_back(command.GetCommandType());
        }
        return types;
    }

    // Runs the posted work, the main queue's first, until both are empty;
    // whether anything ran.
    bool RunQueues()
    {
        bool ran = false;
        for (;;)
        {
            std::function<void()> work;
            bool main = false;
            {
                // The lock covers choosing and removing one entry and is released before the entry
                // runs. Work may post more work, and locking this non-recursive mutex again on the
                // same thread would hang.
                std::lock_guard<std::mutex> lock(queueMutex);
                // Checked afresh for each entry: if the first of two IO entries posts main work,
                // that main work runs before the second IO entry.
                if (!mainQueue.empty())
                {
                    work = std::move(mainQueue.front());
                    mainQueue.pop_front();
                    main = true;
                }
                else if (!ioQueue.empty())
                {
                    work = std::move(ioQueue.front());
                    ioQueue.pop_front();
                }
            }
            // No callable was taken, which means both queues were empty. Posting an empty function
            // would end the loop here as well.
            if (!work)
            {
                return ran;
            }
            ran = true;
            onMainThread = main;
            work();
            onMainThread = false;
        }
    }

    const klhelper::ParticipantIdentifier own{100, kSession};
    const klhelper::ParticipantIdentifier partner{200, kSession};
    // Members are built in this order and destroyed in reverse: the endpoint must exist before it
    // is installed, and downloads before its path is read. The session comes last, so its
    // reference is released while the queues and the mutex still exist.
    std::shared_ptr<FakeIpcEndpoint> endpoint = std::make_shared<FakeIpcEndpoint>(2, 1);
    ScopedSessionEndpoint installed{endpoint};
    std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
    std::shared_ptr<klshared::CConnectParam> param = klshared::CreateConnectParam(nullptr, false);
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::mutex queueMutex;
    std::deque<std::function<void()>> ioQueue;
    std::deque<std::function<void()>> mainQueue;
    std::atomic<bool> onMainThread{false};
    std::vector<std::pair<klhelper::BCommand, std::uint32_t>> ipcNotices;
    int setupTimeoutBoxes = 0;
    TempDir downloads;
    std::string downloadFolder = downloads.Path();
    klremotesupport::RemoteSupportEnvironment environment;
    std::shared_ptr<klremotesupport::CSessionIncomingRemoteSupport> session;
};

}  // namespace kltest
