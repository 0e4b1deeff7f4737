#pragma once

// What the participant-list entries' tests share: a session of either side
// with its channel and participant manager (fed as the network side would),
// recording services, the user settings, and a main loop on which modal
// notices are answered.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/entries/SessionListServices.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/UserSettingsFixtures.h"

namespace sessionlist_entry_test
{

using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Bytes = std::vector<std::uint8_t>;
using Manager = klclientbase::CParticipantManagerBase;

constexpr std::uint32_t kPresenter = klhelper::RolePresenter;
constexpr std::uint32_t kSpectator = klhelper::RoleSpectator;
constexpr std::uint32_t kOrganizer = klhelper::RoleOrganizer;
// The version code of this client; older clients announce smaller ones.
constexpr std::uint32_t kCurrentVersion = 25;

inline Bytes BytesOf(const klhelper::ByteArrayTuple& tuple)
{
    const auto* data = tuple.data.get();
    return data ? Bytes(data, data + tuple.length) : Bytes();
}

inline Bytes Param(const BCommand& command, std::uint8_t number)
{
    return BytesOf(command.GetParam(number));
}

// The 8 bytes of an identifier, low word first, each little-endian.
inline Bytes IdentifierBytes(std::int32_t high, std::uint32_t low)
{
    Bytes bytes;
    for (int shift = 0; shift < 32; shift += 8)
    {
        bytes.push_back(static_cast<std::uint8_t>(low >> shift));
    }
    for (int shift = 0; shift < 32; shift += 8)
    {
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(high) >> shift));
    }
    return bytes;
}

inline Bytes U32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

inline std::string Text(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

// A session of either side with its own channel and participant manager.
class EntrySession : public klgui::CServerClientBaseGUI
{
public:
    static std::shared_ptr<EntrySession> Make(std::uint32_t sessionID,
                                              klshared::TConnectionMode mode, int side,
                                              const ParticipantIdentifier& me)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = sessionID;
        param->connectionMode = mode;
        auto session = std::make_shared<EntrySession>(param, side);
        session->SetSelfReference(session);
        auto socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(sessionID);
        session->SetPseudoSocket(socket);
        const auto manager = param->GetParticipantManager();
        manager->SetMyParticipantIdentifier(me);
        manager->SetSynchronisationRunning();
        manager->Received_MeetingCommand(kltest::ScriptedNetworkSide::SynchronizationComplete());
        return session;
    }

    EntrySession(std::shared_ptr<klshared::CConnectParam> param, int side)
        : CServerClientBaseGUI(std::move(param)), m_side(side)
    {
    }
    int GetEndpointSide() const override { return m_side; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return GetConnectParam()->accessControl;
    }
    int StartDirectionChange(bool checkFirst, std::uint64_t participant) override
    {
        directionChanges.emplace_back(checkFirst, participant);
        return directionChangeAnswer;
    }

    // A participant as the network side announces it.
    void Add(const ParticipantIdentifier& id, std::uint32_t roles, const std::wstring& name,
             std::optional<std::uint32_t> accountID = std::nullopt,
             std::uint32_t version = kCurrentVersion)
    {
        const klhelper::CParticipant record(id, roles, name, accountID, true, 2, {}, version, "");
        GetParticipantManager()->AddOrUpdateParticipant(
            Manager::BuildParticipantRecord(id, record));
    }
    // A change as the network side confirms it.
    void Apply(BCommand command)
    {
        command.AddParamUInt(Manager::kParamDistribution, Manager::kConfirmed);
        GetParticipantManager()->UpdateManagerByCommand(command);
    }
    std::uint32_t SocketID() const { return GetPseudoSocket()->GetSocketID(); }

    std::vector<std::pair<bool, std::uint64_t>> directionChanges;
    int directionChangeAnswer = 1;

private:
    const int m_side;
};

