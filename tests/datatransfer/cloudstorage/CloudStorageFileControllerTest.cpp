/*
 * Tests the controller that shares cloud files in a session and downloads those of other
 * participants. Events enter in two ways: direct calls for picked files, received lists and
 * download starts, and scripted session messages for participants, rights and settings. What comes
 * out is read from three places: the controller's own list, the commands caught by a fake
 * endpoint, and the lines recorded by an observer. Reading commands or lines also clears them, so
 * tests call SentLists or Take just before a step to see that step's effects alone. Downloads move
 * no data; a test ends them by hand.
 */
#include "datatransfer/cloudstorage/CloudStorageFileController.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <filesystem>

#include "core/wire/BCommand.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfo.h"
#include "session/channel/CPseudoSocket.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/datatransfer/FileShareSession.h"

namespace kldatatransceiver
{
namespace CloudStorage
{
namespace
{
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;
using Lines = std::vector<std::string>;

// The socket and the session are both set up with this id, and the shared file count is asked for
// under it.
constexpr std::uint32_t kSession = 8100;
const ParticipantIdentifier kMe(10, 8);
const ParticipantIdentifier kOrganizer(20, 8);
const ParticipantIdentifier kOther(30, 8);

// A download the test ends: Start and Cancel are recorded.
class ScriptedDownload : public CloudStorageFileDownload
{
public:
    using CloudStorageFileDownload::CloudStorageFileDownload;
    using CloudStorageFileDownload::OnFailed;
    using CloudStorageFileDownload::OnFinished;
    using CloudStorageFileDownload::OnProgress;

    // Reports the failure from within the call, so the controller has dealt with the end of the
    // download by the time Cancel returns.
    void Cancel() override
    {
        ++cancelled;
        OnFailed();
    }
    int started = 0;
    int cancelled = 0;

protected:
    // Counts the start and does nothing else. The download then stays running until the test calls
    // OnProgress, OnFinished or OnFailed, which the using declarations above make public.
    void Start() override { ++started; }
};

class ScriptedDownloads : public ICloudStorageFileDownloadFactory
{
public:
    std::shared_ptr<CloudStorageFileDownload> CreateDownload(
        const std::weak_ptr<CloudStorageFileInfo>& file) override
    {
        // The factory keeps a reference of its own, so a test can still steer and inspect a
        // download whatever the controller does with its pointer. The size of `made` tells how
        // many downloads were created.
        made.push_back(std::make_shared<ScriptedDownload>(file));
        return made.back();
    }
    std::vector<std::shared_ptr<ScriptedDownload>> made;
};

// The link is built from the name, so two calls with the same name and size describe the same
// file. The duplicate test relies on this.
CloudFileInfo Picked(const std::wstring& name, std::uint64_t size = 3)
{
    return {name, size, L"https://127.0.0.1/" + name, L"provider", {}};
}

CloudFileInfo From(const ParticipantIdentifier& owner, const std::wstring& name)
{
    // Turns a picked file into one as it stands in a participant's list: no provider, but an
    // owner.
    CloudFileInfo info = Picked(name);
    info.provider.clear();
    info.owner = owner;
    return info;
}

// Sets up a session of three participants seen from kMe, with the controller connected to the
// scripted downloads and a recording observer.
class CloudStorageFileControllerTest : public ::testing::Test
{
protected:
    CloudStorageFileControllerTest()
    {
        socket->SetSocketID(kSession);
        controller->Init(session.connectParam);
        controller->SetCloudStorageFileDownloadFactory(downloads);
        controller->AddObserver(observer);
        // Discards what was recorded during the setup, so that a test starts with an empty record.
        observer->Take();
    }

