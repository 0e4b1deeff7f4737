#pragma once
// A meeting session's stream manager with its strand, transport and clock
// in the test's hand, and the router's side of the meeting commands: the
// test registers and subscribes streams as a router would and reads back
// the meeting commands and data-stream packets the manager sent.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/MeetingCommandReceiver.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/streams/StreamManagerAsio.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "tests/support/network/SessionFakes.h"

namespace kltest
{

// The stream manager with a hand-run strand, a recorded transport, a
// settable carrier size and UTC clock, and the commands it delivers.
class ScriptedStreamManager : public klnetwork::StreamManagerAsio
{
public:
    struct SentPacket
    {
        klhelper::CCommand packet;
        Completion completion;
    };

    using StreamManagerAsio::StreamManagerAsio;

    // Runs posted work until none is left.
    void RunStrand()
    {
        while (!strand.empty())
        {
            auto work = std::move(strand.front());
            strand.pop_front();
            work();
        }
    }
    // The data-stream packets sent so far (congestion signals left out).
    std::vector<SentPacket> DataPackets() const
    {
        std::vector<SentPacket> data;
        for (const SentPacket& sent : packets)
        {
            if (sent.packet.GetCommandType() == klhelper::CMD_DATA_STREAM)
            {
                data.push_back(sent);
            }
        }
        return data;
    }

    std::deque<std::function<void()>> strand;
    std::vector<SentPacket> packets;
    std::vector<klhelper::BCommand> delivered;
    std::uint32_t maxPacketSize = 32768;
    bool limitsApply = true;
    std::int64_t micros = 1000000000;
    // Whether the caller counts as running on the manager's strand.
    bool onStrand = false;

    void DeliverCommand(klhelper::BCommand& command) override { delivered.push_back(command); }

protected:
    void Post(std::function<void()> function) override { strand.push_back(std::move(function)); }
    void SendTransportPacket(const klhelper::CCommand& packet, Completion sent) override
    {
        packets.push_back(SentPacket{packet, std::move(sent)});
    }
    std::uint32_t GetMaxPacketSize() const override { return maxPacketSize; }
    bool RateLimitsApply() const override { return limitsApply; }
    std::int64_t NowMicros() const override { return micros; }
    bool RunningOnStrand() const override { return onStrand; }
};

// Keeps the meeting commands (CMD_MEETING_CONTROL) the session sends.
class MeetingCommandRecorder : public klnetwork::CCommandSender
{
public:
    using CCommandSender::CCommandSender;
    void SendCommand(const klhelper::CCommand& command, Completion, Completion, int) override
    {
        if (command.GetCommandType() != klhelper::CMD_MEETING_CONTROL)
        {
            return;
        }
        klhelper::BCommand record;
        record.Parse(command.GetData(), static_cast<std::int32_t>(command.GetLength()));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.push_back(record);
    }
    std::vector<klhelper::BCommand> Sent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    std::vector<klhelper::BCommand> OfType(std::uint8_t type) const
    {
        std::vector<klhelper::BCommand> found;
        for (const auto& command : Sent())
        {
            if (command.GetCommandType() == type)
            {
                found.push_back(command);
            }
        }
        return found;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<klhelper::BCommand> m_sent;
};

// The 48 bytes of stream key material the tests use.
inline std::vector<std::uint8_t> StreamKey()
{
    std::vector<std::uint8_t> key(48);
    for (std::size_t i = 0; i < key.size(); ++i)
    {
        key[i] = static_cast<std::uint8_t>(0x30 + i * 7);
    }
    return key;
}

// One participant's end of a meeting session: its record, its stream
// manager (joined with StreamKey()) and the router's commands to it.
struct StreamEnd
{
    std::shared_ptr<klnetwork::KLSessionInformation> session =
        klnetwork::KLSessionInformationManager::GetInstance().CreateSession(0);
    std::shared_ptr<MeetingCommandRecorder> sender =
        std::make_shared<MeetingCommandRecorder>(*session);
    std::shared_ptr<RecordingSessionControl> control = std::make_shared<RecordingSessionControl>();
    std::shared_ptr<ScriptedStreamManager> manager =
        std::make_shared<ScriptedStreamManager>(*session);
    klhelper::ParticipantIdentifier own;

