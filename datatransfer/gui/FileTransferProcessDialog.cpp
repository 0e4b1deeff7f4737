#include "datatransfer/gui/FileTransferProcessDialog.h"

#include <cstdio>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/files/FileManagerHelpers.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/threads/RecurringTimer.h"
#include "datatransfer/gui/FileTransferPercentBar.h"
#include "gui/mainwindow/session/CFileTransferWindowClient.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace
{
std::wstring ProgressSize(std::uint64_t size)
{
    return klhelper::CFileManager::FormatFileSize(size, 0, klhelper::CFileManager::kNoDigitLimit,
                                                  1024, false);
}

std::wstring CountWithUnit(std::uint64_t count, const wchar_t* unitId, bool blank)
{
    wchar_t number[32];
    std::swprintf(number, sizeof(number) / sizeof(number[0]), L"%llu",
                  static_cast<unsigned long long>(count));
    return std::wstring(number) + L" " + TranslateStringID(unitId) + (blank ? L" " : L"");
}

// A window for one line per item and operation and their bars, well inside
// the smallest screen.
constexpr double kProgressWindowWidth = 480;
constexpr double kProgressWindowHeight = 170;
constexpr double kProgressMargin = 16;

const wchar_t* TitleFormat(CFileTransferProcessDialog::eDirectionType direction)
{
    switch (direction)
    {
        case CFileTransferProcessDialog::DirectionDownload:
            return L"IDS_FT_STRING_DOWNLOAD_FROM";
        case CFileTransferProcessDialog::DirectionUpload:
            return L"IDS_FT_STRING_UPLOAD_TO";
        case CFileTransferProcessDialog::DirectionRemove:
            return L"IDS_FT_STRING_REMOVE_ITEMS";
        default:
            return nullptr;
    }
}
}  // namespace

std::shared_ptr<CFileTransferProcessDialog> CFileTransferProcessDialog::factory(
    const std::wstring& partner, eDirectionType direction, int kind,
    const std::weak_ptr<CFileTransferWindowClient>& windowLogic, bool ownTimer)
{
    std::wstring title;
    if (const wchar_t* format = TitleFormat(direction))
    {
        title = (klhelper::LogFormat(TranslateStringID(format)) % partner).Str();
    }
    return std::shared_ptr<CFileTransferProcessDialog>(
        new CFileTransferProcessDialog(title, direction, kind, windowLogic, ownTimer));
}

CFileTransferProcessDialog::CFileTransferProcessDialog(
    std::wstring title, eDirectionType direction, int kind,
    std::weak_ptr<CFileTransferWindowClient> windowLogic, bool ownTimer)
    : m_title(std::move(title)),
      m_direction(direction),
      m_kind(kind),
      m_windowLogic(std::move(windowLogic)),
      m_ownTimer(ownTimer)
{
}

CFileTransferProcessDialog::~CFileTransferProcessDialog()
{
    Close();
}

std::shared_ptr<klplatform::HeadlessWindow> CFileTransferProcessDialog::GetWindow() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_window;
}

void CFileTransferProcessDialog::Show()
{
    std::shared_ptr<klplatform::HeadlessWindow> window;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_window)
        {
            m_window = klplatform::HeadlessWindow::Create(klhelper::WStringToUtf8(m_title));
            const std::weak_ptr<CFileTransferProcessDialog> self = shared_from_this();
            m_window->SetButtons(
                {{klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANCEL")), "\x1b", true,
                  [self]
                  {
                      if (const auto dialog = self.lock())
                      {
                          dialog->OnCancel();
                      }
                  }}});
            m_views = BuildViews(*m_window);
        }
        window = m_window;
    }
    window->Show();
}

void CFileTransferProcessDialog::Start()
{
    std::shared_ptr<klhelper::RecurringTimer> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_computeToggle = false;
        m_speed = 0;
        m_fileTicksLeft = 0;
        m_totalTicksLeft = 0;
        m_ticks = 0;
        m_previousFileDone = 0;
        m_previousTotalDone = 0;
        m_previousTicks = 0;
        previous = std::move(m_timer);
        if (m_ownTimer && m_window)
        {
            const std::weak_ptr<CFileTransferProcessDialog> self = shared_from_this();
            m_timer = klhelper::RecurringTimer::Create(
                [self]
                {
                    if (const auto dialog = self.lock())
                    {
                        dialog->OnTimerTick();
                    }
                },
                boost::posix_time::seconds(1), false);
        }
    }
    if (previous)
    {
        previous->Stop();
    }
    if (m_timer)
    {
        m_timer->Start();
    }
}

