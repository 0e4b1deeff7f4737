#pragma once

// Shared set-up of the incoming side's tests: the interface's settings in a
// temporary home, the fake service link that captures every command with
// its mask, the meeting window blacklist as the application installs it, a
// main-thread queue the test runs itself, a recorder that notes
// what it is handed, and builders of the service's and the partner's
// commands. The service side is scripted through the manager's command
// entry, as the link's receive thread would call it; the partner through
// the session's pseudo socket.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerGUI.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/MultipleSessionManager.h"
#include "gui/server/ServerMainThread.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/server/incoming/IncomingWidgetServices.h"
#include "gui/server/panel/MeetingWindowBlacklist.h"
#include "gui/server/recording/IServerSessionRecorder.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/channel/CPseudoSocket.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/QueueExecutor.h"

namespace kltest
{

// Notes what the session hands its recorder; answers the key-frame
// questions as told.
class SpyRecorder : public klgui::IServerSessionRecorder
{
public:
    void Attach(const std::weak_ptr<klgui::IRecordedSession>& session) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_session = session;
    }
    void AutoStart() override { ++autoStarts; }
    bool CanCreateKeyFrame() override
    {
        ++canCreateQuestions;
        return canCreate;
    }
    bool IsKeyFrameDue() override
    {
        ++dueQuestions;
        return due;
    }
    void CreateKeyFrame() override { ++keyFrames; }
    void RecordCommand(const klhelper::BCommand& command) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recorded.push_back(command);
    }
    bool IsRecording() const override { return recording; }
    bool IsStarting() const override { return false; }
    bool StopRecording() override
    {
        ++stops;
        recording = false;
        return true;
    }
    void ReceivedScreenImage(const std::shared_ptr<klhelper::BCommand>&) override { ++images; }
    void OnSessionEnded() override { ++sessionEnds; }

    std::vector<klhelper::BCommand> Recorded()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_recorded;
    }
    std::vector<int> RecordedTypes()
    {
        std::vector<int> types;
        for (const auto& command : Recorded())
        {
            types.push_back(command.GetCommandType());
        }
        return types;
    }
    std::shared_ptr<klgui::IRecordedSession> Session()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_session.lock();
    }

    bool canCreate = false;
    bool due = false;
    bool recording = false;
    int autoStarts = 0;
    int canCreateQuestions = 0;
    int dueQuestions = 0;
    int keyFrames = 0;
    int stops = 0;
    int images = 0;
    int sessionEnds = 0;

private:
    std::mutex m_mutex;
    std::weak_ptr<klgui::IRecordedSession> m_session;
    std::vector<klhelper::BCommand> m_recorded;
};

// The service's session information (class 2, type 5).
struct SessionInformation
{
    std::uint32_t sessionID = 0;
    std::uint32_t mode = 1;
    std::uint32_t partnerID = 0;
    std::wstring name;
    bool withIgnore = false;
    bool ignore = false;

    std::shared_ptr<klhelper::BCommand> Build() const
    {
        auto command = std::make_shared<klhelper::BCommand>(
            klhelper::incomingservice::sessioninformation::kType,
            klhelper::incomingservice::sessioninformation::kClass, nullptr);
        command->AddParamUInt(klhelper::ipclink::ParamSessionId, sessionID);
        command->AddParamUInt(klhelper::incomingservice::sessioninformation::kConnectionMode, mode);
        if (partnerID != 0)
        {
            command->AddParamUInt(klhelper::incomingservice::sessioninformation::kPartnerId,
                                  partnerID);
        }
        if (!name.empty())
        {
            command->AddParam(klhelper::incomingservice::sessioninformation::kPartnerName, name);
        }
        if (withIgnore)
        {
            const std::uint8_t flag = ignore ? 1 : 0;
            command->AddParam(klhelper::incomingservice::sessioninformation::kIgnoreCommands, &flag,
                              1);
        }
        return command;
    }
};

inline void AddByteParam(klhelper::BCommand& command, std::uint8_t number, std::uint8_t value)
{
    command.AddParam(number, &value, 1);
}

// A partner's session command (class 4).
inline std::shared_ptr<klhelper::BCommand> PartnerCommand(std::uint8_t type)
{
    return std::make_shared<klhelper::BCommand>(type, 4, nullptr);
}