// The incoming session object's side of the rows, recorded.
class RecordingIncomingActions : public klgui::IIncomingSessionEntryActions
{
public:
    struct Request
    {
        std::uint32_t item;
        ParticipantIdentifier participant;
        ParticipantIdentifier second;
    };

    int GetLocalRemoteControl() const override { return localRemoteControl; }
    int GetAppliedRemoteControl() const override { return appliedRemoteControl; }
    bool IsPartnerInputDisabled() const override { return inputDisabled; }
    bool SendAccessControlRequest(std::uint32_t item, const ParticipantIdentifier& participant,
                                  const ParticipantIdentifier& second) override
    {
        requests.push_back({item, participant, second});
        return requestGoesOut;
    }
    void SetPartnerInputDisabled(bool disable) override { inputChanges.push_back(disable); }

    int localRemoteControl = 0;
    int appliedRemoteControl = 0;
    bool inputDisabled = false;
    bool requestGoesOut = true;
    std::vector<Request> requests;
    std::vector<bool> inputChanges;
};

// A connection-information window that counts how many are open.
class CountedConnectionInfo : public klgui::IConnectionInfoWindow
{
public:
    CountedConnectionInfo(std::shared_ptr<int> open, std::wstring name)
        : m_open(std::move(open)), name(std::move(name))
    {
        ++*m_open;
    }
    ~CountedConnectionInfo() override { --*m_open; }
    void Show() override { shown = true; }

private:
    const std::shared_ptr<int> m_open;

public:
    const std::wstring name;
    bool shown = false;
};

// A box the person sees, as its window prints it.
struct ShownBox
{
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
};

class SessionListEntryFixture : public ::testing::Test
{
protected:
    SessionListEntryFixture()
    {
        klshared::SetUserSettings(settings);
        klgui::MessageBoxEnvironment::Set({main.loop.get(), timers});
        InstallServices();
    }
    ~SessionListEntryFixture() override
    {
        klgui::SetSessionListServices({});
        klgui::MessageBoxEnvironment::Set({});
        klgui::CWidgetManager::ReleaseInstance();
        klshared::SetUserSettings(nullptr);
    }

    // The services, answering from the fixture's fields; a test changes
    // the fields or replaces single entries.
    void InstallServices()
    {
        klgui::SessionListServices services;
        services.contactListExists = [this] { return contactListExists; };
        services.contactListSignedIn = [this] { return signedIn; };
        services.isContact = [this](std::uint32_t account) { return contacts.count(account) != 0; };
        services.firstUnsharedSyncGroup = [this] { return group; };
        services.requestAddContact = [this](std::uint32_t account, std::uint32_t groupID)
        { addedContacts.emplace_back(account, groupID); };
        services.anyOutgoingSessionBusy = [this] { return outgoingBusy; };
        services.anyIncomingFileTransfer = [this] { return incomingTransfer; };
        services.findOutgoingSession = [this](std::uint32_t id) { return Find(outgoing, id); };
        services.findIncomingSession = [this](std::uint32_t id) { return Find(incoming, id); };
        services.closeFileTransfer = [this](const std::shared_ptr<klgui::CServerClientBaseGUI>& s)
        { closedFileTransfers.push_back(s->GetSessionID()); };
        services.incomingSessionActions =
            [this](const std::shared_ptr<klgui::CServerClientBaseGUI>& session)
            -> std::shared_ptr<klgui::IIncomingSessionEntryActions>
        { return Find(incoming, session->GetSessionID()) ? incomingActions : nullptr; };
        services.findSessionForParticipant = [this](const ParticipantIdentifier& participant)
        {
            const auto found = socketsOfParticipants.find(participant.ToInt64());
            return found == socketsOfParticipants.end() ? nullptr : found->second;
        };
        services.makeConnectionInfo =
            [this](const std::shared_ptr<klgui::CServerClientBaseGUI>&, const std::wstring& name)
        {
            auto window = std::make_shared<CountedConnectionInfo>(openConnectionInfos, name);
            lastConnectionInfo = window;
            return window;
        };
        klgui::SetSessionListServices(std::move(services));
    }

