#include "gui/widgets/fileshare/KLWidgetFileShare2.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "app/events/NotificationCenter.h"

#include "core/text/TextConversion.h"
#include "datatransfer/filesharing/FileInfoWrapper.h"
#include "datatransfer/filesharing/IFileShareController.h"
#include "gui/webview/CloudStorageWebView.h"
#include "gui/widgets/fileshare/FileShareAccount.h"
#include "gui/widgets/fileshare/KLWidgetFileInfoContainer.h"
#include "gui/widgets/fileshare/KLWidgetFileShare2OSX.h"
#include "gui/widgets/fileshare/KLWidgetFileShareMediator.h"
#include "gui/widgets/fileshare/KLWidgetFileShareViewController.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "settings/records/RCAccessControl.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/ScopedEdition.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/datatransfer/FileShareSession.h"
#include "tests/support/gui/ManualMainThread.h"

namespace klgui
{
namespace file_share_widget_test
{
namespace sharing = kldatatransceiver::FileSharing;
using Lines = std::vector<std::string>;
using Script = kltest::ScriptedNetworkSide;
using klhelper::ParticipantIdentifier;

// A controller whose one record the test sets; it records the actions the
// widget's containers ask of it.
class ScriptedController : public sharing::IFileShareController
{
public:
    FileInfoList GetFileInfos() override { return listed; }
    std::shared_ptr<sharing::FSFileInfo> GetFileInfo(std::uint32_t fileId) override
    {
        for (const auto& record : listed)
        {
            if (record->GetId() == fileId)
            {
                return record;
            }
        }
        return nullptr;
    }
    std::uint32_t GetProgress(std::uint32_t) override { return 0; }
    std::wstring GetOwnerName(const ParticipantIdentifier&) override { return L"Ann"; }
    sharing::FileInfoOptions GetFileInfoOptions(std::uint32_t id) override { return {id, 2}; }
    void StopSharing(std::uint32_t) override {}
    void DoStartDownload(std::uint32_t id, const std::filesystem::path& folder,
                         bool overwrite) override
    {
        calls.push_back("download " + std::to_string(id) + " " + folder.string() +
                        (overwrite ? " overwrite" : ""));
    }
    void CancelDownload(std::uint32_t) override {}

    // A file of the partner that lies in `folder` once downloaded.
    std::shared_ptr<sharing::FileInfoWrapper> Offer(const std::string& name,
                                                    const std::string& folder)
    {
        auto record =
            std::make_shared<sharing::FileInfoWrapper>(LegacyFileInfo(7, name, "", 3, 0, {}, {}));
        record->SetLocalPath(folder);
        listed.push_back(record);
        return record;
    }

    FileInfoList listed;
    Lines calls;
};

// The picker's window as the widget drives it.
class FakePicker : public CloudStorage::ICloudFilePickerWindow
{
public:
    void Open(const std::wstring& authentications, const std::wstring& provider,
              const TextSlot& authenticationChanged, const TextSlot& filesSelected) override
    {
        opened.push_back(klhelper::WStringToUtf8(authentications + L"|" + provider));
        m_open = true;
        onAuthentication = authenticationChanged;
        onFiles = filesSelected;
    }
    bool IsOpen() const override { return m_open; }
    void Show() override { ++shown; }
    void Close() override { m_open = false; }
    void Navigate(const std::wstring&, const std::wstring&) override {}

