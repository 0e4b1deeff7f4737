#include "ipc/InterProcessGUI.h"

#include <gtest/gtest.h>

#include <set>

#include "core/bytes/PropertyValue.h"
#include "core/errors/RCommandErrorCategory.h"
#include "core/io/CIntraProcessConnectorServer.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "session/securenetwork/SecureNetwork.h"
#include "session/securenetwork/SecureNetworkIpcEndpoint.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/store/PropertyEntry.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/ipc/RecordingIpcHandler.h"
#include "tests/support/ipc/ScriptedIpcService.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using kltest::ScriptedIpcService;
using namespace klinterprocessbase;
using Proxy = InterProcessGUI::SystemProxy;

class GuiLink : public InterProcessGUI
{
public:
    explicit GuiLink(std::shared_ptr<klhelper::ISettings> settings)
        : InterProcessGUI(kProcessType, std::move(settings))
    {
    }
    using InterProcessBase::Disconnect;
    int ConnectEventValue() { return GetConnectEvent().IsSet(); }
    void TerminateProcess() override {}
};

TEST(SystemProxiesTest, EntriesAreUniqueSortedAndKeepAMissingPort)
{
    struct Case
    {
        const char* name;
        std::vector<Proxy> proxies;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"a proxy without host", {{L"", true, 8080}}, {}},
        {"HTTP and HTTPS alike", {{L"proxy", true, 3128}, {L"proxy", true, 3128}}, {L"proxy:3128"}},
        {"HTTPS sorts first",
         {{L"web", true, 80}, {L"secure", true, 443}},
         {L"secure:443", L"web:80"}},
        {"no port", {{L"proxy", false, 0}}, {L"proxy"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(InterProcessGUI::GetSystemProxies(test.proxies), test.expected);
    }
}

class InterProcessGUITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_settings = CreateUserSettingsGUI().first;
        m_link = std::make_shared<GuiLink>(m_settings);
    }
    void TearDown() override
    {
        InterProcessGUI::SetIntraProcessServerSource(nullptr);
        InterProcessGUI::SetSystemProxySource(nullptr);
        m_link->Disconnect(ReasonUserEnd);
        m_link->JoinWorker();
        if (m_service)
        {
            m_service->CloseConnections();
        }
    }

    void Link()
    {
        m_service = ScriptedIpcService::Create({});
        const auto server = m_service->GetIntraProcessServer();
        InterProcessGUI::SetIntraProcessServerSource([server] { return server; });
        m_link->ConnectIntraProcess();
        ASSERT_EQ(m_link->GetState(), InterProcessBase::StateConnected);
        m_link->JoinWorker();
        ASSERT_TRUE(m_service->WaitForCommand(ScriptedIpcService::OfType(Control_IPC_Connected)));
    }

    // Everything the service received until a marker sent after it arrived.
    std::vector<BCommand> ReceivedUpToMarker()
    {
        BCommand marker(Control_Echo, ClassControl, nullptr);
        marker.AddParamUInt(9, 0x5eed);
        m_link->SendCommand(marker, ProcessTypeNetwork);
        EXPECT_TRUE(m_service->WaitForCommand(
            [](const BCommand& command) { return command.GetParamUInt(9).second == 0x5eed; }));
        return m_service->GetReceived();
    }

    static std::vector<BCommand> OfType(const std::vector<BCommand>& commands, std::uint8_t type)
    {
        std::vector<BCommand> found;
        for (const BCommand& command : commands)
        {
            if (ScriptedIpcService::OfType(type)(command))
            {
                found.push_back(command);
            }
        }
        return found;
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<UserSettingsGUI> m_settings;
    std::shared_ptr<GuiLink> m_link;
    std::shared_ptr<ScriptedIpcService> m_service;
};

