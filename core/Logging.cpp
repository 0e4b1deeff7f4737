// Interim: replaced by the real logger.
#include "core/Logging.h"
namespace klhelper
{
// Messages are discarded, and a LogFormat is never rendered. Its arguments are still converted to
// text, because operator% runs at the call site before Log is entered.
void Log(const std::wstring&, int) {}
void Log(const LogFormat&, int) {}
void LogException(const std::wstring&, const std::exception&) {}
void LogException(const LogFormat&, const std::exception&) {}
void LogErrorCode(const std::wstring&, const boost::system::error_code&) {}
void LogErrorCode(const LogFormat&, const boost::system::error_code&) {}
void LogErrorCode(const std::wstring&, const std::error_code&) {}
// This and the functions below return constants, whatever level is passed in.
int GetLogLevel() { return 0; }
std::wstring LogLevelToString(int) { return L""; }
int GetDefaultMaxLogFileSize() { return 1; }
std::wstring GetRootLogDirectory() { return L"/Library/Logs/Kolmarinth/"; }
std::wstring GetUserLogDirectory() { return L""; }
}  // namespace klhelper
