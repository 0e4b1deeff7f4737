#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/contacts/CBListRoot.h"
#include "gui/contacts/CBuddyClientReceive.h"
#include "settings/store/SettingsIpcEndpoint.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/FakeIpcEndpoint.h"

namespace kltest
{

// The contact-list server on the far side of the IPC link, for the
// interface's contact-list requests. It keeps groups (with their wrapped
// keys, as the server stores them) and instant-support sessions, and answers
// the class-3 requests that reach the service when Pump runs: the answers go
// through the receiver's command dispatch, as the link would deliver them.
// A fresh contact-list root, the receiver's response timer on a manual
// clock and the IPC endpoint are installed for the fixture's lifetime.
// One test thread.
class FakeContactListServer
{
public:
    struct Session
    {
        std::uint8_t state = 1;
        std::uint32_t groupId = 0;
        std::wstring validUntil;  // ISO basic form, empty for none
    };

    FakeContactListServer()
    {
        klshared::SetSettingsIpcEndpoint(m_endpoint);
        // The receiver is process-wide: this server takes it over.
        klgui::CBuddyClientReceive::Shutdown();
        klgui::CBuddyClientReceive::Initialize(m_timers);
        klgui::CBListRoot::SetInstance(m_root);
    }
    ~FakeContactListServer()
    {
        klgui::CBuddyClientReceive::Shutdown();
        klgui::CBListRoot::SetInstance(nullptr);
        klshared::SetSettingsIpcEndpoint(nullptr);
    }
    FakeContactListServer(const FakeContactListServer&) = delete;
    FakeContactListServer& operator=(const FakeContactListServer&) = delete;

    // Answers every request sent so far, and those sent while answering,
    // until none is left. Requests of a type in `silentTypes` stay
    // unanswered.
    void Pump()
    {
        for (;;)
        {
            const auto sent = m_endpoint->TakeSent();
            if (sent.empty())
            {
                return;
            }
            for (const auto& request : sent)
            {
                m_requests.push_back(request.command);
                if (silentTypes.count(request.command.GetCommandType()) != 0)
                {
                    continue;
                }
                if (request.command.GetCommandType() == kMessageRequestType)
                {
                    AnswerMessageRequest(request);
                }
                else
                {
                    Answer(request.command);
                }
            }
        }
    }

    // Pushes a master message (type 31, kind 6) in `mode` (1 store, 2 show;
    // 0 leaves the mode out) as the link delivers it to the receiver.
    void PushMasterMessage(klhelper::BCommand message, int mode)
    {
        klhelper::BCommand pushed(std::move(message));
        pushed.SetCommandType(kMessageToClientType);
        pushed.AddParamUInt(7, 6);
        if (mode != 0)
        {
            pushed.AddParamUInt(30, static_cast<std::uint32_t>(mode));
        }
        klgui::CBuddyClientReceive::ProcessCommand(pushed);
    }

    // Answers one request now, also one of a silent type.
    void AnswerRequest(const klhelper::BCommand& request) { Answer(request); }

    // Every request the server has seen, in order.
    const std::vector<klhelper::BCommand>& Requests() const { return m_requests; }
    std::vector<int> RequestTypes() const
    {
        std::vector<int> types;
        for (const auto& request : m_requests)
        {
            types.push_back(request.GetCommandType());
        }
        return types;
    }
    const klhelper::BCommand* LastRequest(std::uint8_t type) const
    {
        for (auto request = m_requests.rbegin(); request != m_requests.rend(); ++request)
        {
            if (request->GetCommandType() == type)
            {
                return &*request;
            }
        }
        return nullptr;
    }

    void AddGroup(const std::wstring& name, std::uint32_t id, klhelper::ByteArrayTuple key = {})
    {
        groups[name] = Group{id, std::move(key)};
    }

    void AdvanceClock(std::chrono::milliseconds step) { m_timers->Advance(step); }
    klgui::CBListRoot& Root() { return *m_root; }
    FakeIpcEndpoint& Endpoint() { return *m_endpoint; }

