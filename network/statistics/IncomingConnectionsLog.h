#pragma once

#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

namespace klhelper
{
class ISettings;
}

namespace klnetwork
{

// One ended incoming session as the connection log keeps it.
struct IncomingConnection
{
    std::wstring partnerID;  // decimal digits of the displayed partner ID
    std::wstring localUser;
    std::wstring partnerName;
    boost::posix_time::ptime start;  // UTC
    boost::posix_time::ptime end;    // UTC
    std::uint32_t connectionMode = 0;
    std::wstring partnerSessionGuid;
    std::wstring secondPartnerText;
};

constexpr const wchar_t* kIncomingConnectionsFileName = L"Connections_incoming.txt";

// The record: a line feed, then the eight fields separated by tabs (partner
// ID, name, start, end, local user, session kind, the partner's session
// GUID, the second partner text); times as "%d-%m-%Y %H:%M:%S" in UTC. A
// tab, carriage return or line feed inside a field becomes a blank, so that
// what a partner sends cannot add fields or records.
std::wstring FormatIncomingConnection(const IncomingConnection& connection);

// Appends the record to "Connections_incoming.txt" in `logDirectory` unless
// "LogIncomingConnections" is off. Writers of the file are serialised
// process-wide; a failed write is logged and the record lost. Any thread.
void LogIncomingConnection(klhelper::ISettings& settings, const std::wstring& logDirectory,
                           const IncomingConnection& connection);

}  // namespace klnetwork
