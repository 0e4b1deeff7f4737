#include "core/logging/Logging.h"

#include <boost/system/error_code.hpp>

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

void WriteAtError(const std::wstring& text)
{
    CLogging::Instance().Write(LogLevelError, text, false, std::wstring(), false);
}

}  // namespace

void Log(const std::wstring& text, int level)
{
    CLogging& logger = CLogging::Instance();
    if (level >= logger.GetLevel())
    {
        logger.Write(level, text, false, std::wstring(), false);
    }
}

void Log(const LogFormat& format, int level)
{
    CLogging& logger = CLogging::Instance();
    if (level >= logger.GetLevel())
    {
        logger.Write(level, format.Str(), false, std::wstring(), false);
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
