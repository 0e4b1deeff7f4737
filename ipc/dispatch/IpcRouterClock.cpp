#include "ipc/dispatch/IpcRouterClock.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"

namespace klinterprocessbase
{

boost::posix_time::ptime IpcRouterClock::ParseRouterTime(const std::wstring& text,
                                                         const wchar_t* logContext)
{
    const std::string utf8 = klhelper::ToUtf8(text);
    const std::size_t separator = utf8.find('T');
    const std::string datePart = utf8.substr(0, separator);
    const std::string timePart = separator == std::string::npos ? "" : utf8.substr(separator + 1);
    try
    {
        // Undelimited: eight digits of date, then hours, minutes, seconds.
        if (datePart.size() != 8 || datePart.find_first_not_of("0123456789") != std::string::npos)
        {
            throw std::out_of_range("the date is not eight digits");
        }
        const boost::gregorian::date date = boost::gregorian::from_undelimited_string(datePart);
        if (timePart.empty())
        {
            return boost::posix_time::ptime(date);
        }
        return boost::posix_time::from_iso_string(datePart + "T" + timePart);
    }
    catch (const std::exception& error)
    {
        if (logContext != nullptr)
        {
            klhelper::LogException(logContext, error);
        }
        return boost::posix_time::ptime(boost::posix_time::not_a_date_time);
    }
}

void IpcRouterClock::ReceviedRouterTime(const klhelper::BCommand& command)
{
    const std::wstring text =
        command.GetParamString(klhelper::ipccontrol::routertime::kTime).second;
    const boost::posix_time::ptime time = ParseRouterTime(text);
    klhelper::Log(klhelper::LogFormat(L"IpcRouterClock: received router time: %1%") % text,
                  klhelper::LogLevelInfo);
    if (time.is_special())
    {
        klhelper::Log(L"ReceiveRouterTime received invalid time", klhelper::LogLevelWarning);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_last = RouterTime{time, std::chrono::steady_clock::now()};
}

std::optional<IpcRouterClock::RouterTime> IpcRouterClock::GetRouterTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

}  // namespace klinterprocessbase
