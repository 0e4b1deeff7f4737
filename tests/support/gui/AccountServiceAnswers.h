#pragma once

// The loopback servers' account service answering what a scripted sender
// holds: each request is handed to the service as the machine's buddy
// record, and its answers go back through the sender's response table as
// the network side delivers them.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "settings/classes/MachineSettings.h"
#include "tests/support/gui/ScriptedAccountSender.h"
#include "tests/support/transport/AccountServiceFixture.h"
#include "tests/support/transport/KeepAliveServerFixture.h"
#include "transport/base/TransportSettings.h"

namespace kltest
{

// The service behind a keep-alive server that has no network side: each
// request the run sends is handed to it as this machine's buddy record, and
// its answers go back to the run as the network side delivers them.
class AccountServiceAnswers
{
    // The keep-alive server listens with the transport's settings.
    struct TransportSettingsScope
    {
        TransportSettingsScope()
        {
            klasiolib::SetTransportSettings(std::make_shared<klnetwork::MachineSettings>());
        }
        ~TransportSettingsScope() { klasiolib::SetTransportSettings(nullptr); }
    };

public:
    AccountServiceAnswers(ScriptedAccountSender& sender, std::uint32_t machineId,
                          std::vector<AccountServiceFixture::TestAccount> accounts)
        : m_sender(sender), m_machineId(machineId), m_service(m_keepAlive, std::move(accounts))
    {
        m_keepAlive.SetBuddyRecordTap([this](const klhelper::BCommand& record, std::uint32_t)
                                      { m_answers.push_back(record); });
        m_service.SetObserver([this](const std::string& line) { m_lines.push_back(line); });
    }
    ~AccountServiceAnswers() { m_keepAlive.SetBuddyRecordTap(nullptr); }

    // Hands every request not yet seen to the service, and its answers back;
    // the number handed. What the service sends on its own goes along.
    int Pump()
    {
        int handed = 0;
        const auto requests = m_sender.Requests();
        for (; m_seen < requests.size(); ++m_seen, ++handed)
        {
            m_keepAlive.DeliverBuddyRecord(requests[m_seen].command, m_machineId);
            Flush();
        }
        return handed + Flush();
    }
    // The commands the service sends on its own (99, 106) go here instead of
    // to the sender's response table.
    void SetCommandSink(std::function<void(const klhelper::BCommand&)> sink)
    {
        m_commandSink = std::move(sink);
    }
    // The contact-list commands the service pushes (any type but the
    // answers, 1, and 99 and 106) go here instead of to the sender's
    // response table, as the service link hands them to the contact list.
    void SetContactListSink(std::function<void(const klhelper::BCommand&)> sink)
    {
        m_contactListSink = std::move(sink);
    }
    // A contact-list request, as the interface sends it over the link to
    // the service process, handed to the service as this machine's record;
    // its answer goes to the contact-list sink.
    void DeliverContactRequest(const klhelper::BCommand& request)
    {
        m_contactRequests.insert(request.GetParamUInt(klhelper::BCommand::kParamCommandId).second);
        m_keepAlive.DeliverBuddyRecord(request, m_machineId);
        Flush();
    }
    // Hands on what the service sent; the number handed.
    int Flush()
    {
        std::vector<klhelper::BCommand> answers;
        answers.swap(m_answers);
        for (klhelper::BCommand& answer : answers)
        {
            klhelper::AddParamUInt8(answer, klhelper::BCommand::kParamCommandClass, 3);
            const std::uint8_t type = answer.GetCommandType();
            if (m_commandSink && (type == 99 || type == 106))
            {
                m_commandSink(answer);
                continue;
            }
            const bool contactAnswer =
                type == 1 && m_contactRequests.erase(answer.GetParamUInt(1).second) != 0;
            if (m_contactListSink && (contactAnswer || (type != 1 && type != 99 && type != 106)))
            {
                m_contactListSink(answer);
                continue;
            }
            m_sender.Deliver(answer);
        }
        return static_cast<int>(answers.size());
    }
    AccountServiceFixture& GetService() { return m_service; }
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    ScriptedAccountSender& m_sender;
    const std::uint32_t m_machineId;
    TransportSettingsScope m_transportSettings;
    KeepAliveServerFixture m_keepAlive;
    AccountServiceFixture m_service;
    std::vector<klhelper::BCommand> m_answers;
    std::function<void(const klhelper::BCommand&)> m_commandSink;
    std::function<void(const klhelper::BCommand&)> m_contactListSink;
    std::vector<std::string> m_lines;
    std::size_t m_seen = 0;
    // The numbers of the contact-list requests waiting for their answers.
    std::set<std::uint32_t> m_contactRequests;
};

}  // namespace kltest
