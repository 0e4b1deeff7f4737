/*
 * Tests the records behind a file sharing list and the objects around them. FileInfoWrapper holds
 * a file's description, id and state; a controller acts on files by id and tells its observers
 * about changes; FileInfoContainer joins one record to a weakly held controller for display.
 * ScriptedController stands in for a real controller with fixed answers and a list of the calls it
 * received. File counts are summed through a signal shared by the controllers, so a controller's
 * lifetime affects the result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "app/text/TranslateStringID.h"
#include "datatransfer/filesharing/FileInfoContainer.h"
#include "datatransfer/filesharing/FileInfoUpdateNotifier.h"
#include "datatransfer/filesharing/FileInfoWrapper.h"
#include "datatransfer/filesharing/IFileShareController.h"
#include "tests/support/datatransfer/FileShareSession.h"

namespace kldatatransceiver
{
namespace FileSharing
{
namespace
{
using Lines = std::vector<std::string>;

// The 0 after the size is the attribute value; 0x10 in that place would make the record a
// directory.
LegacyFileInfo Description(const std::string& name, std::uint64_t size)
{
    return LegacyFileInfo(7, name, "", size, 0, {}, {});
}

// A controller whose answers are set by the test; it answers the file-count
// signal with `count` for its session.
class ScriptedController : public IFileShareController, public FileInfoUpdateNotifier
{
public:
    // Answers 0 for other sessions, so this controller adds nothing to their sums. Both values are
    // captured by copy and stay valid as long as the connection.
    ScriptedController(int session, int count)
        : m_connection(ConnectFileCount([session, count](int asked)
                                        { return asked == session ? count : 0; }))
    {
    }
    FileInfoList GetFileInfos() override { return {}; }
    std::shared_ptr<FSFileInfo> GetFileInfo(std::uint32_t) override { return record; }
    std::uint32_t GetProgress(std::uint32_t) override { return 42; }
    std::wstring GetOwnerName(const klhelper::ParticipantIdentifier&) override { return L"Ann"; }
    FileInfoOptions GetFileInfoOptions(std::uint32_t id) override { return {id, 2}; }
    void StopSharing(std::uint32_t id) override { calls.push_back("stop " + std::to_string(id)); }
    void DoStartDownload(std::uint32_t id, const std::filesystem::path& folder,
                         bool overwrite) override
    {
        calls.push_back("download " + std::to_string(id) + " " + folder.string() +
                        (overwrite ? " overwrite" : ""));
    }
    void CancelDownload(std::uint32_t id) override
    {
        calls.push_back("cancel " + std::to_string(id));
    }

    // Stays null in these tests, so a container that refreshes through GetFileInfo loses its
    // record.
    std::shared_ptr<FSFileInfo> record;
    Lines calls;

private:
    // Disconnects when the controller is destroyed; otherwise its count would stay in the sums of
    // later tests.
    boost::signals2::scoped_connection m_connection;
};

TEST(FileShareRecordsTest, RecordsTakeConsecutiveIdsAndCopiesKeepTheirs)
{
    const FileInfoWrapper first(Description("a.txt", 1));
    FileInfoWrapper second(Description("b.txt", 2));
    // Compared relative to the first id, because other tests in the same process take ids as well.
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
    second.SetState(FSFileStateDownloaded);
    second.SetLocalPath("/tmp/in");
    const FileInfoWrapper copy(second);
    EXPECT_EQ(copy.GetId(), second.GetId());
    EXPECT_EQ(copy.GetState(), FSFileStateDownloaded);

    // A new description keeps the id, the state and the local folder.
    second.UpdateFrom(Description("renamed.txt", 9));
    EXPECT_EQ(second.GetId(), copy.GetId());
    EXPECT_EQ(second.GetState(), FSFileStateDownloaded);
    EXPECT_EQ(second.GetLocalPath(), "/tmp/in");
    EXPECT_EQ(second.GetSize(), 9u);
    // The path follows the new name, since it is put together from the folder and the current
    // description. Without a local folder it is just the name, as for the first record.
    EXPECT_EQ(second.GetLocalFilePath(), "/tmp/in/renamed.txt");
    EXPECT_EQ(first.GetLocalFilePath(), "a.txt");
    EXPECT_FALSE(first.IsDirectory());
    EXPECT_TRUE(FileInfoWrapper(LegacyFileInfo(1, "d", "", 0, 0x10, {}, {})).IsDirectory());
}

TEST(FileShareRecordsTest, TheFileCountSumsEveryControllerOfTheSession)
{
    EXPECT_EQ(IFileShareController::SumFileCount(31), 0);
    {
        const ScriptedController box(31, 3);
        const ScriptedController cloud(31, 2);
        const ScriptedController elsewhere(32, 4);
        // Asking one controller gives the sum for the session: 3 + 2 = 5, with the one of session
        // 32 adding 0.
        EXPECT_EQ(box.GetSharedFileCount(31), 5);
        EXPECT_EQ(box.GetSharedFileCount(33), 0);
        EXPECT_EQ(box.GetMaxFileCount(), 10);
    }
    // The block has ended and the three connections with it, so the sum is back to 0.
    EXPECT_EQ(IFileShareController::SumFileCount(31), 0);
}

TEST(FileShareRecordsTest, ObserversAreConnectedOnceAndTheFirstTakerEndsAFileInfoEvent)
{
    const kltest::MainThreadHere mainThread;
    ScriptedController controller(40, 0);
    // Without observers nobody can take the event, and the answer is false.
    EXPECT_FALSE(controller.NotifyFileInfoEvent(FSFileInfoConfirmOverwrite, 1));

    const auto first = std::make_shared<kltest::RecordingFileShareObserver>();
    const auto second = std::make_shared<kltest::RecordingFileShareObserver>();
    controller.AddObserver(first);
    controller.AddObserver(first);
    // The second AddObserver repeats the greeting but not the connection: the next notification
    // arrives once.
    EXPECT_EQ(first->Take(), (Lines{"update 1", "observer added", "update 1", "observer added"}));
    controller.NotifyFileAdded({}, 5);
    EXPECT_EQ(first->Take(), Lines{"added 5"});

    controller.AddObserver(second);
    // Empties the greeting, so that later checks see new lines alone.
    second->Take();
    first->takeOverwrite = true;
    // Observers are asked in the order they were added. The first takes the event, so the second
    // is not asked.
    EXPECT_TRUE(controller.NotifyFileInfoEvent(FSFileInfoConfirmOverwrite, 6));
    EXPECT_EQ(first->Take(), Lines{"info 7 6"});
    EXPECT_TRUE(second->Take().empty());
    // Nobody takes this one, so it passes the first observer, reaches the second and returns
    // false.
    EXPECT_FALSE(controller.NotifyFileInfoEvent(FSFileInfoChanged, 6));
    EXPECT_EQ(second->Take(), Lines{"info 3 6"});

    controller.RemoveObserver(first);
    // Clears what the first observer heard while connected; anything found after the update would
    // have come after its removal.
    first->Take();
    controller.NotifyUpdate({}, FSUpdateRightsChanged);
    EXPECT_TRUE(first->Take().empty());
    EXPECT_EQ(second->Take(), Lines{"update 2"});
}

TEST(FileShareRecordsTest, AContainerGoesToItsControllerAndAnswersNeutrallyWithoutRecord)
{
    auto controller = std::make_shared<ScriptedController>(50, 0);
    auto record = std::make_shared<FileInfoWrapper>(Description("c.txt", 3));
    FileInfoContainer item(record, controller);
    // The controller would answer 42, so 0 shows that the state decides first: 42 appears while
    // downloading, and a finished file gives 100 without asking.
    EXPECT_EQ(item.GetProgress(), 0u) << "offered: not asked";
    record->SetState(FSFileStateDownloading);
    EXPECT_EQ(item.GetProgress(), 42u);
    record->SetState(FSFileStateDownloaded);
    EXPECT_EQ(item.GetProgress(), 100u);
    EXPECT_EQ(item.GetOwnerName(), L"Ann");
    EXPECT_EQ(item.GetOptions()->options, 2);
    item.Download("/tmp/to", true);
    item.Cancel();
    item.Remove();
    // The three actions reach the controller in order with the record's id, and Remove arrives as
    // a stop of sharing.
    EXPECT_EQ(controller->calls,
              (Lines{"download " + std::to_string(record->GetId()) + " /tmp/to overwrite",
                     "cancel " + std::to_string(record->GetId()),
                     "stop " + std::to_string(record->GetId())}));

    // The file became hidden: the refreshed container has no record.
    item.Refresh();
    EXPECT_EQ(item.GetId(), 0u);
    EXPECT_EQ(item.GetName(), L"");
    // The options are still an object that can be dereferenced, with id 0 and no option set.
    EXPECT_EQ(item.GetOptions()->fileId, 0u);
    EXPECT_EQ(item.GetOptions()->options, 0);

    // A gone controller: the last record answers, the controller's part is neutral.
    FileInfoContainer orphan(record, std::weak_ptr<IFileShareController>());
    EXPECT_EQ(orphan.GetName(), L"c.txt");
    EXPECT_EQ(orphan.GetOptions()->fileId, record->GetId());
    EXPECT_EQ(orphan.GetOptions()->options, 0);
    EXPECT_EQ(orphan.GetOwnerName(), TranslateStringID(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME"));
    record->SetState(FSFileStateDownloading);
    // The same state gave 42 with a controller; without one the progress is 0.
    EXPECT_EQ(orphan.GetProgress(), 0u);
}

}  // namespace
}  // namespace FileSharing
}  // namespace kldatatransceiver
