#include "datatransfer/filetransfer/CRecursiveFindFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/threads/CEvent.h"
#include "datatransfer/filetransfer/LegacyFileLoad.h"
#include "tests/support/TempDir.h"

namespace kldatatransceiver
{
namespace
{
namespace fs = std::filesystem;

void WriteFile(const std::string& path, std::size_t size)
{
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// The reports of one walk, in order, with paths relative to the root.
class WalkRecorder
{
public:
    explicit WalkRecorder(const std::string& root) : m_root(root) {}

    void Connect(CRecursiveFindFile& walk, int stopAfterFiles = -1)
    {
        walk.FindStart.connect([this](CRecursiveFindFile&) { Add("start"); });
        walk.FileFound.connect(
            [this, stopAfterFiles](CRecursiveFindFile&, const std::string& path, std::uint64_t size,
                                   bool& stop)
            {
                Add("file " + Relative(path) + " " + std::to_string(size));
                stop = ++m_files == stopAfterFiles;
            });
        walk.DirectoryFound.connect([this](CRecursiveFindFile&, const std::string& path, bool&)
                                    { Add("folder " + Relative(path)); });
        walk.FindError.connect([this](CRecursiveFindFile&, int& error)
                               { Add("error " + std::to_string(error != 0)); });
        walk.FindEnd.connect(
            [this](CRecursiveFindFile&, int)
            {
                Add("end");
                m_ended.Set(1, true);
            });
    }
    std::vector<std::string> WaitForEnd()
    {
        EXPECT_EQ(m_ended.Wait(std::chrono::seconds(20)), 1);
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }

private:
    std::string Relative(const std::string& path) const
    {
        return fs::path(path).lexically_relative(m_root).string();
    }
    void Add(const std::string& report)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back(report);
    }

    const std::string m_root;
    std::mutex m_mutex;
    std::vector<std::string> m_reports;
    int m_files = 0;
    klhelper::CEvent m_ended{false};
};

// A folder "d" with two files (each listing puts them in the file system's
// order, so the second file of "d" is the one the system lists second) and
// a sub-folder "s" with one file, and a file "top" beside it.
struct Tree
{
    Tree()
    {
        fs::create_directories(dir.File("d/s"));
        WriteFile(dir.File("d/one"), 1);
        WriteFile(dir.File("d/two"), 2);
        WriteFile(dir.File("d/s/three"), 3);
        WriteFile(dir.File("top"), 4);
        for (const auto& entry : fs::directory_iterator(dir.File("d")))
        {
            if (entry.is_regular_file())
            {
                filesOfD.push_back("file d/" + entry.path().filename().string() + " " +
                                   std::to_string(entry.file_size()));
            }
        }
    }
    kltest::TempDir dir;
    std::vector<std::string> filesOfD;
};

TEST(CRecursiveFindFileTest, TransfersSeeFoldersFirstAndDeletesSeeThemAfterTheirContent)
{
    Tree tree;
    const struct
    {
        int flags;
        std::vector<std::string> folderFirst;
        std::vector<std::string> folderLast;
    } cases[] = {
        {0, {"folder d"}, {}},
        {CRecursiveFindFile::kFolderAfterContent | CRecursiveFindFile::kNoFolderBeforeContent,
         {},
         {"folder d"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        WalkRecorder recorder(tree.dir.Path());
        auto walk = std::make_unique<CRecursiveFindFile>(L"");
        recorder.Connect(*walk);
        walk->Start(tree.dir.Path(), {"d", "top"}, c.flags);
        std::vector<std::string> expected = {"start", "file top 4"};
        expected.insert(expected.end(), c.folderFirst.begin(), c.folderFirst.end());
        expected.insert(expected.end(), tree.filesOfD.begin(), tree.filesOfD.end());
        if (c.flags == 0)
        {
            expected.push_back("folder d/s");
        }
        expected.push_back("file d/s/three 3");
        if (c.flags != 0)
        {
            expected.push_back("folder d/s");
        }
        expected.insert(expected.end(), c.folderLast.begin(), c.folderLast.end());
        expected.push_back("end");
        EXPECT_EQ(recorder.WaitForEnd(), expected);
    }
}

TEST(CRecursiveFindFileTest, AStopInAHandlerOrAMissingEntryEndsTheWalkWhichStillReportsItsEnd)
{
    Tree tree;
    {
        WalkRecorder recorder(tree.dir.Path());
        CRecursiveFindFile walk(L"stopping");
        recorder.Connect(walk, 1);
        walk.Start(tree.dir.Path(), {"top", "d"}, 0);
        EXPECT_EQ(recorder.WaitForEnd(), (std::vector<std::string>{"start", "file top 4", "end"}));
    }
    {
        // The folders put aside before the missing entry are still walked.
        WalkRecorder recorder(tree.dir.Path());
        CRecursiveFindFile walk(L"missing");
        recorder.Connect(walk);
        walk.Start(tree.dir.Path(), {"d/s", "gone", "top"}, 0);
        EXPECT_EQ(recorder.WaitForEnd(), (std::vector<std::string>{"start", "error 1", "folder d/s",
                                                                   "file d/s/three 3", "end"}));
    }
}

TEST(CRecursiveFindFileTest, ReleasingARunningWalkStopsAndJoinsIt)
{
    Tree tree;
    klhelper::CEvent entered(false);
    klhelper::CEvent release(false);
    auto walk = std::make_unique<CRecursiveFindFile>(L"held");
    int files = 0;
    walk->FileFound.connect(
        [&](CRecursiveFindFile& self, const std::string&, std::uint64_t, bool&)
        {
            ++files;
            entered.Set(1, true);
            while (!self.IsStopRequested())
            {
                release.Wait(std::chrono::milliseconds(5));
            }
        });
    walk->Start(tree.dir.Path(), {"d"}, 0);
    ASSERT_EQ(entered.Wait(std::chrono::seconds(20)), 1);
    walk.reset();
    EXPECT_EQ(files, 1);
}

TEST(LegacyFileLoadTest, PercentAndCountersStayWithinTheTotal)
{
    const struct
    {
        std::uint64_t total;
        std::uint32_t added;
        std::uint64_t done;
        std::uint32_t percent;
    } cases[] = {
        {0, 5, 0, 0},
        {3, 1, 1, 33},
        {3, 3, 3, 100},
        {3, 7, 3, 100},
        {~std::uint64_t{0}, 0xFFFFFFFF, 0xFFFFFFFF, 0},
        {0x20000000000, 0xFFFFFFFF, 0xFFFFFFFF, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.total);
        LegacyFileLoad load(c.total);
        load.Add(c.added);
        EXPECT_EQ(load.GetDone(), c.done);
        EXPECT_EQ(load.GetPercent(), c.percent);
    }
    LegacyFileLoad load(200);
    load.Add(150);
    load.Add(2);
    EXPECT_EQ(load.GetPercent(), 76u);
    load.Complete();
    EXPECT_EQ(load.GetPercent(), 100u);
    load.Reset();
    EXPECT_EQ(load.GetDone(), 0u);
    EXPECT_EQ(LegacyFileLoad().GetTotal(), 0u);
}

}  // namespace
}  // namespace kldatatransceiver
