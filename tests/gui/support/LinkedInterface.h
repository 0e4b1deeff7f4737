#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "ipc/InterProcessGUI.h"
#include "ipc/dispatch/IpcCommandDispatcher.h"
#include "settings/classes/UserSettingsGUI.h"
#include "tests/support/Polling.h"
#include "tests/support/ipc/RecordingIpcHandler.h"
#include "tests/support/ipc/ScriptedIpcService.h"

namespace kltest
{

// The interface's end of the link, linked in-process to a scripted network
// side and processing commands: tests register handlers at `link`, send
// the network side's commands with Send and read what the interface sent
// back with WaitForSent. Not the process-wide endpoint.
class LinkedInterface
{
public:
    class Link : public klgui::InterProcessGUI
    {
    public:
        Link(std::shared_ptr<klhelper::ISettings> settings,
             std::shared_ptr<klinterprocessbase::IpcCommandDispatcher> control)
            : InterProcessGUI(kProcessType, std::move(settings), std::move(control))
        {
        }
        using InterProcessBase::Disconnect;
        void TerminateProcess() override {}
    };

    explicit LinkedInterface(
        std::shared_ptr<klinterprocessbase::IpcCommandDispatcher> control = nullptr)
        : settings(klgui::CreateUserSettingsGUI().first),
          link(std::make_shared<Link>(settings, std::move(control))),
          service(ScriptedIpcService::Create({}))
    {
        const auto server = service->GetIntraProcessServer();
        klgui::InterProcessGUI::SetIntraProcessServerSource([server] { return server; });
        link->ConnectIntraProcess();
        EXPECT_EQ(link->GetState(), klinterprocessbase::InterProcessBase::StateConnected);
        link->JoinWorker();
        EXPECT_TRUE(service->WaitForCommand(
            ScriptedIpcService::OfType(klhelper::ipclink::Control_IPC_Connected)));
        klinterprocessbase::IpcCommandHandlerBase::RegisterForCommands(m_marker, link);
        link->EnableCommandProcessing(true);
        EXPECT_TRUE(link->WaitQueueDrained(std::chrono::seconds(20)));
    }
    ~LinkedInterface()
    {
        klgui::InterProcessGUI::SetIntraProcessServerSource(nullptr);
        link->Disconnect(klhelper::ipclink::ReasonUserEnd);
        link->JoinWorker();
        service->CloseConnections();
    }
    LinkedInterface(const LinkedInterface&) = delete;
    LinkedInterface& operator=(const LinkedInterface&) = delete;

    // A command of the network side arrives at the interface.
    void Send(const klhelper::BCommand& command) { ASSERT_TRUE(service->Send(command)); }

    // The interface's commands of that class and type that arrived so far.
    std::vector<klhelper::BCommand> Sent(std::uint8_t type, std::uint8_t commandClass = 1) const
    {
        std::vector<klhelper::BCommand> found;
        for (const klhelper::BCommand& command : service->GetReceived())
        {
            if (ScriptedIpcService::OfType(type, commandClass)(command))
            {
                found.push_back(command);
            }
        }
        return found;
    }
    // Waits for the first of them.
    klhelper::BCommand WaitForSent(std::uint8_t type, std::uint8_t commandClass = 1) const
    {
        EXPECT_TRUE(service->WaitForCommand(ScriptedIpcService::OfType(type, commandClass)));
        const auto found = Sent(type, commandClass);
        return found.empty() ? klhelper::BCommand() : found.front();
    }
    // Everything the network side sent before this call has been handled:
    // a marker sent after it reached the marker handler, and the link hands
    // its commands on one at a time, in arrival order.
    void Settle()
    {
        const std::size_t before = m_marker->Received().size();
        klhelper::BCommand marker(kMarkerType, klhelper::ipclink::ClassControl, nullptr);
        Send(marker);
        EXPECT_TRUE(WaitUntil([this, before] { return m_marker->Received().size() > before; }));
    }

    std::shared_ptr<klgui::UserSettingsGUI> settings;
    std::shared_ptr<Link> link;
    std::shared_ptr<ScriptedIpcService> service;

private:
    static constexpr std::uint8_t kMarkerType = 201;
    std::shared_ptr<RecordingIpcHandler> m_marker = std::make_shared<RecordingIpcHandler>(
        klinterprocessbase::CommandMap{{klhelper::ipclink::ClassControl,
                                        {{klinterprocessbase::PriorityDefault, {kMarkerType}}}}},
        [](const klhelper::BCommand&) { return true; });
};

}  // namespace kltest