    // The cloud-file lists the controller sent: per command the routing
    // (2 all, 1 one) and the file names.
    std::vector<std::pair<std::uint32_t, std::vector<std::wstring>>> SentLists()
    {
        std::vector<std::pair<std::uint32_t, std::vector<std::wstring>>> lists;
        for (const auto& sent : endpoint->TakeSent())
        {
            // Other commands that the session sends are skipped, so a test can compare the whole
            // result with the lists it expects.
            if (sent.command.GetCommandType() != 88)
            {
                continue;
            }
            std::vector<std::wstring> names;
            for (const auto& file :
                 CloudStorageFileInfoTransceiver::ParseFileInfoListCommand(sent.command, {}))
            {
                names.push_back(file.fileName);
            }
            lists.emplace_back(sent.command.GetParamUInt(245).second, names);
        }
        return lists;
    }
    std::vector<std::wstring> Names()
    {
        std::vector<std::wstring> names;
        for (const auto& file : controller->GetFileInfos())
        {
            names.push_back(file->GetName());
        }
        return names;
    }
    std::uint32_t IdOf(const std::wstring& name)
    {
        // Returns the first entry with this name. An unknown name fails the test but does not stop
        // it, and gives 0. Ids of entries that will be removed must therefore be fetched
        // beforehand.
        for (const auto& file : controller->GetFileInfos())
        {
            if (file->GetName() == name)
            {
                return file->GetId();
            }
        }
        ADD_FAILURE() << "not listed";
        return 0;
    }

    // The order of these members matters: the endpoint must exist before `installed` takes it, and
    // the session before the constructor passes its parameters to Init. On the way down the
    // fixture lets go of the controller before the session and the endpoint.
    const kltest::MainThreadHere mainThread;
    const std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(2, 5);
    const kltest::ScopedSessionEndpoint installed{endpoint};
    const std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
    kltest::FileShareSession session{kSession, 9, kMe, {{kMe, 2}, {kOrganizer, 4}, {kOther, 2}}};
    const std::shared_ptr<CloudStorageFileController> controller =
        std::make_shared<CloudStorageFileController>();
    const std::shared_ptr<ScriptedDownloads> downloads = std::make_shared<ScriptedDownloads>();
    const std::shared_ptr<kltest::RecordingFileShareObserver> observer =
        std::make_shared<kltest::RecordingFileShareObserver>();
    kltest::TempDir folder;
};

TEST_F(CloudStorageFileControllerTest, PickedFilesAreSharedOnceAndWithinTheLimitOfTen)
{
    controller->ShareCloudFiles({Picked(L"a"), Picked(L"b")});
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"a", L"b"}));
    // One command to all with both names, not one command per file.
    EXPECT_EQ(SentLists(), (decltype(SentLists()){{2, {L"a", L"b"}}}));
    EXPECT_EQ(controller->GetFileInfoOptions(IdOf(L"a")).options, 1);

    // The same file again: no second entry, the list is sent again.
    controller->ShareCloudFiles({Picked(L"a")});
    EXPECT_EQ(Names().size(), 2u);

    // Two files are listed, so nine more would make eleven. The batch is refused as a whole: the
    // observer gets "update 7" and the list stays at two, although eight of the nine would fit.
    std::vector<CloudFileInfo> nine;
    for (int i = 0; i < 9; ++i)
    {
        nine.push_back(Picked(L"n" + std::to_wstring(i)));
    }
    observer->Take();
    controller->ShareCloudFiles(nine);
    EXPECT_EQ(observer->Take(), Lines{"update 7"});
    EXPECT_EQ(Names().size(), 2u);
    // With eight the total is exactly ten, which is still allowed.
    nine.pop_back();
    controller->ShareCloudFiles(nine);
    EXPECT_EQ(Names().size(), 10u);
    EXPECT_EQ(controller->GetSharedFileCount(kSession), 10);
    controller->ShareCloudFiles({});
}

TEST_F(CloudStorageFileControllerTest, ReceivedListsAddRefreshAndRemoveAParticipantsFiles)
{
    controller->OnCloudFileInfosReceived({From(kOrganizer, L"x"), From(kOrganizer, L"y")},
                                         kOrganizer);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"x", L"y"}));
    // Both ids are kept here because x can no longer be looked up by name once it has been
    // removed.
    const auto x = IdOf(L"x");
    const auto y = IdOf(L"y");
    EXPECT_EQ(observer->Take(),
              (Lines{"added " + std::to_string(x), "added " + std::to_string(y)}));

    // The same list again only refreshes.
    controller->OnCloudFileInfosReceived({From(kOrganizer, L"x"), From(kOrganizer, L"y")},
                                         kOrganizer);
    // Known files keep their entries and ids: the observer hears "info 3" for them and no second
    // "added".
    EXPECT_EQ(observer->Take(),
              (Lines{"info 3 " + std::to_string(x), "info 3 " + std::to_string(y)}));

    // y is downloaded here; an empty list then removes x only.
    std::ofstream((std::filesystem::path(folder.Path()) / "y").string()) << "abc";
    controller->DoStartDownload(y, folder.Path(), true);
    ASSERT_EQ(downloads->made.size(), 1u);
    downloads->made[0]->OnFinished();
    observer->Take();
    controller->OnCloudFileInfosReceived({}, kOrganizer);
    // A finished download keeps y listed although its owner no longer shares it; x was not
    // downloaded and goes.
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"y"});
    EXPECT_EQ(observer->Take(), Lines{"info 1 " + std::to_string(x)});
}

