/*
 * Tests the background expansion of a group of files and folders into a flat list. StartJob
 * reports through one callback: a group without folders comes back at once, otherwise the callback
 * is asked whether the job may start and later receives the complete list. EventRecorder stores
 * these events under a lock and signals completion, so a test can wait for the job. It is declared
 * before the list in each test and so outlives it, which matters because the callback points into
 * it.
 */
#include "datatransfer/filetransfer/CAsyncTreeList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "core/text/TextConversion.h"
#include "core/threads/CEvent.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace kldatatransceiver
{
namespace
{
namespace fs = std::filesystem;

struct Event
{
    std::uint32_t state = 0;
    std::uint32_t jobId = 0;
    std::vector<std::string> paths;  // full paths of the group's entries
};

// Records the list's events; answers the start question with `allowStart`.
class EventRecorder
{
public:
    explicit EventRecorder(bool allowStart) : m_allowStart(allowStart) {}

    CAsyncTreeList::EventCallback Callback()
    {
        return [this](void* user, std::uint32_t state, std::uint32_t jobId,
                      const LegacyFileInfoGroup* group)
        {
            // The user pointer given to the list must come back unchanged; the tests pass the
            // recorder itself.
            EXPECT_EQ(user, this);
            Event event{state, jobId, {}};
            // Tolerates an event without a group, which then records no paths.
            for (std::size_t i = 0; group && i < group->Size(); ++i)
            {
                event.paths.push_back(klhelper::WStringToUtf8(group->GetAt(i).GetFullPath()));
            }
            // The completion can arrive from the job's thread while the test reads the events.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(event);
            if (state == CAsyncTreeList::kExpansionComplete)
            {
                // Set after the event is stored, so a test that wakes up finds it in the list.
                m_completed.Set(1, true);
            }
            // The same answer goes back for each state, but the tests rely on it for kMayStart.
            return m_allowStart;
        };
    }
    // Gives up after 20 seconds, so a job that hangs fails the test instead of blocking it.
    bool WaitForCompletion() { return m_completed.Wait(std::chrono::seconds(20)) == 1; }
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    const bool m_allowStart;
    std::mutex m_mutex;
    std::vector<Event> m_events;
    klhelper::CEvent m_completed{false};
};

void WriteFile(const std::string& path)
{
    std::ofstream(path) << "x";
}

// What find(1) lists below a folder, for comparison.
std::set<std::string> FindBelow(const std::string& folder)
{
    // The minimum depth of 1 leaves out the folder itself, and find does not follow links by
    // default, which matches what the list should do.
    const kltest::ProcessResult found = kltest::RunProcess({"find", folder, "-mindepth", "1"});
    EXPECT_EQ(found.exitStatus, 0);
    std::set<std::string> paths;
    std::istringstream lines(found.output);
    for (std::string line; std::getline(lines, line);)
    {
        paths.insert(line);
    }
    return paths;
}

TEST(CAsyncTreeListTest, AGroupWithoutFoldersIsHandedBackAtOnceAndKeepsNoJob)
{
    kltest::TempDir home;
    WriteFile(home.File("a"));
    LegacyFileInfoGroup group;
    group.Add(LegacyFileInfo(home.File("a"), 0));
    EventRecorder recorder(true);
    CAsyncTreeList list(recorder.Callback(), &recorder);

    EXPECT_FALSE(list.StartJob(7, group));

    // Checked without waiting: the event has been delivered by the time StartJob returns.
    ASSERT_EQ(recorder.Events().size(), 1u);
    EXPECT_EQ(recorder.Events()[0].state, CAsyncTreeList::kNothingToExpand);
    EXPECT_EQ(recorder.Events()[0].jobId, 7u);
    EXPECT_EQ(recorder.Events()[0].paths, std::vector<std::string>{home.File("a")});
    EXPECT_EQ(list.GetJobCount(), 0u);
}

TEST(CAsyncTreeListTest, FoldersExpandIntoEverythingBelowThemAfterTheirOwnEntry)
{
    kltest::TempDir home;
    WriteFile(home.File("top"));
    fs::create_directories(home.File("d/s/t"));
    fs::create_directories(home.File("e"));
    for (const char* file : {"d/1", "d/2", "d/s/3", "d/s/t/4"})
    {
        WriteFile(home.File(file));
    }
    // A link to a folder is listed, never followed.
    fs::create_directory_symlink(home.File("d/s"), home.File("d/link"));
    LegacyFileInfoGroup group;
    for (const char* entry : {"top", "d", "e"})
    {
        group.Add(LegacyFileInfo(home.File(entry), 0));
    }
    EventRecorder recorder(true);
    CAsyncTreeList list(recorder.Callback(), &recorder);

    ASSERT_TRUE(list.StartJob(9, group));
    ASSERT_TRUE(recorder.WaitForCompletion());

    const std::vector<Event> events = recorder.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].state, CAsyncTreeList::kMayStart);
    EXPECT_EQ(events[1].state, CAsyncTreeList::kExpansionComplete);
    EXPECT_EQ(events[1].jobId, 9u);
    const std::vector<std::string>& paths = events[1].paths;
    // The input's entries in their order, each folder followed by exactly
    // what find lists below it, every entry after its parent folder.
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths[0], home.File("top"));
    EXPECT_EQ(paths[1], home.File("d"));
    const auto e = std::find(paths.begin(), paths.end(), home.File("e"));
    ASSERT_NE(e, paths.end());
    // The range starts after "top" and "d" and ends before "e". Comparing sets ignores the order
    // among siblings, which depends on the file system.
    EXPECT_EQ(std::set<std::string>(paths.begin() + 2, e), FindBelow(home.File("d")));
    EXPECT_EQ(e + 1, paths.end());
    for (auto path = paths.begin() + 2; path != e; ++path)
    {
        const std::string parent = fs::path(*path).parent_path().string();
        // A missing parent would give end(), which is not less than the entry's position, so this
        // checks presence as well as order.
        EXPECT_LT(std::find(paths.begin(), paths.end(), parent), path) << *path;
    }
    // A finished job is still counted; completion does not remove it.
    EXPECT_EQ(list.GetJobCount(), 1u);
}

