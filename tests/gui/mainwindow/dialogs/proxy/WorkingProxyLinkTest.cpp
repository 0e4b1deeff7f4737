#include <gtest/gtest.h>

#include <memory>

#include "core/io/CIntraProcessConnectorServer.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxyGUI.h"
#include "ipc/InterProcessGUI.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/SettingsIpcEndpoint.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/Polling.h"

namespace klgui
{
namespace
{

class ProxyLinkInterface : public InterProcessGUI
{
public:
    ProxyLinkInterface() : InterProcessGUI(kProcessType, nullptr) {}
    using InterProcessBase::Shutdown;
    void TerminateProcess() override {}
};

// The listener over the real link to the real network side, in-process:
// its record follows the proxy the network side has stored.
TEST(WorkingProxyLinkTest, TheRecordFollowsTheNetworkSidesStoredProxy)
{
    kltest::GuiSettingsFixture interfaceSettings;
    const auto machine = std::make_shared<klnetwork::MachineSettings>();
    const auto store = [&machine](int type, const std::wstring& address, const std::wstring& user)
    {
        machine->SetProperty(L"Proxy_Type", type, true, klhelper::ChangedByLogic);
        machine->SetProperty(L"Proxy_IP", address, true, klhelper::ChangedByLogic);
        machine->SetProperty(L"ProxyUsername", user, true, klhelper::ChangedByLogic);
    };
    store(2, L"proxy.example:3128", L"alice");

    klnetwork::CInterProcessNetwork::Options options;
    options.settings = machine;
    options.isRoot = [] { return false; };
    options.goOnline = [] {};
    options.goOffline = [] {};
    const auto server = klnetwork::CInterProcessNetwork::Create(options);
    const std::weak_ptr<klnetwork::CInterProcessNetwork> weak = server;
    InterProcessGUI::SetIntraProcessServerSource(
        [weak]() -> std::shared_ptr<klhelper::CIntraProcessConnectorServer>
        {
            const auto alive = weak.lock();
            return alive ? alive->GetIntraProcessConnectorServer() : nullptr;
        });
    const auto link = std::make_shared<ProxyLinkInterface>();
    link->ConnectIntraProcess();
    ASSERT_EQ(link->GetState(), klinterprocessbase::InterProcessBase::StateConnected);
    link->EnableCommandProcessing(true);
    klshared::SetSettingsIpcEndpoint(link);

    {
        const auto handle = WorkingProxyGUI::GetListener();
        const auto hostIs = [&handle](const std::wstring& host)
        {
            const auto proxy = handle->GetListener()->GetProxy();
            return proxy.type == 2 && proxy.host == host;
        };
        ASSERT_TRUE(kltest::WaitUntil([&] { return hostIs(L"proxy.example"); }));
        const auto first = handle->GetProxyOptions();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->port, 3128);
        EXPECT_EQ(first->user, std::wstring(L"alice"));

        // A new proxy on the network side; the interface's setting change
        // makes the listener ask again.
        store(2, L"other.example:8080", L"bob");
        interfaceSettings.Set(L"Is_Logged_In", true);
        ASSERT_TRUE(kltest::WaitUntil([&] { return hostIs(L"other.example"); }));
        EXPECT_EQ(handle->GetProxyOptions()->port, 8080);
        EXPECT_EQ(handle->GetProxyOptions()->user, std::wstring(L"bob"));
    }

    klshared::SetSettingsIpcEndpoint(nullptr);
    link->Shutdown(klinterprocessbase::ReasonUserEnd);
    server->Stop();
    InterProcessGUI::SetIntraProcessServerSource(nullptr);
}

}  // namespace
}  // namespace klgui