// The name is the sharing participant's choice: one that is not a plain
// file name is not listed (and so never downloaded), logged once, escaped.
TEST_F(CloudStorageFileControllerTest, AReceivedFileWhoseNameIsNotAPlainNameIsNotListed)
{
    struct Case
    {
        std::wstring name;
        const char* logged;
    };
    // Covers paths that climb or are absolute, a backslash, an empty name and control characters.
    // Length 10 keeps the zero character inside "plain\0.exe". In the log, control characters
    // appear as escapes, while the backslash stays single.
    const Case refused[] = {
        {L"../.config/autostart/x.desktop", "\"../.config/autostart/x.desktop\""},
        {L"../../../../tmp/x", "\"../../../../tmp/x\""},
        {L"/tmp/absolute", "\"/tmp/absolute\""},
        {L"..", "\"..\""},
        {L"back\\slash", "\"back\\slash\""},
        {L"", "\"\""},
        {L"line\nbreak.txt", "\"line\\nbreak.txt\""},
        {std::wstring(L"plain\0.exe", 10), "\"plain\\x00.exe\""},
        {L"esc\x1b]0;x\x07", "\"esc\\x1b]0;x\\x07\""},
    };
    // A plain name leads the list, to show that the refused ones do not take the rest of the list
    // with them.
    CloudFileInfoList received{From(kOrganizer, L"fine.txt")};
    for (const Case& c : refused)
    {
        received.push_back(From(kOrganizer, c.name));
    }
    const kltest::LogFileCapture log;
    controller->OnCloudFileInfosReceived(received, kOrganizer);
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"fine.txt"});
    EXPECT_EQ(log.CountContaining("is not listed"), std::size(refused)) << log.Text();
    for (const Case& c : refused)
    {
        // The closing quote is part of the search text, so ".." does not also match the names that
        // begin with "../".
        EXPECT_EQ(log.CountContaining(std::string("the shared file ") + c.logged), 1u)
            << c.logged << "\n"
            << log.Text();
    }

    // Without a folder there is no place for it: nothing starts.
    controller->DoStartDownload(IdOf(L"fine.txt"), std::filesystem::path(), false);
    EXPECT_TRUE(downloads->made.empty());
    EXPECT_EQ(log.CountContaining("CloudFileDownload: the file \"fine.txt\""), 1u) << log.Text();

    // The one listed downloads into the chosen folder.
    controller->DoStartDownload(IdOf(L"fine.txt"), folder.Path(), false);
    ASSERT_EQ(downloads->made.size(), 1u);
    EXPECT_EQ(downloads->made[0]->started, 1);
    const auto file = controller->GetFileInfo(IdOf(L"fine.txt"));
    // The local path is the chosen folder joined with the listed name.
    EXPECT_EQ(file->GetLocalFilePath(), folder.File("fine.txt"));
}

TEST_F(CloudStorageFileControllerTest, AJoiningParticipantGetsTheOwnFilesAtOnce)
{
    session.Feed(Script::Participant(ParticipantIdentifier(40, 8), 2, L"New"));
    // A participant who joins while nothing is shared causes no list at all, not even an empty
    // one.
    EXPECT_TRUE(SentLists().empty()) << "nothing to send yet";
    controller->ShareCloudFiles({Picked(L"own")});
    // Drops the list that sharing just sent to all, so the next check sees only what the joining
    // participant causes.
    SentLists();
    session.Feed(Script::Participant(ParticipantIdentifier(41, 8), 2, L"Newer"));
    // Routing 1: the list goes to the newcomer alone, as the others already have it.
    EXPECT_EQ(SentLists(), (decltype(SentLists()){{1, {L"own"}}}));
    // A leaving participant's files go.
    controller->OnCloudFileInfosReceived({From(kOther, L"theirs")}, kOther);
    session.Feed(Script::RemoveParticipant(kOther));
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"own"});
}

