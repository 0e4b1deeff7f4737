#include "core/CLogging.h"
#include "core/Logging.h"

int main()
{
    klhelper::CLogging& logger = klhelper::CLogging::Instance();
    logger.SetProcessMarker(L'G');

    // The logging settings' defaults, in the order in which the interprocess
    // start applies them; the settings store will supply them later.
    logger.SetLogDirectory(logger.GetLogDirectory());
    logger.SetMaxFileSize(static_cast<std::uint32_t>(klhelper::GetDefaultMaxLogFileSize()) << 20);
    logger.SetLogLevel(klhelper::LogLevelInfo);
    logger.SetPaused(false);
    logger.SetLoggingEnabled(true);

    klhelper::Log(L"Kolmarinth started", klhelper::LogLevelInfo);
    klhelper::Log(L"Kolmarinth ends", klhelper::LogLevelInfo);
    return 0;
}