TEST_F(InterProcessGUITest, TheSystemProxiesArePushedUnlessAManualProxyIsForced)
{
    struct Case
    {
        const char* name;
        bool forceManual;
        int proxyType;
        std::vector<Proxy> proxies;
        bool pushed;
    };
    const Case cases[] = {
        {"nothing configured", false, 1, {}, false},
        {"a proxy", false, 1, {{L"proxy", true, 3128}}, true},
        {"forced manual, type 1", true, 1, {{L"proxy", true, 3128}}, true},
        {"forced manual, type 0", true, 0, {{L"proxy", true, 3128}}, false},
        {"forced manual, type 2", true, 2, {{L"proxy", true, 3128}}, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        m_settings->SetProperty(L"ForceManualProxy", test.forceManual, true,
                                klhelper::ChangedByUser);
        m_settings->SetProperty(L"Proxy_Type", test.proxyType, true, klhelper::ChangedByUser);
        const auto proxies = test.proxies;
        InterProcessGUI::SetSystemProxySource([proxies] { return proxies; });
        m_link = std::make_shared<GuiLink>(m_settings);
        Link();
        const auto received = ReceivedUpToMarker();
        const auto lists = OfType(received, Control_ProxySettings);
        const auto infos = OfType(received, Control_StatisticsValue);
        EXPECT_EQ(lists.size(), test.pushed ? 1u : 0u);
        EXPECT_EQ(infos.size(), test.pushed ? 1u : 0u);
        if (test.pushed && !lists.empty() && !infos.empty())
        {
            namespace statistics = klhelper::ipccontrol::statisticsvalue;
            EXPECT_EQ(lists[0]
                          .GetParamVectorOfString(klhelper::ipccontrol::proxysettings::kProxies)
                          .second,
                      std::vector<std::wstring>{L"proxy:3128"});
            EXPECT_EQ(infos[0].GetParamUInt(statistics::kSlot).second, 88u);
            EXPECT_EQ(BCommand::DeserializeInteger64(infos[0].GetParam(statistics::kValue)), 0);
        }
        m_link->Disconnect(ReasonUserEnd);
        m_link->JoinWorker();
        m_service->CloseConnections();
    }
}

TEST_F(InterProcessGUITest, ADesktopProcessGetsEverySharedSetting)
{
    Link();
    BCommand desktop(Control_InitIPC, ClassControl, nullptr);
    desktop.AddParamUInt(klhelper::ipccontrol::initipc::kProcessId, 4242);
    desktop.AddParamUInt(klhelper::ipccontrol::initipc::kProcessType, ProcessTypeDesktop);
    ASSERT_TRUE(m_service->Send(desktop));
    ASSERT_TRUE(m_service->WaitForCommand(ScriptedIpcService::OfType(Control_InitIPC_Response)));
    EXPECT_EQ(m_link->GetPeerInfo(ProcessTypeDesktop).processId, 4242u);

    std::set<std::wstring> shared;
    std::set<std::wstring> kept;
    m_settings->ForEachProperty(
        [&](const std::wstring& key, const std::shared_ptr<klhelper::PropertyEntry>& entry,
            const klhelper::PropertyValue&)
        {
            const auto flags = entry->GetFlags();
            ((flags.attributes & (8 | 16)) == 0 && flags.valueType != 0 ? shared : kept)
                .insert(key);
        },
        true);
    ASSERT_FALSE(shared.empty());
    std::set<std::wstring> sent;
    for (const BCommand& command : OfType(ReceivedUpToMarker(), Control_Setting))
    {
        EXPECT_EQ(command.GetParamUInt(ParamTargetMask).second, ProcessTypeDesktop);
        // An empty value has no bytes; its type descriptor is always there.
        EXPECT_TRUE(command.HasParam(klhelper::ipccontrol::setting::kValueType));
        sent.insert(command.GetParamString(klhelper::ipccontrol::setting::kKey).second);
    }
    EXPECT_EQ(sent, shared);
}

TEST_F(InterProcessGUITest, ARefusedVersionEndsTheLinkWithoutAWaitingConnect)
{
    Link();
    BCommand refusal(Control_DisconnectIPC, ClassControl, nullptr);
    namespace fields = klhelper::ipccontrol::disconnectipc;
    refusal.AddParamUInt(fields::kReason, ReasonIncompatibleVersion);
    refusal.AddParamUInt(fields::kProcessType, ProcessTypeNetwork);
    refusal.AddParam(fields::kMajorVersion, std::wstring(L"11"));
    refusal.AddParam(fields::kMinorVersion, std::wstring(L"0"));
    refusal.AddParam(fields::kBuildNumber, std::wstring(L"1"));
    ASSERT_TRUE(m_service->Send(refusal));
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return !m_link->GetConnector() && m_link->ConnectEventValue() == 4; }));
    EXPECT_EQ(m_link->GetState(), InterProcessBase::StateIdle);
    EXPECT_EQ(m_link->ConnectEventValue(), 4);
    EXPECT_EQ(m_link->GetConnectedPeerTypes(), 0u);
}