void CFileTransferProcessDialog::OnTimerTick()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_ticks;
}

void CFileTransferProcessDialog::Compute()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool compute = m_computeToggle;
    m_computeToggle = !m_computeToggle;
    if (!compute)
    {
        return;
    }
    const std::uint64_t elapsed = m_ticks - m_previousTicks;
    m_previousTicks = m_ticks;
    if (elapsed == 0)
    {
        return;
    }
    m_speed =
        fileBytesDone >= m_previousFileDone ? (fileBytesDone - m_previousFileDone) / elapsed : 0;
    if (m_speed != 0)
    {
        m_fileTicksLeft =
            fileBytesTotal > fileBytesDone ? (fileBytesTotal - fileBytesDone) / m_speed : 0;
        m_totalTicksLeft =
            totalBytesTotal > totalBytesDone ? (totalBytesTotal - totalBytesDone) / m_speed : 0;
    }
    else
    {
        m_fileTicksLeft = 0;
        m_totalTicksLeft = 0;
    }
    m_previousFileDone = fileBytesDone;
    m_previousTotalDone = totalBytesDone;
}

double CFileTransferProcessDialog::Bar(std::uint64_t done, std::uint64_t total)
{
    if (total == 0 || done == 0)
    {
        return 0;
    }
    if (done > total)
    {
        return 100;
    }
    const double percent = static_cast<double>(done) / static_cast<double>(total) * 100;
    return percent > 100 ? 100 : percent;
}

std::wstring CFileTransferProcessDialog::DurationText(std::uint64_t seconds)
{
    std::uint64_t hours = seconds / 3600;
    const std::uint64_t minutes = (seconds - 3600 * hours) / 60;
    const std::uint64_t rest = seconds - 3600 * hours - 60 * minutes;
    std::wstring text;
    if (seconds >= 86400)
    {
        text += CountWithUnit(hours / 24, L"IDS_DAYS_DAY", true);
        hours %= 24;
    }
    if (hours != 0)
    {
        text += CountWithUnit(hours, L"IDS_HOUR_HOURS", true);
    }
    if (minutes != 0)
    {
        text += CountWithUnit(minutes, L"IDS_MIN_MINS_SHORT", true);
    }
    if (rest != 0)
    {
        text += CountWithUnit(rest, L"IDS_SEC_SECS_SHORT", false);
    }
    return text;
}

std::wstring CFileTransferProcessDialog::TotalTimeSuffix() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_totalTicksLeft == 0 ? std::wstring() : L"   " + DurationText(m_totalTicksLeft);
}

std::wstring CFileTransferProcessDialog::SpeedSuffix() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fileTicksLeft == 0)
    {
        return std::wstring();
    }
    return L"   " + ProgressSize(m_speed) + L"/s  " + DurationText(m_fileTicksLeft);
}