    struct Group
    {
        std::uint32_t id = 0;
        klhelper::ByteArrayTuple wrappedKey;
    };
    std::map<std::wstring, Group> groups;
    std::map<std::uint32_t, Session> sessions;
    std::set<std::uint8_t> silentTypes;
    // The answers to message requests (type 38) by message ID, sent with
    // mode 1 (store); an ID without an answer gets none.
    std::map<std::uint32_t, klhelper::BCommand> masterMessages;
    // Request types answered with this error code.
    std::map<std::uint8_t, std::uint32_t> failingTypes;
    // A create request answered with success but without a number.
    bool createWithoutNumber = false;
    std::uint32_t nextSessionNumber = 12345678;
    std::uint32_t nextGroupId = 700;

private:
    static constexpr std::uint8_t kMessageRequestType = 38;
    static constexpr std::uint8_t kMessageToClientType = 31;

    void AnswerMessageRequest(const FakeIpcEndpoint::Sent& request)
    {
        const auto found = masterMessages.find(request.command.GetParamUInt(1).second);
        if (found == masterMessages.end())
        {
            return;
        }
        klhelper::BCommand answer(found->second);
        answer.AddParamUInt(klhelper::BCommand::kParamRequestId, request.id);
        answer.AddParamUInt(30, 1);
        m_endpoint->Answer(answer);
    }

    void Answer(const klhelper::BCommand& request)
    {
        klhelper::BCommand answer(1);
        answer.AddParamUInt(1, request.GetParamUInt(klhelper::BCommand::kParamCommandId).second);
        const std::uint8_t type = request.GetCommandType();
        const auto failing = failingTypes.find(type);
        if (failing != failingTypes.end())
        {
            answer.AddParamUInt(2, failing->second);
            answer.AddParam(14, std::wstring(L"refused by the server"));
            Deliver(answer);
            return;
        }
        answer.AddParamUInt(2, 0);
        switch (type)
        {
            case 156:
            {
                const auto group = groups.find(request.GetParamString(200).second);
                if (group == groups.end())
                {
                    answer.AddParamUInt(2, 5);
                    answer.AddParam(14, std::wstring(L"no such group"));
                    break;
                }
                answer.AddParamUInt(200, group->second.id);
                if (!group->second.wrappedKey.Empty())
                {
                    answer.AddParam(201, group->second.wrappedKey);
                }
                break;
            }
            case 10:
            {
                const std::wstring name = request.GetParamString(10).second;
                const std::uint32_t id = nextGroupId++;
                groups[name] = Group{id, request.GetParam(89)};
                answer.AddParamUInt(17, id);
                answer.AddParam(10, name);
                break;
            }
            case 93:
                for (auto& group : groups)
                {
                    if (group.second.id == request.GetParamUInt(17).second)
                    {
                        group.second.wrappedKey = request.GetParam(89);
                    }
                }
                break;
            case 129:
                if (!createWithoutNumber)
                {
                    const std::uint32_t number = nextSessionNumber++;
                    sessions[number] = Session{1, request.GetParamUInt(202).second, {}};
                    answer.AddParamUInt(200, number);
                }
                break;
            case 132:
            {
                const std::uint32_t number = request.GetParamUInt(200).second;
                const auto session = sessions.find(number);
                if (session == sessions.end())
                {
                    answer.AddParamUInt(2, 7);
                    answer.AddParam(14, std::wstring(L"no such session"));
                    break;
                }
                answer.AddParamUInt(200, number);
                answer.AddParamUInt(202, session->second.groupId);
                const std::uint8_t state = session->second.state;
                answer.AddParam(223, &state, 1);
                if (!session->second.validUntil.empty())
                {
                    answer.AddParam(225, session->second.validUntil);
                }
                answer.AddParam(204, std::wstring(L"Customer"));
                break;
            }
            case 56:
                answer.AddParamUInt(6, 4001);
                answer.AddParamUInt(22, 4002);
                answer.AddParamUInt(18, 4003);
                break;
            default:
                break;
        }
        Deliver(answer);
    }

    void Deliver(const klhelper::BCommand& answer)
    {
        klgui::CBuddyClientReceive::ProcessCommand(answer);
    }

    std::shared_ptr<FakeIpcEndpoint> m_endpoint =
        std::make_shared<FakeIpcEndpoint>(klshared::ISettingsIpcEndpoint::kInterfaceProcessType,
                                          klshared::ISettingsIpcEndpoint::kServiceProcessType);
    std::shared_ptr<ManualTimerSource> m_timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<klgui::CBListRoot> m_root = klgui::CBListRoot::Create();
    std::vector<klhelper::BCommand> m_requests;
};

}  // namespace kltest
