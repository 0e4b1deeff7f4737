#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/FakeIpcEndpoint.h"

namespace kltest
{

// The network side of one session as the interface's participant manager
// sees it: the meeting commands (class 6) that the service sends for the
// session, written here from their documented parameters, and fed in order
// through the fake endpoint's dispatch as the link's receive thread would.
// The manager's results are kept per fed command. What the manager sends
// goes to the same endpoint and is read back from it.
class ScriptedNetworkSide
{
public:
    using Command = std::shared_ptr<klhelper::BCommand>;
    using Identifier = klhelper::ParticipantIdentifier;

    ScriptedNetworkSide(FakeIpcEndpoint& endpoint,
                        const std::shared_ptr<klshared::CParticipantManager>& manager)
        : m_endpoint(endpoint)
    {
        std::weak_ptr<klshared::CParticipantManager> weak = manager;
        m_endpoint.SetDispatch(
            [this, weak](const Command& command)
            {
                if (const auto target = weak.lock())
                {
                    results.push_back(target->Received_MeetingCommand(command));
                }
            });
    }
    ~ScriptedNetworkSide() { m_endpoint.SetDispatch(nullptr); }
    ScriptedNetworkSide(const ScriptedNetworkSide&) = delete;
    ScriptedNetworkSide& operator=(const ScriptedNetworkSide&) = delete;

    // Feeds the commands in order; the results of these commands.
    std::vector<int> Play(const std::vector<Command>& script)
    {
        const std::size_t first = results.size();
        for (const Command& command : script)
        {
            m_endpoint.Feed(command);
        }
        return std::vector<int>(results.begin() + static_cast<std::ptrdiff_t>(first),
                                results.end());
    }
    int Play(const Command& command) { return Play(std::vector<Command>{command}).at(0); }

    // --- Meeting commands. Each carries the class and error 0.

    static Command Meeting(std::uint8_t type)
    {
        auto command = std::make_shared<klhelper::BCommand>(type, 6, nullptr);
        command->AddParamUInt(4, 0);
        return command;
    }
    static Command MeetingWithStream(std::uint8_t type, std::uint32_t streamID)
    {
        Command command = Meeting(type);
        command->AddParamUInt(3, streamID);
        return command;
    }
    // A stream registered by the router: source, ID, type, the registration
    // values and, towards the registering participant, the request's ID.
    static Command RegisterStream(std::uint32_t streamID, Identifier source,
                                  std::uint32_t streamType, std::uint64_t requiredFeatures = 1,
                                  std::uint32_t requestID = 0)
    {
        Command command = MeetingWithStream(1, streamID);
        AddIdentifier(*command, 1, source);
        command->AddParamUInt(100, streamType);
        AddByte(*command, 101, 192);
        AddByte(*command, 102, 1);
        AddByte(*command, 103, 1);
        command->AddParamUInt(105, 2);
        AddByte(*command, 106, 1);
        AddUInt64(*command, 107, requiredFeatures);
        command->AddParamUInt(108, 9);
        if (requestID != 0)
        {
            command->AddParamUInt(250, requestID);
        }
        return command;
    }
    static Command CloseStream(std::uint32_t streamID) { return MeetingWithStream(2, streamID); }
    // Parameter 2 names the subscriber; `sender`, when valid, goes into
    // parameter 1 as the router's source.
    static Command Subscribe(std::uint32_t streamID, Identifier subscriber, bool subscribed,
                             Identifier sender = Identifier())
    {
        Command command = MeetingWithStream(3, streamID);
        AddIdentifier(*command, 2, subscriber);
        if (sender != Identifier())
        {
            AddIdentifier(*command, 1, sender);
        }
        AddByte(*command, 100, subscribed ? 1 : 0);
        return command;
    }
    // The removed participant in parameter 1 (as the router sends it) and,
    // when valid, the one named in parameter 101.
    static Command RemoveParticipant(Identifier removed, Identifier named = Identifier())
    {
        Command command = Meeting(5);
        AddIdentifier(*command, 1, removed);
        if (named != Identifier())
        {
            AddIdentifier(*command, 101, named);
        }
        return command;
    }
    static Command SynchronizationComplete() { return Meeting(13); }

    // Participant-manager commands (type 11) as the administrating manager
    // confirmed them (distribution state 3).
    static Command Manager(std::uint8_t subType)
    {
        Command command = Meeting(11);
        AddByte(*command, 100, subType);
        command->AddParamUInt(101, 3);
        return command;
    }
    static Command Participant(Identifier identifier, std::uint32_t roles, const std::wstring& name,
                               bool visible = true)
    {
        Command command = Manager(252);
        AddIdentifier(*command, 120, identifier);
        command->AddParamUInt(121, roles);
        AddByte(*command, 123, visible ? 1 : 0);
        command->AddParam(124, name);
        return command;
    }
    static Command Rights(Identifier identifier, std::uint32_t subject, std::uint32_t bits)
    {
        Command command = Manager(254);
        command->AddParamUInt(110, subject);
        command->AddParamUInt(111, bits);
        AddIdentifier(*command, 113, identifier);
        return command;
    }
    static Command GeneralRight(Identifier identifier, std::uint32_t type, bool value)
    {
        Command command = Manager(247);
        AddIdentifier(*command, 150, identifier);
        command->AddParamUInt(151, type);
        AddByte(*command, 152, value ? 1 : 0);
        return command;
    }
    static Command MeetingSetting(std::uint32_t type, bool value)
    {
        Command command = Manager(245);
        command->AddParamUInt(160, type);
        AddByte(*command, 161, value ? 1 : 0);
        return command;
    }
    // An access rule whose participant list is `list` as raw bytes.
    static Command AccessRuleWithList(Identifier owner, std::uint32_t subject, std::uint32_t type,
                                      const std::vector<std::uint8_t>& list)
    {
        Command command = Manager(250);
        AddIdentifier(*command, 130, owner);
        command->AddParamUInt(132, subject);
        command->AddParamUInt(133, type);
        command->AddParam(135, list.data(), static_cast<std::int32_t>(list.size()));
        return command;
    }

    static void AddByte(klhelper::BCommand& command, std::uint8_t number, std::uint8_t value)
    {
        command.AddParam(number, &value, 1);
    }
    static void AddUInt64(klhelper::BCommand& command, std::uint8_t number, std::uint64_t value)
    {
        std::uint8_t bytes[8];
        klhelper::WriteLE64(bytes, value);
        command.AddParam(number, bytes, 8);
    }
    static void AddIdentifier(klhelper::BCommand& command, std::uint8_t number,
                              Identifier identifier)
    {
        AddUInt64(command, number, static_cast<std::uint64_t>(identifier.ToInt64()));
    }

    // The manager's result of every command fed so far.
    std::vector<int> results;

private:
    FakeIpcEndpoint& m_endpoint;
};

}  // namespace kltest