void CFileTransferProcessDialog::Update()
{
    std::shared_ptr<klplatform::HeadlessWindow> window = GetWindow();
    if (!window)
    {
        return;
    }
    Compute();
    const double totalBar = Bar(totalBytesDone, totalBytesTotal);
    const double fileBar = Bar(fileBytesDone, fileBytesTotal);
    std::wstring fileLine;
    std::wstring totalLine;
    if (m_kind == OperationCopy || m_kind == OperationMove)
    {
        const std::wstring word = TranslateStringID(
            m_kind == OperationCopy ? L"IDS_FT_STRING_COPY" : L"IDS_FT_STRING_MOVE");
        fileLine =
            (klhelper::LogFormat(TranslateStringID(L"IDS_FT_STRING_PROCESS")) % word % currentPath %
             ProgressSize(fileBytesDone) % ProgressSize(fileBytesTotal) % TotalTimeSuffix())
                .Str();
        totalLine = (klhelper::LogFormat(TranslateStringID(L"IDS_FT_STRING_DELETE_STATUS")) % word %
                     currentFileNumber % fileCount % ProgressSize(totalBytesDone) %
                     ProgressSize(totalBytesTotal) % SpeedSuffix())
                        .Str();
    }
    else
    {
        const std::string path = klhelper::WStringToUtf8(currentPath);
        const std::size_t separator = path.find_last_of('/');
        const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
        const std::string folder =
            separator == std::string::npos ? std::string() : path.substr(0, separator);
        fileLine = (klhelper::LogFormat(TranslateStringID(L"IDS_FT_STRING_REMOVE_FILE")) %
                    klhelper::Utf8ToWString(name))
                       .Str();
        totalLine = (klhelper::LogFormat(TranslateStringID(L"IDS_FT_STRING_CURRENT_FOLDER")) %
                     klhelper::Utf8ToWString(folder))
                        .Str();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fileLine = fileLine;
        m_totalLine = totalLine;
        m_fileBar = fileBar;
        m_totalBar = totalBar;
    }
    ProgressViews views;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        views = m_views;
    }
    if (!views.stack)
    {
        return;  // closed meanwhile
    }
    views.fileLine->SetText(klhelper::WStringToUtf8(fileLine));
    views.fileBar->SetPercent(fileBar);
    views.totalLine->SetText(klhelper::WStringToUtf8(totalLine));
    views.totalBar->SetPercent(totalBar);
    // Shown from the first figures on: until then the window has none to print.
    views.stack->SetHidden(false);
}

CFileTransferProcessDialog::ProgressViews CFileTransferProcessDialog::BuildViews(
    klplatform::HeadlessWindow& window)
{
    using klplatform::ViewAlignment;
    window.SetFrame({0, 0, kProgressWindowWidth, kProgressWindowHeight});
    window.Center();
    ProgressViews views;
    views.stack = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
    views.fileLine = std::make_shared<klplatform::TextView>("File");
    views.fileBar = std::make_shared<FileTransferPercentBar>("File bar");
    views.totalLine = std::make_shared<klplatform::TextView>("Total");
    views.totalBar = std::make_shared<FileTransferPercentBar>("Total bar");
    for (const std::shared_ptr<klplatform::HeadlessView>& view :
         {std::static_pointer_cast<klplatform::HeadlessView>(views.fileLine),
          std::static_pointer_cast<klplatform::HeadlessView>(views.fileBar),
          std::static_pointer_cast<klplatform::HeadlessView>(views.totalLine),
          std::static_pointer_cast<klplatform::HeadlessView>(views.totalBar)})
    {
        views.stack->AddArranged(view, ViewAlignment::Fill);
    }
    views.stack->SetHidden(true);
    views.stack->SetFrame({kProgressMargin, kProgressMargin,
                           kProgressWindowWidth - 2 * kProgressMargin,
                           kProgressWindowHeight - 2 * kProgressMargin});
    views.stack->SetAutoresizingMask(klplatform::kViewWidthSizable |
                                     klplatform::kViewHeightSizable);
    window.GetContentView()->AddSubview(views.stack);
    return views;
}

void CFileTransferProcessDialog::Close()
{
    std::shared_ptr<klplatform::HeadlessWindow> window;
    std::shared_ptr<klhelper::RecurringTimer> timer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        window = std::move(m_window);
        timer = std::move(m_timer);
        m_views = ProgressViews();
    }
    if (timer)
    {
        timer->Stop();
    }
    if (window)
    {
        window->Hide();
    }
}

void CFileTransferProcessDialog::OnCancel()
{
    if (const auto windowLogic = m_windowLogic.lock())
    {
        windowLogic->RequestAbort(false);
    }
}

std::wstring CFileTransferProcessDialog::GetFileLine() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileLine;
}

std::wstring CFileTransferProcessDialog::GetTotalLine() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_totalLine;
}

double CFileTransferProcessDialog::GetFileBar() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileBar;
}

double CFileTransferProcessDialog::GetTotalBar() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_totalBar;
}

}  // namespace klgui
