#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/observers/FileSystemObserver.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

using Clock = std::chrono::steady_clock;

// The owner thread's work queue: the observer's thread posts into it, the
// test thread runs what arrived.
class WorkQueue
{
public:
    void Post(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_work.push_back(std::move(work));
        }
        m_arrived.notify_all();
    }

    // Runs work as it arrives until `done()` or the time has passed.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        const auto end = Clock::now() + limit;
        while (!done())
        {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_arrived.wait_until(lock, end, [this] { return !m_work.empty(); }))
                {
                    return done();
                }
                work = std::move(m_work.front());
                m_work.pop_front();
            }
            work();
        }
        return true;
    }

    bool AwaitWork(std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, limit, [this] { return !m_work.empty(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::function<void()>> m_work;
};

struct RecordingDelegate : FileSystemObserverDelegate
{
    void FileSystemObserverDidObserveChangeInFileAtURL(FileSystemObserver& observer,
                                                       const std::string& fileName,
                                                       const std::string& directoryUrl) override
    {
        seen.push_back(fileName + " " + directoryUrl);
        streamDuringCall = observer.HasStream();
        if (onCall)
        {
            onCall();
        }
    }
    void FileSystemObserverDidTimeout(FileSystemObserver& observer) override
    {
        ++timeouts;
        streamDuringCall = observer.HasStream();
    }

    std::vector<std::string> seen;
    int timeouts = 0;
    bool streamDuringCall = true;
    std::function<void()> onCall;
};

void WriteFile(const std::string& path)
{
    std::ofstream(path) << "contents";
}

class FileSystemObserverTest : public ::testing::Test
{
protected:
    std::shared_ptr<FileSystemObserver> MakeObserver(FileSystemObserver::Clock clock = Clock::now)
    {
        auto observer = FileSystemObserver::FileSystemObserverWithFileToLookFor(
            "target.txt", [this](std::function<void()> work) { queue.Post(std::move(work)); },
            std::move(clock));
        observer->SetDelegate(delegate);
        return observer;
    }
    bool Calls(std::size_t count) const
    {
        return delegate->seen.size() + static_cast<std::size_t>(delegate->timeouts) >= count;
    }

    kltest::TempDir root;
    WorkQueue queue;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(FileSystemObserverTest, AFileBelowThePathIsReportedOnceWithItsFolder)
{
    ASSERT_EQ(mkdir(root.File("old").c_str(), 0700), 0);
    auto observer = MakeObserver();
    ASSERT_TRUE(observer->StartObservingAtPath(root.Path()));
    ASSERT_TRUE(observer->HasStream());
    // The delegate may release the observer from inside its call.
    delegate->onCall = [&observer] { observer.reset(); };

    WriteFile(root.File("old/unrelated.txt"));
    WriteFile(root.File("old/target.txt"));
    ASSERT_TRUE(queue.RunUntil([this] { return Calls(1); }));
    EXPECT_EQ(delegate->seen,
              std::vector<std::string>{"target.txt file://" + root.Path() + "/old/"});
    EXPECT_FALSE(delegate->streamDuringCall);
    EXPECT_EQ(observer, nullptr);

    WriteFile(root.File("old/target.txt"));
    queue.RunUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(delegate->seen.size(), 1u);
}

TEST_F(FileSystemObserverTest, FoldersMadeAfterTheStartAreWatchedToo)
{
    auto observer = MakeObserver();
    ASSERT_TRUE(observer->StartObservingAtPath(root.Path() + "/"));
    // Made at once, before the observer can have added a watch for the folders.
    ASSERT_EQ(mkdir(root.File("new").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(root.File("new/deeper").c_str(), 0700), 0);
    WriteFile(root.File("new/deeper/target.txt"));
    ASSERT_TRUE(queue.RunUntil([this] { return Calls(1); }));
    EXPECT_EQ(delegate->seen,
              std::vector<std::string>{"target.txt file://" + root.Path() + "/new/deeper/"});
    EXPECT_FALSE(observer->HasStream());
}

TEST_F(FileSystemObserverTest, NothingArrivesOnceStopped)
{
    auto observer = MakeObserver();
    ASSERT_TRUE(observer->StartObservingAtPath(root.Path()));
    WriteFile(root.File("target.txt"));
    ASSERT_TRUE(queue.AwaitWork());  // a batch is queued but not yet run
    observer->StopObserving();
    EXPECT_FALSE(observer->HasStream());
    observer->StopObserving();  // again: nothing to do
    queue.RunUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(delegate->seen.empty());

    // Nor after the observer is gone.
    ASSERT_TRUE(observer->StartObservingAtPath(root.Path()));
    WriteFile(root.File("target.txt"));
    ASSERT_TRUE(queue.AwaitWork());
    observer.reset();
    queue.RunUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(delegate->seen.empty());
}

TEST_F(FileSystemObserverTest, APathThatCannotBeWatchedLeavesTheObserverIdle)
{
    auto observer = MakeObserver();
    EXPECT_FALSE(observer->StartObservingAtPath(root.File("missing")));
    EXPECT_FALSE(observer->HasStream());
}

class ManualTime
{
public:
    FileSystemObserver::Clock Source()
    {
        return [this] { return now; };
    }
    Clock::time_point now = Clock::time_point(std::chrono::hours(1));
};

TEST_F(FileSystemObserverTest, PathsBelowPrivateArePassedOver)
{
    ManualTime time;
    auto observer = MakeObserver(time.Source());
    ASSERT_TRUE(observer->StartObservingAtPath(root.Path()));
    observer->FilesChangedAtPaths({"/private/tmp/target.txt", "/private/target.txt", "/tmp/x"});
    EXPECT_TRUE(delegate->seen.empty());
    EXPECT_TRUE(observer->HasStream());

    // "/privateer" is a folder of its own, not one below "/private".
    observer->FilesChangedAtPaths({"/private/var/target.txt", "/privateer/target.txt"});
    EXPECT_EQ(delegate->seen, std::vector<std::string>{"target.txt file:///privateer/"});
}

TEST_F(FileSystemObserverTest, ABatchAfterTheTimeRunsOutEndsTheObservation)
{
    ManualTime time;
    auto observer = MakeObserver(time.Source());
    ASSERT_TRUE(observer->StartObservingAtPath(root.Path()));
    time.now += std::chrono::seconds(10);
    observer->FilesChangedAtPaths({"/tmp/other.txt"});  // not yet past the time
    EXPECT_EQ(delegate->timeouts, 0);

    time.now += std::chrono::milliseconds(1);
    observer->FilesChangedAtPaths({"/tmp/other.txt"});
    EXPECT_EQ(delegate->timeouts, 1);
    EXPECT_FALSE(delegate->streamDuringCall);
    EXPECT_FALSE(observer->HasStream());
}

TEST_F(FileSystemObserverTest, StartingAgainRestartsTheTime)
{
    ManualTime time;
    auto observer = MakeObserver(time.Source());
    ASSERT_TRUE(observer->StartObservingAtPath(root.Path()));
    time.now += std::chrono::seconds(8);
    ASSERT_TRUE(observer->StartObservingAtPath(root.Path()));
    EXPECT_EQ(observer->GetTimeoutDate(), time.now + std::chrono::seconds(10));
    time.now += std::chrono::seconds(8);
    observer->FilesChangedAtPaths({"/tmp/other.txt"});
    EXPECT_EQ(delegate->timeouts, 0);
    time.now += std::chrono::seconds(3);
    observer->FilesChangedAtPaths({"/tmp/other.txt"});
    EXPECT_EQ(delegate->timeouts, 1);
}

TEST_F(FileSystemObserverTest, TheFolderUrlDecodesToTheFolderPath)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    auto observer = MakeObserver();
    const std::string folder = "/home/a b/%50/\xc3\xbc#?;";
    observer->FilesChangedAtPaths({folder + "/target.txt"});
    ASSERT_EQ(delegate->seen.size(), 1u);
    const std::string url = delegate->seen[0].substr(std::string("target.txt ").size());
    const auto decoded = kltest::RunPython(
        "import sys, urllib.parse as u\n"
        "p = u.urlparse(sys.argv[1])\n"
        "sys.stdout.write(p.scheme + '|' + p.netloc + '|' + u.unquote(p.path))",
        {url});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, "file||" + folder + "/");
}

}  // namespace
