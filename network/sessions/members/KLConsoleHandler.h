#pragma once

#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "core/wire/ipc/ConsoleReportNotice.h"
#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

// Reports one session to the web management console of an account or
// company. When the interface asks for it (the console-report command) the
// handler keeps the account, company, type, client GUID and the extra client
// data, sends a console log request over the session and remembers the
// session GUID that comes back; when the session ends it sends the console
// session record with start and end time to the master. Times are router
// times, so that both ends and the console agree; the local clock is the
// fallback.
//
// Threads: the network side's I/O worker. Once set, the reporting flag stays
// set for the life of the session.
class KLConsoleHandler : public KLSessionInformationMember
{
public:
    static constexpr std::uint8_t kConsoleReportType = klhelper::consolereport::kType;
    static constexpr std::uint8_t kLogRequestType = 10;
    static constexpr std::uint8_t kLogResponseType = 11;
    static constexpr std::uint8_t kSessionRecordType = 91;

    using KLSessionInformationMember::KLSessionInformationMember;

    // Sends the console session record when the session is reported.
    void OnSessionEnded() override;

    // The interface's console-report command (type 23, class 2): types 1, 2
    // and 12 report the local user named in parameter 5.
    void Received_Session_KLConsole(const klhelper::BCommand& command);
    // The console's answer (type 11, class 8) with the session GUID.
    void Received_KLConsoleLogSessionResponse(const klhelper::BCommand& command);

    void SetSessionReporting(bool reporting) { m_sessionReporting = reporting; }
    bool IsSessionReporting() const { return m_sessionReporting; }
    const std::wstring& GetSessionGuid() const { return m_sessionGuid; }

    // The process-wide keep-alive client's router time, else the local UTC
    // time in whole seconds (the reason is logged).
    static boost::posix_time::ptime GetCurrentRouterTime();

private:
    // The console's log request for the session as recorded in the members.
    void SendConsoleLogRequest();

    bool m_sessionReporting = false;
    std::wstring m_clientGuid;
    std::wstring m_sessionGuid;
    std::uint32_t m_accountID = 0;
    std::uint32_t m_companyID = 0;
    std::int32_t m_type = 0;
    boost::posix_time::ptime m_startTime;
    std::string m_extraClientData;
};

}  // namespace klnetwork