TEST_F(CloudStorageFileControllerTest, WithoutShareWithAllOnlyTheOrganizersAndOwnFilesAreVisible)
{
    // This list arrives while its owner's files are hidden. The controller keeps it, which shows
    // below: the file appears after the settings change without being sent again.
    controller->OnCloudFileInfosReceived({From(kOther, L"other")}, kOther);
    controller->OnCloudFileInfosReceived({From(kOrganizer, L"boss")}, kOrganizer);
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"boss"});
    observer->Take();
    session.Feed(Script::MeetingSetting(3, true));
    session.Feed(Script::MeetingSetting(2, true));
    // The order is that of arrival, so the file hidden until now comes first.
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"other", L"boss"}));
    const Lines lines = observer->Take();
    // Searches for the one line instead of comparing the whole record, which leaves room for other
    // notices caused by the two settings.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "added " + std::to_string(IdOf(L"other"))),
              lines.end());
}

TEST_F(CloudStorageFileControllerTest, AnExistingTargetWaitsForTheOverwriteConsent)
{
    controller->OnCloudFileInfosReceived({From(kOrganizer, L"doc")}, kOrganizer);
    const auto id = IdOf(L"doc");
    // A file of the same name in the target folder is what makes the start ask first.
    std::ofstream((std::filesystem::path(folder.Path()) / "doc").string()) << "old";
    observer->Take();
    controller->DoStartDownload(id, folder.Path(), false);
    // Without consent the observer gets "info 3" and then "info 7", and no download is created.
    // The entry stays ready for a second call with true.
    EXPECT_EQ(observer->Take(),
              (Lines{"info 3 " + std::to_string(id), "info 7 " + std::to_string(id)}));
    EXPECT_TRUE(downloads->made.empty());

    controller->DoStartDownload(id, folder.Path(), true);
    ASSERT_EQ(downloads->made.size(), 1u);
    EXPECT_EQ(downloads->made[0]->started, 1);
    EXPECT_EQ(controller->GetFileInfoOptions(id).options, 4);
    // Downloading: a second start does nothing; progress only grows.
    controller->DoStartDownload(id, folder.Path(), true);
    EXPECT_EQ(downloads->made.size(), 1u);
    downloads->made[0]->OnProgress(30);
    // A lower value after a higher one is ignored, so progress stays at 30.
    downloads->made[0]->OnProgress(20);
    EXPECT_EQ(controller->GetProgress(id), 30u);
    downloads->made[0]->OnFinished();
    // Finishing sets 100 by itself; the last progress reported was 30. The options change from 4
    // while the download runs to 40 once it is done.
    EXPECT_EQ(controller->GetProgress(id), 100u);
    EXPECT_EQ(controller->GetFileInfoOptions(id).options, 40);
}

TEST_F(CloudStorageFileControllerTest, RightsRemovalCancelsDownloadsOrWithdrawsTheOwnFiles)
{
    controller->ShareCloudFiles({Picked(L"mine")});
    controller->OnCloudFileInfosReceived({From(kOrganizer, L"theirs")}, kOrganizer);
    // The folder holds no file of that name, so the download starts without consent.
    controller->DoStartDownload(IdOf(L"theirs"), folder.Path(), false);
    ASSERT_EQ(downloads->made.size(), 1u);
    // Sets a known starting value for right 11 and drops the lists sent so far, so the changes
    // below are seen on their own.
    session.Feed(Script::Rights(kMe, 11, 3));
    SentLists();

    // Value 0 cancels the running download, and the entry returns to state 1. Both files stay
    // listed.
    session.Feed(Script::Rights(kMe, 11, 0));
    EXPECT_EQ(downloads->made[0]->cancelled, 1);
    EXPECT_EQ(controller->GetFileInfo(IdOf(L"theirs"))->GetState(), 1u);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"mine", L"theirs"})) << "0 keeps the own files";

    // Value 1 removes the own file but keeps the organizer's. One empty list goes to all, which
    // tells the others that nothing is shared from here now.
    session.Feed(Script::Rights(kMe, 11, 1));
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"theirs"});
    EXPECT_EQ(SentLists(), (decltype(SentLists()){{2, {}}}));
}

}  // namespace
}  // namespace CloudStorage
}  // namespace kldatatransceiver
