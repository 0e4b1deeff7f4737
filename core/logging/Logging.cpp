#include "core/logging/Logging.h"

#include <atomic>
#include <mutex>

#include <boost/system/error_code.hpp>

#include "core/logging/LogLineFilter.h"

#include "core/logging/CLogging.h"
#include "core/text/TextConversion.h"
#include "platform/files/Paths.h"

namespace klhelper
{
namespace
{

std::wstring ErrorCodeText(const std::wstring& text, const std::string& message, int value)
{
    return text + L" errorcode: " + Utf8ToWString(message) + L"(" + std::to_wstring(value) + L")";
}

// The filter, with a flag that spares every line the lock while there is
// none (nearly always).
std::mutex& FilterMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}
std::weak_ptr<LogLineFilter>& Filter()
{
    static auto* const filter = new std::weak_ptr<LogLineFilter>;
    return *filter;
}
std::atomic<bool> g_filterSet{false};

bool Admitted(int level, const std::wstring& text)
{
    if (!g_filterSet.load(std::memory_order_acquire))
    {
        return true;
    }
    std::shared_ptr<LogLineFilter> filter;
    {
        std::lock_guard<std::mutex> lock(FilterMutex());
        filter = Filter().lock();
    }
    return !filter || filter->Admit(level, text);
}

void Write(int level, const std::wstring& text)
{
    if (Admitted(level, text))
    {
        CLogging::Instance().Write(level, text, false, std::wstring(), false);
    }
}

void WriteAtError(const std::wstring& text)
{
    Write(LogLevelError, text);
}

}  // namespace

void Log(const std::wstring& text, int level)
{
    if (level >= CLogging::Instance().GetLevel())
    {
        Write(level, text);
    }
}

void Log(const LogFormat& format, int level)
{
    if (level >= CLogging::Instance().GetLevel())
    {
        Write(level, format.Str());
    }
}

void SetLogLineFilter(const std::shared_ptr<LogLineFilter>& filter)
{
    std::lock_guard<std::mutex> lock(FilterMutex());
    g_filterSet.store(filter != nullptr, std::memory_order_release);
    Filter() = filter;
}

void ClearLogLineFilter(const LogLineFilter* filter)
{
    std::lock_guard<std::mutex> lock(FilterMutex());
    const auto current = Filter().lock();
    if (!current || current.get() == filter)
    {
        Filter().reset();
        g_filterSet.store(false, std::memory_order_release);
    }
}

void LogException(const std::wstring& text, const std::exception& exception)
{
    WriteAtError(text + L" exception: " + Utf8ToWString(exception.what()));
}

void LogException(const LogFormat& format, const std::exception& exception)
{
    LogException(format.Str(), exception);
}

void LogErrorCode(const std::wstring& text, const boost::system::error_code& error)
{
    WriteAtError(ErrorCodeText(text, error.message(), error.value()));
}

void LogErrorCode(const LogFormat& format, const boost::system::error_code& error)
{
    LogErrorCode(format.Str(), error);
}

void LogErrorCode(const std::wstring& text, const std::error_code& error)
{
    WriteAtError(ErrorCodeText(text, error.message(), error.value()));
}

int GetLogLevel()
{
    return CLogging::Instance().GetLevel();
}

std::wstring LogLevelToString(int level)
{
    if (level <= 0)
        return L"LogAll";
    if (level <= 50)
        return L"Debug";
    if (level <= 70)
        return L"Verbose";
    if (level <= 100)
        return L"Info";
    if (level <= 200)
        return L"Warning";
    if (level <= 300)
        return L"Error";
    if (level <= 400)
        return L"Critical";
    return L"Logging deactivated";
}

int GetDefaultMaxLogFileSize()
{
    return 1;
}

std::wstring GetRootLogDirectory()
{
    return Utf8ToWString(klplatform::ProductFolder(klplatform::FolderKind::Logs,
                                                   klplatform::FolderDomain::Machine)) +
           L"/";
}

std::wstring GetUserLogDirectory()
{
    const std::string folder =
        klplatform::ProductFolder(klplatform::FolderKind::Logs, klplatform::FolderDomain::User);
    if (folder.empty())
    {
        return std::wstring();
    }
    return Utf8ToWString(folder) + L"/";
}

}  // namespace klhelper
