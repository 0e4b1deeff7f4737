#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "settings/store/SettingsIpcEndpoint.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/gui/ContactListServiceModel.h"

namespace kltest
{

// The contact-list server on the far side of the IPC link, for the
// interface's contact-list requests: the server's model of the contact list
// answers the class-3 requests that reach the service when Pump runs, and
// the answers go through the receiver's command dispatch, as the link would
// deliver them.
// A fresh contact-list root, the receiver's response timer on a manual
// clock and the IPC endpoint are installed for the fixture's lifetime.
// One test thread.
class FakeContactListServer
{
public:
    using Group = ContactListServiceModel::Group;
    using Session = ContactListServiceModel::Session;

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
        Group group;
        group.id = id;
        group.wrappedKey = std::move(key);
        groups[name] = group;
    }

    void AdvanceClock(std::chrono::milliseconds step) { m_timers->Advance(step); }
    klgui::CBListRoot& Root() { return *m_root; }
    FakeIpcEndpoint& Endpoint() { return *m_endpoint; }

    // The server's side; the members below are its knobs and the list of
    // the one account the root signs in (its requests are answered from
    // that list whatever account they name).
    ContactListServiceModel model;
    std::map<std::wstring, Group>& groups = model.ListOf(kAccount).groups;
    std::map<std::uint32_t, Session>& sessions = model.ListOf(kAccount).sessions;
    std::set<std::uint8_t>& silentTypes = model.silentTypes;
    // The answers to message requests (type 38) by message ID, sent with
    // mode 1 (store); an ID without an answer gets none.
    std::map<std::uint32_t, klhelper::BCommand> masterMessages;
    // Request types answered with this error code.
    std::map<std::uint8_t, std::uint32_t>& failingTypes = model.failingTypes;
    // A create request answered with success but without a number.
    bool& createWithoutNumber = model.createWithoutNumber;
    std::uint32_t& nextSessionNumber = model.nextSessionNumber;
    std::uint32_t& nextGroupId = model.nextGroupId;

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

    static constexpr std::uint32_t kAccount = 0;

    void Answer(const klhelper::BCommand& request)
    {
        std::vector<ContactListServiceModel::Outgoing> out;
        // The answer of a silent type given on the test's order.
        const std::set<std::uint8_t> silent = std::exchange(model.silentTypes, {});
        model.Answer(kAccount, request, out);
        model.silentTypes = silent;
        for (const auto& outgoing : out)
        {
            Deliver(outgoing.record);
        }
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