TEST_F(InterProcessGUITest, OnlyClassesWithADispatcherTakeHandlers)
{
    CommandMap commands;
    for (const int commandClass : {1, 2, 3, 4, 6, 12, 13})
    {
        commands[commandClass][PriorityDefault] = {210};
    }
    auto handler = std::make_shared<kltest::RecordingIpcHandler>(commands);
    IpcCommandHandlerBase::RegisterForCommands(handler, m_link);
    for (const int commandClass : {1, 2, 3, 4, 6, 12, 13})
    {
        BCommand command(210, static_cast<std::uint8_t>(commandClass), nullptr);
        m_link->SendCommand(command, ProcessTypeInterface);
    }
    std::vector<int> classes;
    for (const BCommand& command : handler->Received())
    {
        classes.push_back(GetCommandClass(command));
    }
    EXPECT_EQ(classes, (std::vector<int>{1, 2, 3, 6}));
}

// The interface's secure-channel relay reaches the network side through this
// endpoint once the link is up: a send leaves as type 75, the network side's
// type 76 completes it, and a send still waiting when the link ends is
// cancelled.
TEST_F(InterProcessGUITest, TheSecureChannelRelaySendsThroughTheLink)
{
    EXPECT_EQ(klshared::GetSecureNetworkIpcEndpoint(), nullptr);
    Link();
    m_link->EnableCommandProcessing(true);
    ASSERT_NE(klshared::GetSecureNetworkIpcEndpoint(), nullptr);
    const auto relay = klshared::SecureNetwork::GetInstance();

    m_service->SetOnCommand(
        [this](const BCommand& command)
        {
            if (command.GetCommandType() != Control_SecureNetworkSend ||
                command.GetParamUInt(2).second != 4711)
            {
                return;
            }
            BCommand answer(9, 30, nullptr);
            BCommand acknowledge(Control_SecureNetworkAcknowledge, ClassControl, nullptr);
            acknowledge.AddParam(1, answer.Serialize());
            acknowledge.AddParamUInt(2, command.GetParamUInt(3).second);
            acknowledge.AddParamUInt(3, 0);
            acknowledge.AddParam(4, std::string(klrcmd::GetErrorCategory().name()));
            m_service->Send(acknowledge);
        });
    // Shared with the completions, which may outlive a failed assertion.
    struct Completions
    {
        std::mutex mutex;
        std::vector<std::pair<boost::system::error_code, int>> list;
    };
    const auto completions = std::make_shared<Completions>();
    const auto record =
        [completions](const boost::system::error_code& error, const BCommand& answer)
    {
        std::lock_guard<std::mutex> lock(completions->mutex);
        completions->list.emplace_back(error, answer.GetCommandType());
    };
    const auto completed = [completions]
    {
        std::lock_guard<std::mutex> lock(completions->mutex);
        return completions->list;
    };
    relay->SendSecureCommand(4711, BCommand(1, 30, nullptr), record);
    ASSERT_TRUE(kltest::WaitUntil([&] { return completed().size() == 1; }));
    EXPECT_FALSE(completed()[0].first);
    EXPECT_EQ(completed()[0].second, 9);

    relay->SendSecureCommand(4712, BCommand(1, 30, nullptr), record);  // never answered
    ASSERT_TRUE(m_service->WaitForCommand(
        [](const BCommand& command)
        {
            return command.GetCommandType() == Control_SecureNetworkSend &&
                   command.GetParamUInt(2).second == 4712;
        }));
    m_link->Disconnect(ReasonUserEnd);
    m_service->CloseConnections();
    ASSERT_TRUE(kltest::WaitUntil([&] { return completed().size() == 2; }));
    EXPECT_EQ(completed()[1].first, klrcmd::make_error_code(klrcmd::Cancel));
    EXPECT_EQ(relay->GetPendingRequestCount(), 0u);
}

}  // namespace
}  // namespace klgui
