#pragma once

// Fakes of the session record's members and of the network side's
// neighbours that the session encryption negotiation and the meeting
// authentication use, recording what they are asked.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "network/securenetwork/neighbours/NetworkSideNeighbours.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace kltest
{

// The session's strand runs posted work at once; the default carrier can
// be made to end.
class FakeTransportSession : public klnetwork::ITransportSession
{
public:
    void Post(std::function<void()> function) override { function(); }
    bool IsDefaultCarrierEnding() override { return carrierEnding; }
    void RequestNewCarrier(int type, int producer) override
    {
        carriers.emplace_back(type, producer);
    }

    bool carrierEnding = false;
    std::vector<std::pair<int, int>> carriers;
};

// Keeps every sent CCommand with its priority; `deliver`, when set, gets
// each one too.
class RecordingCommandSender : public klnetwork::ICommandSender
{
public:
    void SendCommand(const klhelper::CCommand& command, int priority) override
    {
        sent.emplace_back(command, priority);
        if (deliver)
        {
            deliver(command);
        }
    }

    std::vector<std::pair<klhelper::CCommand, int>> sent;
    std::function<void(const klhelper::CCommand&)> deliver;
};

class RecordingSessionControl : public klnetwork::ISessionControl
{
public:
    void CloseSession(int reason) override { closeReasons.push_back(reason); }
    void RegisterLocalParticipant() override { ++localParticipants; }
    void SetSessionTimeLimit(std::uint32_t seconds) override { timeLimits.push_back(seconds); }

    std::vector<int> closeReasons;
    int localParticipants = 0;
    std::vector<std::uint32_t> timeLimits;
};

class RecordingIPCHandler : public klnetwork::IIPCHandler
{
public:
    void SendCommandToGUI(const klhelper::BCommand& command, std::uint32_t target) override
    {
        sent.emplace_back(command, target);
    }
    // The commands of a class-2 type, in order.
    std::vector<klhelper::BCommand> OfType(std::uint8_t type) const;

    std::vector<std::pair<klhelper::BCommand, std::uint32_t>> sent;
};

class RecordingDirectionControl : public klnetwork::IDirectionControl
{
public:
    void HoldPartnerCommands() override { events.push_back("hold"); }
    void ReleasePartnerCommands() override { events.push_back("release"); }
    std::vector<std::string> events;
};

class RecordingDataReceiver : public klnetwork::ILegacyDataCmdReceiver
{
public:
    struct Received
    {
        std::vector<std::uint8_t> data;
        bool flag;
        std::uint8_t value;
    };
    void AccumulateDirect(const std::uint8_t* data, std::uint32_t length, bool flag,
                          std::uint8_t value) override
    {
        received.push_back(Received{std::vector<std::uint8_t>(data, data + length), flag, value});
    }
    std::vector<Received> received;
};

class FakePseudoRouter : public klnetwork::IPseudoRoutableCmdHandler
{
public:
    bool IsPseudoRouterActive() override { return active; }
    void StartPseudoRouter() override { events.push_back("start"); }
    void StopPseudoRouter() override { events.push_back("stop"); }
    bool active = false;
    std::vector<std::string> events;
};

// The master's key requests: the legacy public and signature key blobs of
// this process (the only legacy keys a test process has), or another
// status.
class FakeMaster : public klnetwork::IMasterKeyRequests
{
public:
    void RequestPublicKey(std::uint32_t clientID, Handler handler) override;
    void RequestSignatureKey(std::uint32_t clientID, Handler handler) override;

    int status = 1;
    // Answers wait here until Answer() when set.
    bool hold = false;
    void Answer();

    std::vector<std::uint32_t> publicKeyRequests;
    std::vector<std::uint32_t> signatureKeyRequests;

private:
    void Reply(int which, const Handler& handler);
    std::deque<std::function<void()>> m_held;
};

class FakeIpcNetwork : public klnetwork::ILocalIpcNetwork
{
public:
    struct ToProcesses
    {
        klhelper::BCommand command;
        std::uint32_t mask;
        int userID;
    };
    void SendToProcesses(const klhelper::BCommand& command, std::uint32_t processMask,
                         int userID) override
    {
        toProcesses.push_back(ToProcesses{command, processMask, userID});
        if (deliver)
        {
            deliver(command);
        }
    }
    void SendToOSSession(const klhelper::BCommand& command, int osSession) override
    {
        toOSSessions.emplace_back(command, osSession);
    }
    std::wstring TakePendingText(std::uint32_t machineID, int sessionNumber) override
    {
        const auto found = pendingTexts.find({machineID, sessionNumber});
        if (found == pendingTexts.end())
        {
            return std::wstring();
        }
        std::wstring text = found->second;
        pendingTexts.erase(found);
        return text;
    }

    std::vector<ToProcesses> toProcesses;
    std::vector<std::pair<klhelper::BCommand, int>> toOSSessions;
    std::map<std::pair<std::uint32_t, int>, std::wstring> pendingTexts;
    std::function<void(const klhelper::BCommand&)> deliver;
};

// The members of one fake network session.
struct SessionMembers
{
    std::shared_ptr<FakeTransportSession> transport = std::make_shared<FakeTransportSession>();
    std::shared_ptr<RecordingCommandSender> sender = std::make_shared<RecordingCommandSender>();
    std::shared_ptr<RecordingSessionControl> control = std::make_shared<RecordingSessionControl>();
    std::shared_ptr<RecordingIPCHandler> ipc = std::make_shared<RecordingIPCHandler>();
    std::shared_ptr<RecordingDirectionControl> direction =
        std::make_shared<RecordingDirectionControl>();
    std::shared_ptr<RecordingDataReceiver> data = std::make_shared<RecordingDataReceiver>();
    std::shared_ptr<FakePseudoRouter> pseudoRouter = std::make_shared<FakePseudoRouter>();

    // A session record with these members and a persistent participant
    // manager of its own.
    std::shared_ptr<klnetwork::KLSessionInformation> MakeSession() const;
};

// Makes the sub-sessions of the meeting authentication (each with members of
// its own) and records the released ones.
class FakeSessionManager : public klnetwork::ISessionInformationManager
{
public:
    std::shared_ptr<klnetwork::KLSessionInformation> CreateSessionInformation() override;
    void ReleaseSessionInformation(
        const std::shared_ptr<klnetwork::KLSessionInformation>& session) override
    {
        released.push_back(session);
    }

    std::vector<SessionMembers> members;
    std::vector<std::shared_ptr<klnetwork::KLSessionInformation>> created;
    std::vector<std::shared_ptr<klnetwork::KLSessionInformation>> released;
};

// Two network sessions whose command senders reach each other: every CCommand
// one sends is queued for the other's command receiver until Pump.
class BackToBackSessions
{
public:
    BackToBackSessions(std::uint32_t firstID, std::uint32_t secondID);

    klnetwork::KLSessionInformation& First() { return *m_first; }
    klnetwork::KLSessionInformation& Second() { return *m_second; }
    SessionMembers& FirstMembers() { return m_firstMembers; }
    SessionMembers& SecondMembers() { return m_secondMembers; }

    // Delivers queued commands until none is left; returns how many.
    std::size_t Pump();
    // Changes or drops (false) the commands on their way.
    void SetTamper(std::function<bool(bool toSecond, klhelper::CCommand&)> tamper)
    {
        m_tamper = std::move(tamper);
    }

private:
    SessionMembers m_firstMembers;
    SessionMembers m_secondMembers;
    std::shared_ptr<klnetwork::KLSessionInformation> m_first;
    std::shared_ptr<klnetwork::KLSessionInformation> m_second;
    std::deque<std::pair<bool, klhelper::CCommand>> m_queue;
    std::function<bool(bool, klhelper::CCommand&)> m_tamper;
};

}  // namespace kltest
