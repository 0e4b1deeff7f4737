#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace klhelper
{
class RecurringTimer;
}
namespace klplatform
{
class HeadlessWindow;
class StackView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class CFileTransferWindowClient;
class FileTransferPercentBar;

// The progress window of one download, upload or remote delete of the
// connecting side: a title naming the partner, a line about the current
// item and one about the whole operation, a bar for each, and Cancel, which
// asks the file-transfer window whether to abort.
//
// The window logic writes the counters and calls Update; the speed and the
// remaining times are computed at most once a second (on every second
// Update, and only when a timer tick came in between), the speed on the
// current file's bytes. The window shows the title, the lines "File" and
// "Total", each above its bar ("File bar" and "Total bar", printed in
// percent), from the first Update on, and the button Cancel.
//
// Threads: the window logic calls from the main thread; the one-second
// timer ticks on the I/O worker. Always owned by a shared pointer.
class CFileTransferProcessDialog : public std::enable_shared_from_this<CFileTransferProcessDialog>
{
public:
    enum eDirectionType : int
    {
        DirectionDownload = 0,
        DirectionUpload = 1,
        DirectionRemove = 2,
    };
    enum OperationKind : int
    {
        OperationCopy = 0,
        OperationMove = 1,
        OperationDelete = 2,
    };

    // `ownTimer` false: the caller ticks (OnTimerTick) instead of the
    // one-second timer.
    static std::shared_ptr<CFileTransferProcessDialog> factory(
        const std::wstring& partner, eDirectionType direction, int kind,
        const std::weak_ptr<CFileTransferWindowClient>& windowLogic, bool ownTimer = true);
    ~CFileTransferProcessDialog();
    CFileTransferProcessDialog(const CFileTransferProcessDialog&) = delete;
    CFileTransferProcessDialog& operator=(const CFileTransferProcessDialog&) = delete;

    void Show();
    void Start();
    void Update();
    void Close();
    eDirectionType GetDirection() const { return m_direction; }
    void OnCancel();
    void OnTimerTick();

    std::wstring GetTitle() const { return m_title; }
    std::shared_ptr<klplatform::HeadlessWindow> GetWindow() const;
    // The lines and bars of the last Update.
    std::wstring GetFileLine() const;
    std::wstring GetTotalLine() const;
    double GetFileBar() const;
    double GetTotalBar() const;

    // "1 day 1 hour 1 min 1 sec" in the localised units; empty for 0.
    static std::wstring DurationText(std::uint64_t seconds);
    // done / total in percent, 0 when either is 0, at most 100.
    static double Bar(std::uint64_t done, std::uint64_t total);

    // The counters, written by the window logic before Update.
    std::uint32_t fileCount = 0;
    std::uint32_t currentFileNumber = 0;
    std::uint64_t fileBytesDone = 0;
    std::uint64_t fileBytesTotal = 0;
    std::uint64_t totalBytesDone = 0;
    std::uint64_t totalBytesTotal = 0;
    std::wstring currentPath;

private:
    struct ProgressViews
    {
        std::shared_ptr<klplatform::StackView> stack;
        std::shared_ptr<klplatform::TextView> fileLine;
        std::shared_ptr<FileTransferPercentBar> fileBar;
        std::shared_ptr<klplatform::TextView> totalLine;
        std::shared_ptr<FileTransferPercentBar> totalBar;
    };
    static ProgressViews BuildViews(klplatform::HeadlessWindow& window);

    CFileTransferProcessDialog(std::wstring title, eDirectionType direction, int kind,
                               std::weak_ptr<CFileTransferWindowClient> windowLogic, bool ownTimer);
    void Compute();
    std::wstring TotalTimeSuffix() const;
    std::wstring SpeedSuffix() const;

    const std::wstring m_title;
    const eDirectionType m_direction;
    const int m_kind;
    const std::weak_ptr<CFileTransferWindowClient> m_windowLogic;
    const bool m_ownTimer;

    mutable std::mutex m_mutex;
    std::shared_ptr<klplatform::HeadlessWindow> m_window;
    ProgressViews m_views;
    std::shared_ptr<klhelper::RecurringTimer> m_timer;
    bool m_computeToggle = false;
    std::uint64_t m_speed = 0;
    std::uint64_t m_fileTicksLeft = 0;
    std::uint64_t m_totalTicksLeft = 0;
    std::uint64_t m_ticks = 0;
    std::uint64_t m_previousFileDone = 0;
    std::uint64_t m_previousTotalDone = 0;
    std::uint64_t m_previousTicks = 0;
    std::wstring m_fileLine;
    std::wstring m_totalLine;
    double m_fileBar = 0;
    double m_totalBar = 0;
};

}  // namespace klgui
