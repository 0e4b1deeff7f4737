#pragma once

// The real account over a scripted sender, answered by the loopback
// servers' account service: the user settings of a signed-in machine, the
// account made from its parts, and on request the contact-list root the
// login answer fills and the link the contact list's requests travel over.
// Drain hands requests and answers on until nothing is left; SignIn signs
// an account of the service in.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/account/AccountCommandHandler.h"
#include "gui/contacts/account/LoginKey.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "settings/store/SettingsIpcEndpoint.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/AccountServiceAnswers.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace kltest
{

class AccountAtLoopbackService
{
public:
    // The settings link of the interface while the fixture lives.
    enum class Link
    {
        // None is set.
        None,
        // One that records what is sent, set before anything else.
        Recording,
        // The contact list's requests go over it to the service, their
        // answers to the receiver; set once the account exists. The
        // receiver starts over on timers of the test's own.
        ContactListToService,
    };

    struct Options
    {
        std::uint32_t machineId = 0;
        std::vector<AccountServiceFixture::TestAccount> accounts;
        bool upgradesAccounts = false;
        // The account works and calls back on queues of its own instead of
        // the sender's.
        bool ownQueues = false;
        // The commands the service sends on its own (99, 106) reach the
        // account's command handler instead of the sender's answers.
        bool serviceCommandsToHandler = false;
        // A contact-list root that the login answer fills through the
        // receiver, which hears what the service pushes.
        bool contactList = false;
        Link link = Link::None;
    };

    // The account alone, as the interface's sign-in drives it: queues of its
    // own, the service's own commands to its handler, a recording link.
    static Options AccountAlone(std::uint32_t machineId,
                                std::vector<AccountServiceFixture::TestAccount> accounts)
    {
        Options options;
        options.machineId = machineId;
        options.accounts = std::move(accounts);
        options.ownQueues = true;
        options.serviceCommandsToHandler = true;
        options.link = Link::Recording;
        return options;
    }

    explicit AccountAtLoopbackService(Options options)
        : m_options(std::move(options)),
          m_recording(m_options.link == Link::Recording
                          ? std::make_unique<ScopedIpcEndpoint>(
                                std::make_shared<RecordingIpcEndpoint>(1, 0))
                          : nullptr),
          m_link(m_options.link == Link::ContactListToService
                     ? std::make_shared<FakeIpcEndpoint>(
                           klshared::ISettingsIpcEndpoint::kInterfaceProcessType,
                           klshared::ISettingsIpcEndpoint::kServiceProcessType)
                     : nullptr),
          m_timers(m_options.link == Link::ContactListToService
                       ? std::make_shared<ManualTimerSource>()
                       : nullptr),
          m_service(*m_sender, m_options.machineId, m_options.accounts),
          m_root(m_options.contactList ? klgui::CBListRoot::Create(nullptr) : nullptr)
    {
        m_settings = std::make_shared<TestUserSettings>();
        EXPECT_TRUE(m_settings->LoadUserSettings());
        klshared::SetUserSettings(m_settings);
        m_settings->SetProperty(L"Is_Logged_In", klhelper::PropertyValue(true), false,
                                klhelper::ChangedByLogic);
        m_settings->SetProperty(L"ClientIdOfSession",
                                klhelper::PropertyValue(static_cast<int>(m_options.machineId)),
                                false, klhelper::ChangedByLogic);
        if (m_options.serviceCommandsToHandler)
        {
            m_service.SetCommandSink(
                [this](const klhelper::BCommand& command)
                {
                    if (m_handler)
                    {
                        m_handler->HandleCommand(std::make_shared<klhelper::BCommand>(command));
                    }
                });
        }
        if (m_options.link == Link::ContactListToService)
        {
            Receive::Shutdown();
            Receive::Initialize(m_timers);
        }
        if (m_options.contactList)
        {
            m_root->SetLoginResponseHandler(
                [](const std::shared_ptr<klhelper::BCommand>& answer, const std::wstring& password)
                { Receive::ReceivedLoginResponse(*answer, password); });
            klgui::CBListRoot::SetInstance(m_root);
            m_service.SetContactListSink([](const klhelper::BCommand& record)
                                         { Receive::ProcessCommand(record); });
        }
    }
    ~AccountAtLoopbackService()
    {
        if (m_account)
        {
            m_account->Shutdown();
        }
        m_account.reset();
        Drain();
        m_sender->GetHandler()->Clear();
        if (m_options.link == Link::ContactListToService)
        {
            Receive::Shutdown();
        }
        if (m_options.contactList)
        {
            klgui::CBListRoot::SetInstance(nullptr);
        }
        if (m_options.link == Link::ContactListToService)
        {
            klshared::SetSettingsIpcEndpoint(nullptr);
        }
        klshared::SetUserSettings(nullptr);
    }
    AccountAtLoopbackService(const AccountAtLoopbackService&) = delete;
    AccountAtLoopbackService& operator=(const AccountAtLoopbackService&) = delete;

    // Makes the account from its parts, once, and hands on what it sent.
    void CreateAccount()
    {
        if (m_account)
        {
            return;
        }
        klguibackend::Detail::Account::Parts parts;
        parts.callbackDispatcher = m_options.ownQueues ? m_callbacks : m_sender->GetDispatcher();
        parts.workDispatcher = m_options.ownQueues ? m_work : m_sender->GetDispatcher();
        parts.legacyBuddyList = m_root;
        parts.sender = m_sender;
        parts.settings = m_settings;
        if (m_options.serviceCommandsToHandler)
        {
            parts.makeCommandHandler = [this](const std::shared_ptr<klclientbase::IDispatcher>& d)
            {
                m_handler = std::make_shared<klguibackend::Detail::AccountCommandHandler>(d);
                return m_handler;
            };
        }
        else
        {
            parts.makeCommandHandler = [](const std::shared_ptr<klclientbase::IDispatcher>& d)
            { return std::make_shared<klguibackend::Detail::AccountCommandHandler>(d); };
        }
        const bool upgrades = m_options.upgradesAccounts;
        parts.upgradesAccounts = [upgrades] { return upgrades; };
        parts.announceSignIn = [] {};
        m_account = klguibackend::Detail::Account::Create(std::move(parts));
        Drain();
        if (m_options.link == Link::ContactListToService)
        {
            klshared::SetSettingsIpcEndpoint(m_link);
        }
    }

    // Signs the service's account in with its password (the account is made
    // first if there is none); a two-factor prompt is cancelled. A detached
    // key keeps the password the sign-in's and makes no token.
    void SignIn(const std::wstring& name, const std::wstring& password, bool detached = true)
    {
        CreateAccount();
        auto key = std::make_shared<klguibackend::Detail::LoginKey>(detached);
        key->SetAccountName(name);
        key->SetPassword(password);
        key->SetTwoFactorPrompt([](klguibackend::Account::TwoFactorCompletion completion)
                                { completion(0, true); });
        auto callback = std::make_shared<klguibackend::ResultAndErrorCallback<
            std::shared_ptr<klguibackend::Account::LoginResult>>>();
        callback->onResult = [](const std::shared_ptr<klguibackend::Account::LoginResult>&) {};
        callback->onError = [](const klguibackend::ErrorCode&) {};
        m_account->Login(key, callback);
        Drain();
    }

    // The account's queued work and callbacks, its requests to the service
    // and the service's answers, the contact list's requests over the link,
    // until nothing is left to hand on. The service answers only once the
    // queues are empty.
    void Drain()
    {
        for (;;)
        {
            const int ran = m_work->RunAll() + m_callbacks->RunAll() + m_sender->RunPosted();
            if (ran != 0)
            {
                continue;
            }
            int handed = m_service.Pump();
            if (m_link)
            {
                for (const auto& sent : m_link->TakeSent())
                {
                    m_service.DeliverContactRequest(sent.command);
                    ++handed;
                }
            }
            if (handed == 0)
            {
                return;
            }
        }
    }

    const std::shared_ptr<TestUserSettings>& Settings() const { return m_settings; }
    AccountServiceAnswers& Service() { return m_service; }
    const std::shared_ptr<ScriptedAccountSender>& Sender() const { return m_sender; }
    // Empty until CreateAccount or SignIn made it.
    const std::shared_ptr<klguibackend::Detail::Account>& GetAccount() const { return m_account; }
    // Empty without the contact-list option.
    const std::shared_ptr<klgui::CBListRoot>& Root() const { return m_root; }

private:
    using Receive = klgui::CBuddyClientReceive;

    const Options m_options;
    SettingsTestHome m_home;
    std::unique_ptr<ScopedIpcEndpoint> m_recording;
    std::shared_ptr<TestUserSettings> m_settings;
    std::shared_ptr<FakeIpcEndpoint> m_link;
    std::shared_ptr<ManualTimerSource> m_timers;
    std::shared_ptr<ScriptedAccountSender> m_sender = std::make_shared<ScriptedAccountSender>();
    std::shared_ptr<QueueDispatcher> m_work = std::make_shared<QueueDispatcher>();
    std::shared_ptr<QueueDispatcher> m_callbacks = std::make_shared<QueueDispatcher>();
    AccountServiceAnswers m_service;
    std::shared_ptr<klguibackend::Detail::AccountCommandHandler> m_handler;
    std::shared_ptr<klgui::CBListRoot> m_root;
    std::shared_ptr<klguibackend::Detail::Account> m_account;
};

}  // namespace kltest
