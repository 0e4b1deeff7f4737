#include "core/net/UnknownHostNames.h"

#include <cctype>
#include <map>
#include <mutex>

namespace klhelper
{
namespace
{

// Few names ever fail in one process (the master's, a proxy's): the table
// is not pruned but by its own lookups and the network's changes.
struct Table
{
    std::mutex mutex;
    std::map<std::string, UnknownHostNames::Clock::time_point> failed;
};

Table& TheTable()
{
    static Table table;
    return table;
}

// DNS names compare without case.
std::string Key(const std::string& host)
{
    std::string key = host;
    for (char& character : key)
    {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return key;
}

}  // namespace

void UnknownHostNames::Remember(const std::string& host, Clock::time_point now)
{
    if (host.empty())
    {
        return;
    }
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.failed[Key(host)] = now;
}

bool UnknownHostNames::IsRemembered(const std::string& host, Clock::time_point now)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.failed.find(Key(host));
    if (found == table.failed.end())
    {
        return false;
    }
    if (now - found->second < kRememberFor && now >= found->second)
    {
        return true;
    }
    table.failed.erase(found);
    return false;
}

void UnknownHostNames::ForgetAll()
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.failed.clear();
}

}  // namespace klhelper
