#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "datatransfer/cloudstorage/CloudStorageFileController.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "gui/webview/CloudStorageWebView.h"
#include "gui/webview/WebViewNetworkLoader.h"
#include "gui/widgets/fileshare/KLWidgetFileShare2.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "settings/records/RCAccessControl.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/datatransfer/FileShareSession.h"
#include "tests/support/http/NginxServer.h"

namespace klgui
{
namespace file_share_session_test
{
using klhelper::ParticipantIdentifier;
namespace cloud = kldatatransceiver::CloudStorage;

class SharingEndpoint : public CServerClientBaseGUI
{
public:
    explicit SharingEndpoint(std::shared_ptr<klshared::CConnectParam> connectParam)
        : CServerClientBaseGUI(std::move(connectParam))
    {
    }
    int GetEndpointSide() const override { return kSessionKindOutgoing; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
};

// The account's store of sign-ins: it answers `stored` and keeps what is
// saved, answering the new list.
class StoredSignIns : public cloud::ICloudStorageAccessManager
{
public:
    void Init() override {}
    bool IsAvailable() override { return true; }
    void RequestCloudStorageAuthentications(const TextCallback& callback) override
    {
        callback(stored);
    }
    void SaveCloudStorageAuthentication(const cloud::CloudStorageAuthentication& authentication,
                                        const TextCallback& callback) override
    {
        saved.push_back(authentication);
        callback(L"{\"oauthData\":[{\"provider\":\"" + authentication.provider + L"\"}]}");
    }

    std::wstring stored;
    std::vector<cloud::CloudStorageAuthentication> saved;
};

// The widget with the program's picker window; the screen operations record
// the items the widget shows.
class PickingWidget : public KLWidgetFileShare2
{
public:
    void SetView(const std::weak_ptr<IKLWidgetView>&) override {}
    std::shared_ptr<IKLWidgetView> GetView() const override { return nullptr; }
    void UpdateFileItem(unsigned kind, std::uint32_t fileId) override
    {
        if (kind == kFileItemAdded)
        {
            added.push_back(fileId);
        }
    }
    void UpdateCanShare() override {}
    std::shared_ptr<CloudStorage::ICloudFilePickerWindow> CreateCloudFilePicker() override
    {
        picker = CloudStorage::CloudStorageWebView::CreateCloudFilePickerWindow();
        return picker;
    }
    int AskOverwrite(const std::wstring&) override { return kOverwriteNoAnswer; }

    std::vector<std::uint32_t> added;
    std::shared_ptr<CloudStorage::CloudStorageWebView> picker;
};

// An outgoing remote-control session whose data transceiver has the
// program's controllers, the widget attached through the session, and the
// picker's page behind nginx over TLS with the test authority.
class FileShareWidgetSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMainThreadCall(m_main.call);
        klshared::SetUserSettings(settings);
        IDataTransceiverManagerGUI::SetFactory(
            [](std::uint32_t role) -> std::shared_ptr<IDataTransceiverManagerGUI>
            { return DataTransceiverManagerGUI::Create(role); });
        DataTransceiverManagerGUI::SetFileShareObserverProvider(
            [this](const std::shared_ptr<CServerClientBaseGUI>& asked)
                -> std::shared_ptr<kldatatransceiver::FileSharing::IFileInfoUpdateObserver>
            { return asked == endpoint ? widget : nullptr; });
        std::string failure;
        ASSERT_TRUE(nginx.Start(failure)) << failure;
        std::ofstream(nginx.Root() + "/picker.html") << "<title>Pick files</title>";
        InstallWebViewNetworkLoader(nginx.CaCertificate());
        pickerAddress.emplace("KL_CLOUDSTORAGE_PICKER_URL", nginx.TlsUrl("/picker.html"));
        revisionAddress.emplace("KL_CLOUDSTORAGE_REVISION_URL",
                                nginx.TlsUrl("/Content/revision.txt"));

        endpoint->SetSelfReference(endpoint);
        endpoint->AttachDataTransceiverManager();
        RunOnMain([&] { widget->AddSession(endpoint); });
    }
    void TearDown() override
    {
        RunOnMain(
            [&]
            {
                widget->RemoveSession(endpoint);
                widget.reset();
            });
        RemoveWebViewNetworkLoader();
        DataTransceiverManagerGUI::SetFileShareObserverProvider(nullptr);
        IDataTransceiverManagerGUI::SetFactory(nullptr);
        klshared::SetUserSettings(nullptr);
        SetMainThreadCall(nullptr);
    }

    // Runs `body` on the main loop, then the loop until `done` holds.
    void RunUntil(const std::function<void()>& body, const std::function<bool()>& done)
    {
        m_main.RunWith(
            [&]
            {
                body();
                m_main.loop->RunUntil(done);
                m_main.loop->Stop();
            });
    }
    void RunOnMain(const std::function<void()>& body)
    {
        RunUntil(body, [] { return true; });
    }
    std::shared_ptr<cloud::CloudStorageFileController> CloudController() const
    {
        const auto manager = std::dynamic_pointer_cast<DataTransceiverManagerGUI>(
            endpoint->GetDataTransceiverManagerPtr());
        return manager ? manager->GetCloudStorageFileController().lock() : nullptr;
    }
    // Opens the picker through the widget and waits for its page.
    std::shared_ptr<klplatform::HeadlessWindow> OpenPicker()
    {
        std::shared_ptr<klplatform::HeadlessWindow> window;
        RunUntil([&] { widget->ShowCloudFilePicker(L"drive"); },
                 [&]
                 {
                     const auto controller =
                         widget->picker ? widget->picker->GetWindowController() : nullptr;
                     window = controller ? controller->GetWindow() : nullptr;
                     return window && window->GetLabel("State") == std::string("Loaded");
                 });
        return window;
    }
    // The page reports its chosen files; waits until the picker closed.
    void ReportFiles(const std::shared_ptr<klplatform::HeadlessWindow>& window,
                     const std::string& body)
    {
        RunUntil(
            [&] {
                window->SendPageRequest(
                    "POST", "/kolmarinth_internal/cloudstorage/FilesSelected.cmd", body);
            },
            [&] { return !widget->picker->IsOpen(); });
    }

