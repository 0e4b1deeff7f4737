#include "network/statistics/IncomingConnectionsLog.h"

#include <mutex>

#include "app/utilities/WriteToFileLocked.h"
#include "core/text/SessionTypeName.h"
#include "core/text/dates/TimeUtils.h"
#include "settings/store/ISettings.h"

namespace klnetwork
{
namespace
{

const wchar_t* const kIncomingTimeFormat = L"%d-%m-%Y %H:%M:%S";

std::mutex g_incomingLogMutex;

std::wstring AsField(std::wstring text)
{
    for (wchar_t& c : text)
    {
        if (c == L'\t' || c == L'\r' || c == L'\n')
        {
            c = L' ';
        }
    }
    return text;
}

// The times are UTC and stay so: the keep-time flag skips the conversion.
std::wstring IncomingTime(const boost::posix_time::ptime& time)
{
    return klhelper::TimeUtils::Time2String(time, kIncomingTimeFormat, true);
}

}  // namespace

std::wstring FormatIncomingConnection(const IncomingConnection& connection)
{
    const std::wstring fields[] = {
        AsField(connection.partnerID),
        AsField(connection.partnerName),
        IncomingTime(connection.start),
        IncomingTime(connection.end),
        AsField(connection.localUser),
        klclientbase::GetSessionTypeName(static_cast<int>(connection.connectionMode), true),
        AsField(connection.partnerSessionGuid),
        AsField(connection.secondPartnerText),
    };
    std::wstring record = L"\n";
    for (std::size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i)
    {
        if (i != 0)
        {
            record += L'\t';
        }
        record += fields[i];
    }
    return record;
}

void LogIncomingConnection(klhelper::ISettings& settings, const std::wstring& logDirectory,
                           const IncomingConnection& connection)
{
    if (!settings.GetBool(L"LogIncomingConnections"))
    {
        return;
    }
    klhelper::HelperFuncs::WriteToFileLocked(g_incomingLogMutex, logDirectory,
                                             kIncomingConnectionsFileName,
                                             FormatIncomingConnection(connection));
}

}  // namespace klnetwork