    static std::shared_ptr<klgui::CServerClientBaseGUI> Find(
        const std::vector<std::shared_ptr<EntrySession>>& sessions, std::uint32_t id)
    {
        for (const auto& session : sessions)
        {
            if (session->GetSessionID() == id)
            {
                return session;
            }
        }
        return nullptr;
    }

    // Runs `action` on the main loop, answering every notice it shows with
    // its button; what the notices showed lands in `notices`. The boxes
    // that wait for an answer (kept open) are left alone.
    void Act(const std::function<void()>& action)
    {
        main.RunWith(
            [&]
            {
                PostAnswerer();
                action();
                main.loop->Stop(0);
            });
    }

    // Visible box windows: title, message and buttons.
    static std::vector<ShownBox> OpenBoxes()
    {
        std::vector<ShownBox> boxes;
        for (const auto& window : klplatform::HeadlessWindow::All())
        {
            const auto message = window->GetLabel("Message");
            if (window->IsVisible() && message)
            {
                boxes.push_back({window->GetTitle(), *message, window->GetButtonTitles()});
            }
        }
        return boxes;
    }

    // The commands that left a pseudo socket (channel flags 136), in order.
    std::vector<BCommand> SocketCommands()
    {
        std::vector<BCommand> commands;
        for (const auto& sent : endpoint->TakeSent())
        {
            if (sent.command.GetParamUInt(251).second == 136)
            {
                commands.push_back(sent.command);
            }
        }
        return commands;
    }

    std::int64_t Setting(const wchar_t* key) { return settings->GetInt64(key); }
    void SetSetting(const wchar_t* key, std::int64_t value)
    {
        settings->SetProperty(key, klhelper::PropertyValue(value), false, klhelper::ChangedByLogic);
    }

    const std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1 | 2);
    kltest::ScopedSessionEndpoint installed{endpoint};
    const std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    kltest::MainThreadTestLoop main;
    const std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();

    // What the services answer.
    bool contactListExists = true;
    bool signedIn = true;
    std::set<std::uint32_t> contacts;
    std::optional<std::uint32_t> group = 77;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> addedContacts;
    bool outgoingBusy = false;
    bool incomingTransfer = false;
    std::vector<std::shared_ptr<EntrySession>> outgoing;
    std::vector<std::shared_ptr<EntrySession>> incoming;
    std::vector<std::uint32_t> closedFileTransfers;
    std::shared_ptr<RecordingIncomingActions> incomingActions =
        std::make_shared<RecordingIncomingActions>();
    std::map<std::int64_t, std::shared_ptr<klshared::CPseudoSocket>> socketsOfParticipants;
    std::shared_ptr<int> openConnectionInfos = std::make_shared<int>(0);
    std::weak_ptr<CountedConnectionInfo> lastConnectionInfo;
    std::vector<ShownBox> notices;

private:
    // Answers the notices (titles of the boxes that only tell) as they
    // appear during a modal run, and looks again after each unit of work.
    void PostAnswerer()
    {
        main.loop->Post(
            [this]
            {
                const std::set<std::string> noticeTitles = {
                    Text(L"IDS_FILETRANSFER_RUNNING_CAPTION"),
                    Text(L"IDS_PARTNER_HAS_OLD_VERSION_CAPTION")};
                for (const auto& window : klplatform::HeadlessWindow::All())
                {
                    const auto message = window->GetLabel("Message");
                    if (window->IsVisible() && message && noticeTitles.count(window->GetTitle()))
                    {
                        notices.push_back(
                            {window->GetTitle(), *message, window->GetButtonTitles()});
                        window->Press(Text(L"IDS_OK"));
                    }
                }
                PostAnswerer();
            });
    }
};

}  // namespace sessionlist_entry_test