    explicit StreamEnd(klhelper::ParticipantIdentifier self, bool withKey = true) : own(self)
    {
        session->setup->commandSender = sender;
        // The meeting's router takes meeting commands.
        session->setup->partnerCanMeetingCommands = true;
        // The record's own manager goes, and with it its slot on the
        // meeting-command receiver.
        for (auto& member : session->setup->members)
        {
            if (member == session->setup->streamManager)
            {
                member = manager;
            }
        }
        session->setup->streamManager = manager;
        session->sessionControl = control;
        manager->Initialize();
        const auto key = StreamKey();
        manager->JoinMeeting(own, klhelper::BCommand(klnetwork::meetingcommand::kAddParticipant),
                             key.data(), withKey ? static_cast<std::uint32_t>(key.size()) : 0,
                             true);
    }

    // A router's meeting command to this participant, through the receiver.
    void FromRouter(klhelper::BCommand command)
    {
        if (!command.HasParam(klnetwork::meetingcommand::kParamResult))
        {
            command.AddParamUInt(klnetwork::meetingcommand::kParamResult, 0);
        }
        session->setup->meetingCommandReceiver->ReceivedCommand(command);
    }
    // StreamRegistered (type 1) of a stream; `answerTo` 0 leaves 250 out.
    void Register(const klhelper::ParticipantIdentifier& source, std::uint32_t streamID,
                  std::uint32_t type, std::uint32_t compression, std::uint32_t answerTo = 0,
                  std::uint8_t flag103 = 0, std::uint8_t yields = 0, std::uint8_t priority = 128)
    {
        using namespace klnetwork::meetingcommand;
        klhelper::BCommand command(kRegisterStream, kClass, nullptr);
        command.AddParam(kParamSource, klhelper::SerializeParticipantIdentifier(source));
        command.AddParamUInt(kParamStreamId, streamID);
        command.AddParamUInt(registerstream::kParamStreamType, type);
        command.AddParam(registerstream::kParamPriority, &priority, 1);
        command.AddParam(registerstream::kParamCommandStart, &flag103, 1);
        command.AddParamUInt(registerstream::kParamCompression, compression);
        command.AddParam(registerstream::kParamYieldsCongestion, &yields, 1);
        if (answerTo != 0)
        {
            command.AddParamUInt(klhelper::BCommand::kParamRequestId, answerTo);
        }
        FromRouter(command);
    }
    void Subscribe(std::uint32_t streamID, bool subscribed = true)
    {
        using namespace klnetwork::meetingcommand;
        klhelper::BCommand command(kSubscribeStream, kClass, nullptr);
        command.AddParam(kParamSource, klhelper::SerializeParticipantIdentifier(own));
        command.AddParamUInt(kParamStreamId, streamID);
        const std::uint8_t flag = subscribed ? 1 : 0;
        command.AddParam(subscribestream::kParamSubscribe, &flag, 1);
        FromRouter(command);
    }
    // A product command for the stream with this ID (selector 0).
    void SendOnStream(std::uint32_t streamID, klhelper::BCommand command)
    {
        command.AddParamUInt(klhelper::BCommand::kParamStreamType, streamID);
        manager->OutgoingKLCommand(command);
    }
};

// A product command of `size` payload bytes in parameter 1.
inline klhelper::BCommand ProductCommand(std::uint8_t type, std::uint32_t size,
                                         std::uint8_t fill = 0x5A)
{
    klhelper::BCommand command(type, 4, nullptr);
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(fill + i * 13);
    }
    command.AddParam(1, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return command;
}

}  // namespace kltest