// The incoming side of one test: manager, incoming-side object and the
// fakes around them; everything is released again at the end.
class IncomingFixture : public ::testing::Test
{
protected:
    IncomingFixture() : installed(endpoint)
    {
        klgui::SetServerMainThreadPoster(mainThread.Executor());
        klgui::SetServerSessionRecorderFactory(
            [this]
            {
                auto recorder = std::make_shared<SpyRecorder>();
                recorders.push_back(recorder);
                return recorder;
            });
        // Every session makes its data transceiver as in the application.
        klgui::IDataTransceiverManagerGUI::SetFactory(&klgui::DataTransceiverManagerGUI::Create);
        klgui::CConnectionHistoryManager::GetInstance()->Clear();
        klgui::CWidgetManager::Services services;
        klgui::FillIncomingWidgetServices(services);
        klgui::CWidgetManager::SetServices(services);
        server = klgui::CServerGUI::Create();
        klgui::SetServerGUI(server);
        klgui::KLWidgetMediator::SetWindowBlacklist(klgui::CreateIncomingWindowBlacklist());
        manager = klgui::SessionManagerServer::GetInstance();
    }
    ~IncomingFixture() override
    {
        if (const auto current = klgui::SessionManagerServer::Peek())
        {
            current->Shutdown();
        }
        if (const auto directions = klgui::MultipleSessionManager::Peek())
        {
            directions->Shutdown();
        }
        // The widgets go with the manager, before the panel they are in.
        klgui::CWidgetManager::ReleaseInstance();
        klgui::CWidgetManager::SetServices({});
        klgui::KLWidgetMediator::SetWindowBlacklist(nullptr);
        klgui::SetServerGUI(nullptr);
        klgui::CServerControl::SetInstance(nullptr);
        klgui::SetServerSessionRecorderFactory(nullptr);
        klgui::SetServerMainThreadPoster(nullptr);
        klgui::IDataTransceiverManagerGUI::SetFactory(nullptr);
        mainThread.RunAll();
        klgui::CConnectionHistoryManager::GetInstance()->Clear();
    }

    // The service announces a session; the session made (or refreshed).
    std::shared_ptr<klgui::CServerThreadInfo> Announce(const SessionInformation& information)
    {
        EXPECT_TRUE(manager->HandleIpcCommand(information.Build()));
        return manager->FindServerThreadInfo(information.sessionID);
    }
    std::shared_ptr<klgui::CServerThreadInfo> Announce(std::uint32_t sessionID,
                                                       std::uint32_t mode = 1,
                                                       std::uint32_t partnerID = 123456789)
    {
        SessionInformation information;
        information.sessionID = sessionID;
        information.mode = mode;
        information.partnerID = partnerID;
        return Announce(information);
    }

    // The partner sends a command through the session's pseudo socket.
    void FromPartner(const std::shared_ptr<klgui::CServerThreadInfo>& session,
                     const std::shared_ptr<klhelper::BCommand>& command)
    {
        session->GetPseudoSocket()->Deliver(command);
    }

    // What went out so far with the given type and class, taken.
    std::vector<FakeIpcEndpoint::Sent> TakeSentOf(std::uint8_t type, std::uint8_t commandClass)
    {
        std::vector<FakeIpcEndpoint::Sent> all = endpoint->TakeSent();
        std::vector<FakeIpcEndpoint::Sent> found;
        std::copy_if(all.begin(), all.end(), std::back_inserter(found),
                     [&](const FakeIpcEndpoint::Sent& sent)
                     {
                         return sent.command.GetCommandType() == type &&
                                sent.command.GetParamUChar(254).second == commandClass;
                     });
        return found;
    }

    std::shared_ptr<SpyRecorder> RecorderOf(std::size_t index) { return recorders.at(index); }

    GuiSettingsFixture settings;
    std::shared_ptr<FakeIpcEndpoint> endpoint = std::make_shared<FakeIpcEndpoint>(2, 5);
    ScopedSessionEndpoint installed;
    QueueExecutor mainThread;
    std::vector<std::shared_ptr<SpyRecorder>> recorders;
    std::shared_ptr<klgui::CServerGUI> server;
    std::shared_ptr<klgui::SessionManagerServer> manager;
};

}  // namespace kltest
