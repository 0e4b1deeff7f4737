/*
 * Runs the download window's controller against downloads that hang until the test lets them go,
 * so that row counts and visibility can be checked at fixed moments. A main loop runs on a thread
 * of its own; OnLoop posts the controller calls to it and blocks the test thread until they have
 * run. Stopping a held downloader makes its download return false, which ends the item and takes
 * its row away. The controller and the window live in an inner scope, so the test drops its
 * references to them before it stops the loop and joins the thread.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "datatransfer/clipboard/ClipboardFileList.h"
#include "datatransfer/clipboard/ClipboardRecords.h"
#include "datatransfer/clipboard/downloads/PasteboardDownloadController.h"
#include "datatransfer/clipboard/downloads/PasteboardDownloads.h"
#include "datatransfer/clipboard/downloads/PasteboardProviders.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"

namespace kldatatransceiver
{
namespace
{

// Holds every file until it is stopped, then fails it, as the real
// downloader does on a cancel before the data is there.
class HeldDownloader : public PasteboardDataDownloader
{
public:
    HeldDownloader() : PasteboardDataDownloader({}, nullptr, nullptr) {}
    // The predicate is tested before the thread sleeps, so a Stop that came first is not lost and
    // the call returns at once. The callback is left alone: no byte arrives, and false reports the
    // failure.
    bool StartDownload(const Callback&, std::uint32_t, std::uint64_t, const std::wstring&) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped; });
        return false;
    }
    // Setting the flag under the mutex means that a download between its check and its sleep
    // cannot miss the wake-up.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        StopDownload();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
};

// Runs `work` on the loop and waits for it.
void OnLoop(klplatform::MainLoop& loop, const std::function<void()>& work)
{
    // The posted job refers to these locals, which is possible because this frame stays until
    // `ran` is set. Called from the loop's own thread it would wait for itself for good.
    std::mutex mutex;
    std::condition_variable done;
    bool ran = false;
    loop.Post(
        [&]
        {
            work();
            // The notification is sent with the lock held: the waiter cannot leave wait() and
            // destroy `done` before this job has finished using it.
            std::lock_guard<std::mutex> lock(mutex);
            ran = true;
            done.notify_all();
        });
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return ran; });
}

// Takes the way of a partner's entry: a list of one root descriptor is serialized and parsed
// again. Type 1 makes a file and 2 a folder. The name must be one the parser accepts, since
// front() needs a non-empty result.
std::shared_ptr<PasteboardFileInformation> Entry(std::uint32_t type, const std::wstring& name)
{
    const ClipboardFileGroupDescriptor group(
        {std::make_shared<ClipboardFileDescriptor>(type, 0, 1, 0, 0, 0, name, 1, 10)});
    return PasteboardFileInformation::PasteboardInformationWithData(
               ClipboardFileGroupDescriptor::Serialize(group))
        .front();
}

// The window opens with the first download, lists one row per item (and
// is sized for ten at the most), and closes when the last one ended.
TEST(PasteboardDownloadControllerTest, OneRowPerDownloadWhileAnyRuns)
{
    const auto loop = klplatform::MainLoop::Create();
    std::thread loopThread([&] { loop->Run(); });
    const kltest::TempDir target;
    {
        const auto controller = std::make_shared<PasteboardDownloadController>(loop.get());
        const auto window = controller->GetWindow();
        std::vector<std::shared_ptr<HeldDownloader>> downloaders;
        OnLoop(*loop,
               [&]
               {
                   // An empty folder's row leaves at once.
                   controller->AddDownloadItem(std::make_shared<PasteboardDownloadItem>(
                       nullptr, std::make_shared<HeldDownloader>(), Entry(2, L"empty"),
                       target.Path()));
                   EXPECT_FALSE(window->IsVisible());
                   // Eleven rows are one more than the window shows at a time, which separates the
                   // download count from the visible row count.
                   for (int i = 0; i < 11; ++i)
                   {
                       downloaders.push_back(std::make_shared<HeldDownloader>());
                       controller->AddDownloadItem(std::make_shared<PasteboardDownloadItem>(
                           nullptr, downloaders.back(),
                           Entry(1, L"f" + std::to_wstring(i) + L".txt"), target.Path()));
                   }
               });
        OnLoop(*loop,
               [&]
               {
                   EXPECT_EQ(11u, controller->GetDownloadCount());
                   EXPECT_EQ(10u, controller->GetVisibleRowCount());
               });
        EXPECT_TRUE(window->IsVisible());
        // The row beyond the visible ten exists all the same. Rows count from 1 and files from 0,
        // so row 1 shows f0.
        EXPECT_TRUE(window->GetLabel("row 11").has_value());
        EXPECT_NE(std::string::npos, window->GetLabel("row 1").value_or("").find("f0"));
        // Each file ends (as cancelled); its row goes.
        for (const auto& downloader : downloaders)
        {
            downloader->Stop();
        }
        // The items end away from this thread after Stop returns, so the closing of the window is
        // polled for.
        ASSERT_TRUE(kltest::WaitUntil([&] { return !window->IsVisible(); }));
        OnLoop(*loop, [&] { EXPECT_EQ(0u, controller->GetDownloadCount()); });
        EXPECT_FALSE(window->GetLabel("row 1").has_value());
    }
    loop->Stop();
    loopThread.join();
}

}  // namespace
}  // namespace kldatatransceiver