    kltest::MainThreadTestLoop m_main;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    const ParticipantIdentifier me{100, 1};
    const ParticipantIdentifier partner{200, 1};
    kltest::FileShareSession session{7300, 1, me, {{partner, 5}, {me, 2}}};
    std::shared_ptr<SharingEndpoint> endpoint =
        std::make_shared<SharingEndpoint>(session.connectParam);
    std::shared_ptr<PickingWidget> widget = std::make_shared<PickingWidget>();
    kltest::NginxServer nginx;
    std::optional<kltest::ScopedEnvironment> pickerAddress;
    std::optional<kltest::ScopedEnvironment> revisionAddress;
};

TEST_F(FileShareWidgetSessionTest, FilesChosenInThePickersPageAreSharedAndShownInOrder)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    ASSERT_NE(CloudController(), nullptr);
    const auto window = OpenPicker();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetLabel("Page"),
              nginx.TlsUrl("/picker.html") + "?lang=en&selectedProvider=drive");

    const auto body = kltest::RunPython(
        "import json\n"
        "print(json.dumps({'files': ["
        "{'provider': 'drive', 'fileName': 'b\\u00e4r.pdf', 'downloadUrl': 'https://d/1', "
        "'size': 10},"
        "{'provider': 'drive', 'fileName': 'notes.txt', 'downloadUrl': 'https://d/2', "
        "'size': 2**40}]}), end='')\n");
    ASSERT_TRUE(body.has_value());
    ReportFiles(window, *body);

    ASSERT_EQ(widget->added.size(), 2u);
    std::vector<std::wstring> names;
    for (const std::uint32_t id : widget->added)
    {
        const auto container = widget->GetFileInfoContainer(id);
        ASSERT_NE(container, nullptr);
        names.push_back(container->GetName());
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"b\u00e4r.pdf", L"notes.txt"}));
    EXPECT_EQ(widget->GetFileInfoContainer(widget->added[1])->GetSize(), 1ull << 40);
}

TEST_F(FileShareWidgetSessionTest, ThePageGetsTheStoredSignInsAndANewOneIsSavedAndReloaded)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const auto signIns = std::make_shared<StoredSignIns>();
    signIns->stored = L"{\"oauthData\":[]}";
    RunOnMain([&] { CloudController()->SetCloudStorageAccessManager(signIns); });
    const auto window = OpenPicker();
    ASSERT_NE(window, nullptr);
    const auto ask = [&](const std::string& path, const std::string& body)
    {
        window->RemoveLabel("Response");
        RunUntil([&] { window->SendPageRequest(body.empty() ? "GET" : "POST", path, body); },
                 [&] { return window->GetLabel("Response").has_value(); });
        return window->GetLabel("Response").value_or("");
    };
    EXPECT_EQ(ask("/kolmarinth_internal/cloudstorage/GetAuthentications.cmd", ""),
              "200 application/json {\"result\":\"Success\",\"content\":{\"oauthData\":[]}}");

    // Two sign-ins reported at once: the first is saved, and the page comes
    // again with the store's new list and that provider.
    const auto body = kltest::RunPython(
        "import json\n"
        "print(json.dumps({'oauthData': ["
        "{'provider': 'box', 'accessToken': 'a\\u00e7', 'refreshToken': 'r1'},"
        "{'provider': 'drive', 'accessToken': 'b', 'refreshToken': 'r2'}]}), end='')\n");
    ASSERT_TRUE(body.has_value());
    ask("/kolmarinth_internal/cloudstorage/AuthenticationChanged.cmd", *body);
    ASSERT_EQ(signIns->saved.size(), 1u);
    EXPECT_EQ(signIns->saved[0].provider, L"box");
    EXPECT_EQ(signIns->saved[0].accessToken, L"a\u00e7");
    EXPECT_EQ(signIns->saved[0].refreshToken, L"r1");
    RunUntil([] {},
             [&] {
                 return widget->picker->GetPageAddress().find(L"selectedProvider=box") !=
                        std::wstring::npos;
             });
    EXPECT_TRUE(widget->picker->IsOpen());

    // A report of the wrong shape saves nothing.
    kltest::LogFileCapture log(klhelper::LogLevelError);
    ask("/kolmarinth_internal/cloudstorage/AuthenticationChanged.cmd",
        "{\"oauthData\":[{\"provider\":1}]}");
    EXPECT_EQ(signIns->saved.size(), 1u);
    EXPECT_EQ(log.CountContaining("Could not parse authentication JSON data."), 1u);
}

TEST_F(FileShareWidgetSessionTest, ABrokenFilesAnswerIsLoggedAndClosesThePickerWithoutSharing)
{
    const auto window = OpenPicker();
    ASSERT_NE(window, nullptr);
    kltest::LogFileCapture log(klhelper::LogLevelError);
    ReportFiles(window, "{\"files\": [{\"fileName\": ");
    EXPECT_EQ(log.CountContaining("Could not parse selected files JSON data."), 1u);
    EXPECT_TRUE(widget->added.empty());
    ASSERT_NE(CloudController(), nullptr);
    EXPECT_TRUE(CloudController()->GetFileInfos().empty());
}

}  // namespace file_share_session_test
}  // namespace klgui
