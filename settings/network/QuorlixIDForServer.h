#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace klhelper
{
class ISettings;
}

namespace klshared
{

// The machine's numeric IDs as master servers issued them. With custom
// master servers one machine may hold a different ID at each server, so
// the IDs are kept per server host (a port after the last ':' does not
// count), beside one default ID.
//
// Thread-safe: IDs are stored at start-up and master login and read from
// many threads; one mutex guards the table and the default.
class QuorlixIDTable
{
public:
    // Records the ID for the server's host; it also becomes the default ID
    // without custom servers, for an empty host and for the configured
    // gateway host ("Gatewayname", compared exactly).
    void Set(klhelper::ISettings& settings, std::uint32_t id, const std::wstring& serverAddress);
    // The default ID for an empty address or without custom servers, else
    // the host's ID (0 when none is stored). Until an ID was stored as the
    // default, the default is the configured "ClientID".
    std::uint32_t Get(klhelper::ISettings& settings, const std::wstring& serverAddress) const;

private:
    std::uint32_t DefaultID(klhelper::ISettings& settings) const;

    mutable std::mutex m_mutex;
    std::optional<std::uint32_t> m_defaultID;
    std::map<std::wstring, std::uint32_t> m_idsByHost;
};

// The process-wide table, created empty on first use.
QuorlixIDTable& GetProcessQuorlixIDTable();

void SetQuorlixIDForServer(klhelper::ISettings& settings, std::uint32_t id,
                           const std::wstring& serverAddress);
int GetQuorlixIDForServer(klhelper::ISettings& settings, const std::wstring& serverName);

}  // namespace klshared