TEST(CAsyncTreeListTest, AJobRefusedItsStartRunsNothingAndStaysUntilTheListGoes)
{
    kltest::TempDir home;
    fs::create_directories(home.File("d"));
    LegacyFileInfoGroup group;
    group.Add(LegacyFileInfo(home.File("d"), 0));
    EventRecorder recorder(false);
    {
        CAsyncTreeList list(recorder.Callback(), &recorder);
        // True although the start was refused: the return value says that a job was kept, not that
        // it runs.
        EXPECT_TRUE(list.StartJob(1, group));
        EXPECT_EQ(list.GetJobCount(), 1u);
    }
    // Read after the list is destroyed, when a job that had run despite the refusal would have
    // left its completion event.
    ASSERT_EQ(recorder.Events().size(), 1u);
    EXPECT_EQ(recorder.Events()[0].state, CAsyncTreeList::kMayStart);
}

TEST(CAsyncTreeListTest, DestroyingTheListEndsAndJoinsARunningListing)
{
    kltest::TempDir home;
    fs::create_directories(home.File("d"));
    // Enough entries that the listing is likely still running when the list is destroyed right
    // after the start.
    for (int i = 0; i < 2000; ++i)
    {
        WriteFile(home.File("d/f" + std::to_string(i)));
    }
    LegacyFileInfoGroup group;
    group.Add(LegacyFileInfo(home.File("d"), 0));
    EventRecorder recorder(true);
    {
        CAsyncTreeList list(recorder.Callback(), &recorder);
        ASSERT_TRUE(list.StartJob(2, group));
    }
    // Stopped between entries or not, the job has ended with its event by
    // the time the list is gone.
    const std::vector<Event> events = recorder.Events();
    // No wait is needed, since the destructor has joined the job.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].state, CAsyncTreeList::kExpansionComplete);
    // At most the folder and its 2000 files, 2001 in all; fewer if the listing was stopped on the
    // way.
    EXPECT_LE(events[1].paths.size(), 2001u);
}

}  // namespace
}  // namespace kldatatransceiver
