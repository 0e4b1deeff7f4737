#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// The process-wide name cache: turns a participant's or partner's numeric ID
// into a display name for session texts, and answers the name requests and
// pushes of other processes (IPC control commands 62 and 63). The interface
// installs its own cache once; until then there is none.
//
// Any thread: the instance is installed and read under a mutex of its own,
// the lookups run on the calling thread (a derived cache guards its own
// tables).
class CNameCache
{
public:
    virtual ~CNameCache();

    // A participant's numeric ID was seen in a session; nothing here.
    virtual void OnNewNumericID(std::uint32_t numericID);
    // The name chosen for the ID above all others; none here.
    virtual std::wstring GetPreferredName(std::uint32_t numericID);
    virtual std::wstring GetPrimaryName(std::uint32_t numericID) = 0;
    virtual std::wstring GetSecondaryName(std::uint32_t numericID) = 0;
    // A received name push (type 63) and name request (type 62); nothing
    // here.
    virtual void HandleNameCachePush(const std::shared_ptr<klhelper::BCommand>& command);
    virtual void HandleNameCacheRequest(const std::shared_ptr<klhelper::BCommand>& command);

    // The first non-empty of the preferred name (only when `askPreferred`),
    // the primary and the secondary name; empty when all are.
    std::wstring GetName(std::uint32_t numericID, bool askPreferred);

    // A counted copy of the installed cache; empty before one is installed.
    static std::shared_ptr<CNameCache> GetInstance();
    // Installs `cache` unless one is installed already; true when it was.
    static bool Install(std::shared_ptr<CNameCache> cache);
    // Drops the installed cache (shutdown, tests); holders keep their copies.
    static void Release();
};

}  // namespace klshared