    Lines opened;
    int shown = 0;
    TextSlot onAuthentication;
    TextSlot onFiles;

private:
    bool m_open = false;
};

// The platform-neutral widget with its screen operations recorded: items
// as "item <kind> <id>", messages as "message <text>", questions as "ask
// <path>" answered from `answers`.
class RecordingFileShareWidget : public KLWidgetFileShare2
{
public:
    void SetView(const std::weak_ptr<IKLWidgetView>&) override {}
    std::shared_ptr<IKLWidgetView> GetView() const override { return nullptr; }
    void UpdateFileItem(unsigned kind, std::uint32_t fileId) override
    {
        lines.push_back("item " + std::to_string(kind) + " " + std::to_string(fileId));
    }
    void UpdateCanShare() override { lines.push_back("can share"); }
    std::shared_ptr<CloudStorage::ICloudFilePickerWindow> CreateCloudFilePicker() override
    {
        pickers.push_back(std::make_shared<FakePicker>());
        return pickers.back();
    }
    void ShowMessage(const std::wstring& text) override
    {
        lines.push_back("message " + klhelper::WStringToUtf8(text));
    }
    int AskOverwrite(const std::wstring& path) override
    {
        lines.push_back("ask " + klhelper::WStringToUtf8(path));
        return answer;
    }

    Lines Take() { return std::exchange(lines, {}); }

    Lines lines;
    int answer = kOverwriteNoAnswer;
    std::vector<std::shared_ptr<FakePicker>> pickers;
};

class DirectedEndpoint : public CServerClientBaseGUI
{
public:
    DirectedEndpoint(std::shared_ptr<klshared::CConnectParam> connectParam,
                     klclientbase::RCAccessControl access)
        : CServerClientBaseGUI(std::move(connectParam)), m_access(access)
    {
    }
    int GetEndpointSide() const override { return kSessionKindOutgoing; }
    klclientbase::RCAccessControl GetAccessControl() const override { return m_access; }

private:
    const klclientbase::RCAccessControl m_access;
};

class KLWidgetFileShare2Test : public ::testing::Test
{
protected:
    // Adds a file of the partner and forgets the lines that told of it.
    std::uint32_t Known(const std::string& name)
    {
        const auto record = controller->Offer(name, "/home/me/Downloads");
        widget->OnFileAdded(controller, record->GetId());
        widget->Take();
        return record->GetId();
    }

    kltest::ManualMainThread mainThread;
    // The picker's revision request stays on this machine.
    kltest::ScopedEnvironment revision{"KL_CLOUDSTORAGE_REVISION_URL",
                                       "https://127.0.0.1:9/Content/revision.txt"};
    std::shared_ptr<ScriptedController> controller = std::make_shared<ScriptedController>();
    std::shared_ptr<RecordingFileShareWidget> widget = std::make_shared<RecordingFileShareWidget>();
};

TEST_F(KLWidgetFileShare2Test, AFileIsAddedOnceAndItsRemovalReachesTheViewEvenWhenUnknown)
{
    EXPECT_EQ(widget->GetType(), kWidgetTypeFileShare);
    const auto record = controller->Offer("a.txt", "/tmp");
    widget->OnFileAdded(controller, record->GetId());
    widget->OnFileAdded(controller, record->GetId());
    const std::string id = std::to_string(record->GetId());
    EXPECT_EQ(widget->Take(), Lines{"item 1 " + id});
    ASSERT_NE(widget->GetFileInfoContainer(record->GetId()), nullptr);
    EXPECT_EQ(widget->GetFileInfoContainer(record->GetId())->GetName(), L"a.txt");

    // An id the controller does not know, or a controller that has gone,
    // adds nothing.
    widget->OnFileAdded(controller, record->GetId() + 1000);
    widget->OnFileAdded(std::weak_ptr<sharing::IFileShareController>(), record->GetId() + 1);
    EXPECT_TRUE(widget->Take().empty());

    EXPECT_FALSE(widget->OnFSFileInfoEvent(sharing::FSFileInfoRemoved, record->GetId()));
    EXPECT_FALSE(widget->OnFSFileInfoEvent(sharing::FSFileInfoRemoved, 4242));
    EXPECT_EQ(widget->Take(), (Lines{"item 2 " + id, "item 2 4242"}));
    EXPECT_TRUE(widget->GetFileIds().empty());
}

TEST_F(KLWidgetFileShare2Test, EachFileEventOfAKnownAndAnUnknownFile)
{
    const std::uint32_t known = Known("report.pdf");
    const std::uint32_t unknown = known + 500;
    const std::string k = std::to_string(known);
    const std::string u = std::to_string(unknown);
    struct Case
    {
        std::uint32_t event;
        std::uint32_t fileId;
        Lines lines;
    };
    const Case cases[] = {
        {sharing::FSFileInfoProgress, known, {"item 4 " + k}},
        {sharing::FSFileInfoProgress, unknown, {"item 4 " + u}},
        {sharing::FSFileInfoChanged, known, {"item 3 " + k}},
        {sharing::FSFileInfoChanged, unknown, {}},
        {sharing::FSFileInfoNotAvailable,
         known,
         {"message report.pdf cannot be downloaded: Ann no longer offers it."}},
        {sharing::FSFileInfoNotAvailable,
         unknown,
         {"message The file cannot be downloaded: the partner no longer offers it."}},
        {sharing::FSFileInfoAccessDenied,
         known,
         {"message report.pdf cannot be downloaded: access was denied."}},
        {sharing::FSFileInfoAccessDenied, unknown, {}},
        {sharing::FSFileInfoWriteFailed,
         known,
         {"message report.pdf could not be written to this computer."}},
        {sharing::FSFileInfoWriteFailed, unknown, {}},
        {99, known, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.event) + " " + std::to_string(c.fileId));
        EXPECT_FALSE(
            widget->OnFSFileInfoEvent(static_cast<sharing::FSFileInfoEvent>(c.event), c.fileId));
        EXPECT_EQ(widget->Take(), c.lines);
    }
    EXPECT_EQ(widget->GetFileIds(), std::vector<std::uint32_t>{known});
}

TEST_F(KLWidgetFileShare2Test, AnExistingTargetIsTakenOverOnlyWhenAskedAndOnlyOverwriteDownloads)
{
    const std::uint32_t known = Known("report.pdf");
    struct Case
    {
        const char* what;
        int answer;
        Lines downloads;
    };
    const Case cases[] = {
        {"overwrite",
         KLWidgetFileShare2::kOverwriteReplace,
         {"download " + std::to_string(known) + " /home/me/Downloads overwrite"}},
        {"skip", KLWidgetFileShare2::kOverwriteSkip, {}},
        {"cancel the transfer", KLWidgetFileShare2::kOverwriteCancelTransfer, {}},
        {"no answer", KLWidgetFileShare2::kOverwriteNoAnswer, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        controller->calls.clear();
        widget->answer = c.answer;
        EXPECT_TRUE(widget->OnFSFileInfoEvent(sharing::FSFileInfoConfirmOverwrite, known));
        EXPECT_EQ(widget->Take(), Lines{"ask /home/me/Downloads/report.pdf"});
        EXPECT_EQ(controller->calls, c.downloads);
    }
    // Nobody was asked about a file the widget does not show: the
    // controller's own handling must go on.
    EXPECT_FALSE(widget->OnFSFileInfoEvent(sharing::FSFileInfoConfirmOverwrite, known + 1));
    EXPECT_TRUE(widget->Take().empty());
}

TEST_F(KLWidgetFileShare2Test, ListUpdatesWithoutASessionShowOnlyWhatNeedsNoController)
{
    struct Case
    {
        std::uint32_t event;
        Lines lines;
    };
    const Case cases[] = {
        {sharing::FSUpdateObserverAdded, {"can share"}},
        {sharing::FSUpdateRightsChanged, {"can share"}},
        {sharing::FSUpdateListChanged, {"can share"}},
        {sharing::FSUpdateFileNotAvailable, {"message The chosen file is not available."}},
        // The limits come from the session's controller, which is missing.
        {sharing::FSUpdateFileTooLarge, {}},
        {sharing::FSUpdateIsDirectory, {"message Folders cannot be shared, only files."}},
        {sharing::FSUpdateTooManyFiles, {}},
        {8, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.event);
        widget->OnFSUpdateEvent(controller, static_cast<sharing::FSUpdateEvent>(c.event));
        EXPECT_EQ(widget->Take(), c.lines);
    }
    EXPECT_FALSE(widget->CanShare());
}

TEST_F(KLWidgetFileShare2Test, CanShareFollowsTheAccessControlOrTheMeetingRights)
{
    const ParticipantIdentifier me{100, 1};
    const ParticipantIdentifier organizer{200, 1};
    struct Case
    {
        const char* what;
        std::uint32_t mode;
        int shareMyFiles;
        std::vector<Script::Command> feed;
        bool canShare;
    };
    const Case cases[] = {
        {"remote control, sharing allowed", 1, 0, {}, true},
        {"remote control, sharing after confirmation", 1, 1, {}, false},
        {"remote control, sharing denied", 1, 2, {}, false},
        {"meeting without the file right", 9, 0, {}, false},
        // Right 11: bit 2 shares, bit 1 receives.
        {"meeting with the file right", 9, 0, {Script::Rights(me, 11, 2)}, true},
        {"meeting with only the receiving right", 9, 0, {Script::Rights(me, 11, 1)}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kltest::FileShareSession session(7100, c.mode, me, {{organizer, 5}, {me, 2}});
        for (const auto& command : c.feed)
        {
            session.Feed(command);
        }
        klclientbase::RCAccessControl access(klclientbase::RCAccessControl::kCustomProfile);
        access.SetShareMyFiles(c.shareMyFiles);
        const auto endpoint = std::make_shared<DirectedEndpoint>(session.connectParam, access);
        endpoint->SetSelfReference(endpoint);
        const auto attached = std::make_shared<RecordingFileShareWidget>();
        attached->AddSession(endpoint);
        EXPECT_EQ(attached->CanShare(), c.canShare);
    }
}

TEST_F(KLWidgetFileShare2Test, ThePickerIsReusedWhileOpenAndClosedAfterAnyFilesAnswer)
{
    widget->ShowCloudFilePicker(L"drive");
    ASSERT_EQ(widget->pickers.size(), 1u);
    const auto first = widget->pickers.front();
    EXPECT_EQ(first->opened, Lines{"|drive"});
    EXPECT_EQ(first->shown, 1);

    // Open: only brought to the front.
    widget->ShowCloudFilePicker(L"");
    EXPECT_EQ(widget->pickers.size(), 1u);
    EXPECT_EQ(first->opened.size(), 1u);
    EXPECT_EQ(first->shown, 2);

    // A files answer that does not parse closes it all the same.
    first->onFiles(L"{\"files\": [");
    EXPECT_FALSE(first->IsOpen());

    // Closed: the next one is a new picker.
    widget->ShowCloudFilePicker(L"");
    ASSERT_EQ(widget->pickers.size(), 2u);
    EXPECT_EQ(widget->pickers.back()->opened, Lines{"|"});
    EXPECT_TRUE(widget->pickers.back()->IsOpen());
}

TEST_F(KLWidgetFileShare2Test, LeavingTheLoggedInStateClosesThePicker)
{
    boost::signals2::signal<void(int)> loginState;
    auto account = std::make_shared<FileShareAccount>();
    account->connectLoginState = [&loginState](FileShareAccount::LoginStateSlot slot)
    { return loginState.connect(slot); };
    account->isLoggedIn = [] { return true; };
    FileShareAccount::Install(account);
    widget->InitWidget();
    widget->ShowCloudFilePicker(L"");
    ASSERT_EQ(widget->pickers.size(), 1u);

    loginState(FileShareAccount::kLoggedIn);
    mainThread.RunPending();
    EXPECT_TRUE(widget->pickers.front()->IsOpen());
    loginState(2);
    mainThread.RunPending();
    EXPECT_FALSE(widget->pickers.front()->IsOpen());

    // A gone widget is no longer connected.
    widget.reset();
    EXPECT_EQ(loginState.num_slots(), 0u);
    FileShareAccount::Install(nullptr);
}

TEST(KLWidgetFileShare2OSXTest, TheOverwriteQuestionsButtonsMapToTheAnswers)
{
    const std::pair<int, int> cases[] = {
        {0, KLWidgetFileShare2::kOverwriteSkip},
        {1, KLWidgetFileShare2::kOverwriteCancelTransfer},
        {2, KLWidgetFileShare2::kOverwriteReplace},
        {-1, KLWidgetFileShare2::kOverwriteCancelTransfer},
        {3, KLWidgetFileShare2::kOverwriteCancelTransfer},
        {4, KLWidgetFileShare2::kOverwriteCancelTransfer},
        {5, KLWidgetFileShare2::kOverwriteNoAnswer},
        {-2, KLWidgetFileShare2::kOverwriteNoAnswer},
    };
    for (const auto& [button, answer] : cases)
    {
        EXPECT_EQ(KLWidgetFileShare2OSX::OverwriteAnswerForButton(button), answer) << button;
    }
}

// The program's widget as the factory makes it, attached to a session of
// its own: one participant `me` (organizer or not) with one other.
class FileShareWidgetInBoxTest : public ::testing::Test
{
protected:
    void Make(std::uint32_t mode, bool organizer, int shareMyFiles = 0)
    {
        session = std::make_unique<kltest::FileShareSession>(
            7200, mode, me,
            std::vector<std::pair<ParticipantIdentifier, std::uint32_t>>{
                {me, organizer ? 5u : 2u}, {other, organizer ? 2u : 5u}});
        klclientbase::RCAccessControl access(klclientbase::RCAccessControl::kCustomProfile);
        access.SetShareMyFiles(shareMyFiles);
        endpoint = std::make_shared<DirectedEndpoint>(session->connectParam, access);
        endpoint->SetSelfReference(endpoint);
        widget = std::dynamic_pointer_cast<KLWidgetFileShare2OSX>(
            manager.CreateWidgetByType(kWidgetTypeFileShare, nullptr, endpoint, true));
        ASSERT_NE(widget, nullptr);
        widget->AddSession(endpoint);
        mediator = std::dynamic_pointer_cast<KLWidgetFileShareMediator>(widget->GetMediator());
        ASSERT_NE(mediator, nullptr);
        box =
            std::dynamic_pointer_cast<KLWidgetFileShareViewController>(widget->GetViewController());
        ASSERT_NE(box, nullptr);
    }
    // The menu as "<identifier> <title id> <enabled><selected>", "-" for a
    // separator.
    Lines Menu(bool onlyLocations) const
    {
        Lines items;
        for (const WidgetMenuEntry& item : mediator->WidgetMenuItemsOnlyLocations(onlyLocations))
        {
            items.push_back(item.identifier == kWidgetMenuSeparator
                                ? "-"
                                : std::to_string(item.identifier) + " " +
                                      klhelper::WStringToUtf8(item.titleId) + " " +
                                      (item.enabled ? "e" : "") + (item.selected ? "s" : ""));
        }
        return items;
    }

    kltest::ManualMainThread mainThread;
    const ParticipantIdentifier me{100, 1};
    const ParticipantIdentifier other{200, 1};
    CWidgetManager manager;
    std::unique_ptr<kltest::FileShareSession> session;
    std::shared_ptr<DirectedEndpoint> endpoint;
    std::shared_ptr<KLWidgetFileShare2OSX> widget;
    std::shared_ptr<KLWidgetFileShareMediator> mediator;
    std::shared_ptr<KLWidgetFileShareViewController> box;
};

TEST_F(FileShareWidgetInBoxTest, TheAddFilesMenuByEditionMeetingRoleAndOptions)
{
    struct Case
    {
        const char* what;
        std::uint32_t edition;
        std::uint32_t mode;
        bool organizer;
        std::vector<Script::Command> settings;
        bool onlyLocations;
        Lines menu;
    };
    const Case cases[] = {
        {"a full client outside meetings",
         1,
         1,
         true,
         {},
         false,
         {"0 IDS_FS_ADD_FILE_COMPUTER e", "1 IDS_FS_ADD_FILE_OTHER_SOURCE e"}},
        {"another module has no other source",
         2,
         1,
         true,
         {},
         false,
         {"0 IDS_FS_ADD_FILE_COMPUTER e"}},
        {"the organizer of a meeting",
         1,
         9,
         true,
         {Script::MeetingSetting(3, true), Script::MeetingSetting(2, true)},
         false,
         {"0 IDS_FS_ADD_FILE_COMPUTER ", "1 IDS_FS_ADD_FILE_OTHER_SOURCE ", "-",
          "2 IDS_FS_PART_SHARE_ALL es"}},
        {"share-with-all disabled without option 3",
         1,
         9,
         true,
         {},
         false,
         {"0 IDS_FS_ADD_FILE_COMPUTER ", "1 IDS_FS_ADD_FILE_OTHER_SOURCE ", "-",
          "2 IDS_FS_PART_SHARE_ALL "}},
        {"the locations only",
         1,
         9,
         true,
         {Script::MeetingSetting(3, true)},
         true,
         {"0 IDS_FS_ADD_FILE_COMPUTER ", "1 IDS_FS_ADD_FILE_OTHER_SOURCE "}},
        {"a participant who does not organize",
         1,
         9,
         false,
         {Script::MeetingSetting(3, true)},
         false,
         {"0 IDS_FS_ADD_FILE_COMPUTER ", "1 IDS_FS_ADD_FILE_OTHER_SOURCE "}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const kltest::ScopedEdition edition(c.edition);
        Make(c.mode, c.organizer);
        for (const auto& command : c.settings)
        {
            session->Feed(command);
        }
        // The meeting's participants lack the file right: nothing to add.
        widget->UpdateCanShare();
        EXPECT_EQ(Menu(c.onlyLocations), c.menu);
        EXPECT_EQ(widget->GetMenuItems().size(), Menu(false).size()) << "the header's menu";
    }
}

TEST_F(FileShareWidgetInBoxTest, TheMenuCommandsToggleTheOptionOrAskForASignIn)
{
    const kltest::ScopedEdition edition(1);
    const auto link = std::make_shared<kltest::FakeIpcEndpoint>(2, 1);
    const kltest::ScopedSessionEndpoint installed(link);
    Make(9, true);
    // Sharing with all needs the option that shows everybody everybody.
    session->Feed(Script::MeetingSetting(3, true));
    const auto participants = session->connectParam->GetParticipantManager();
    for (const bool expected : {true, false})
    {
        SCOPED_TRACE(expected);
        link->TakeSent();
        if (expected)
        {
            mediator->WidgetMenuItemSelected(KLWidgetFileShareMediator::kMenuShareWithAll,
                                             std::nullopt);
        }
        else
        {
            widget->OnWidgetMenuItem(KLWidgetFileShareMediator::kMenuShareWithAll);
        }
        EXPECT_EQ(participants->GetMeetingSetting(2), expected);
        // One meeting-option command of the manager (245) with the option
        // and its value, to the network side.
        const auto sent = link->TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].command.GetCommandType(), 11);
        const auto subType = sent[0].command.GetParam(100);
        ASSERT_EQ(subType.Length(), 1);
        EXPECT_EQ(subType.Data()[0], 245);
        EXPECT_EQ(sent[0].command.GetParamUInt(160).second, 2u);
        EXPECT_EQ(sent[0].command.GetParamBool(161).second, expected);
    }

    // Signed out (no account here): the cloud entries ask for a sign-in
    // with the same callback for both outcomes; an entry that represents no
    // provider does nothing.
    int asked = 0;
    bool sameCallback = false;
    const auto observer = NotificationCenter::DefaultCenter().AddObserver(
        KLWidgetFileShareMediator::kNeedsLoginNotification,
        [&](const Notification& notification)
        {
            ++asked;
            const auto& info = notification.userInfo;
            const auto* done = std::any_cast<std::function<void()>>(
                &info.at(KLWidgetFileShareMediator::kNeedsLoginCallbackKey));
            const auto* cancelled = std::any_cast<std::function<void()>>(
                &info.at(KLWidgetFileShareMediator::kNeedsLoginCancelCallbackKey));
            sameCallback = done && cancelled && *done && *cancelled;
            EXPECT_NE(std::any_cast<std::int64_t>(
                          info.at(KLWidgetFileShareMediator::kNeedsLoginWindowKey)),
                      0);
        });
    mediator->WidgetMenuItemSelected(KLWidgetFileShareMediator::kMenuAddFromOtherSource,
                                     std::nullopt);
    mediator->WidgetMenuItemSelected(5, std::wstring(L"drive"));
    mediator->WidgetMenuItemSelected(5, std::nullopt);
    NotificationCenter::DefaultCenter().RemoveObserver(observer);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(sameCallback);
}

TEST_F(FileShareWidgetInBoxTest, FilesBecomeItemsOfTheBoxAndTheirChangesAreAnnounced)
{
    Make(1, true);
    EXPECT_TRUE(widget->IsCollapsed());
    widget->UpdateCanShare();
    EXPECT_TRUE(mediator->GetCanShare());
    EXPECT_TRUE(box->IsDropAllowed());

    const auto controller = std::make_shared<ScriptedController>();
    // A file the controller does not know makes no item and leaves the box
    // collapsed.
    widget->OnFileAdded(controller, 123456);
    EXPECT_TRUE(box->GetFileItems().empty());
    EXPECT_TRUE(widget->IsCollapsed());

    const auto record = controller->Offer("plan.txt", "/tmp");
    widget->OnFileAdded(controller, record->GetId());
    ASSERT_EQ(box->GetFileItems().size(), 1u);
    EXPECT_EQ(box->GetFileItems().front()->GetItemIdentifier(), record->GetId());
    EXPECT_FALSE(widget->IsCollapsed());

    std::vector<std::pair<std::string, std::uint32_t>> announced;
    const auto listen = [&](const char* name)
    {
        return NotificationCenter::DefaultCenter().AddObserver(
            name,
            [&announced, name](const Notification& notification)
            {
                announced.emplace_back(name, std::any_cast<std::uint32_t>(notification.userInfo.at(
                                                 KLWidgetFileInfoContainer::kIdentifierKey)));
            });
    };
    const auto info = listen(KLWidgetFileInfoContainer::kUpdateInfoNotification);
    const auto progress = listen(KLWidgetFileInfoContainer::kUpdateProgressNotification);
    widget->OnFSFileInfoEvent(sharing::FSFileInfoChanged, record->GetId());
    widget->OnFSFileInfoEvent(sharing::FSFileInfoProgress, record->GetId());
    NotificationCenter::DefaultCenter().RemoveObserver(info);
    NotificationCenter::DefaultCenter().RemoveObserver(progress);
    using Announced = std::vector<std::pair<std::string, std::uint32_t>>;
    EXPECT_EQ(
        announced,
        (Announced{{KLWidgetFileInfoContainer::kUpdateInfoNotification, record->GetId()},
                   {KLWidgetFileInfoContainer::kUpdateProgressNotification, record->GetId()}}));

    widget->OnFSFileInfoEvent(sharing::FSFileInfoRemoved, record->GetId());
    EXPECT_TRUE(box->GetFileItems().empty());
}

}  // namespace file_share_widget_test
}  // namespace klgui
