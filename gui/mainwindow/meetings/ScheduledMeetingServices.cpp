#include "gui/mainwindow/meetings/ScheduledMeetingServices.h"

#include <zlib.h>
#include <algorithm>
#include <mutex>
#include <utility>

#include "core/text/TextConversion.h"
#include "crypto/hashes/CMD5Hash.h"

namespace klgui
{

namespace
{

std::mutex& ServicesMutex()
{
    static std::mutex mutex;
    return mutex;
}

ScheduledMeetingServices& InstalledServices()
{
    static ScheduledMeetingServices services;
    return services;
}

}  // namespace

LegacyMeetingPasswordKey DeriveLegacyPasswordKey(const std::wstring& accountPassword)
{
    LegacyMeetingPasswordKey derived;
    const klhelper::ByteArrayTuple bytes = klhelper::WStringToUtf16Tuple(accountPassword, false);
    klhelper::CMD5Hash md5;
    if (bytes.Length() != 0)
    {
        md5.Update(bytes.Data(), static_cast<std::uint32_t>(bytes.Length()));
    }
    std::uint32_t length = 0;
    const auto digest = md5.Final(length);
    std::copy(digest.get(), digest.get() + derived.key.size(), derived.key.begin());
    uLong crc = crc32(0L, Z_NULL, 0);
    if (bytes.Length() != 0)
    {
        crc = crc32(crc, bytes.Data(), static_cast<uInt>(bytes.Length()));
    }
    derived.check = static_cast<std::uint32_t>(crc);
    return derived;
}

void SetScheduledMeetingServices(ScheduledMeetingServices services)
{
    std::lock_guard<std::mutex> lock(ServicesMutex());
    InstalledServices() = std::move(services);
}

ScheduledMeetingServices GetScheduledMeetingServices()
{
    std::lock_guard<std::mutex> lock(ServicesMutex());
    return InstalledServices();
}

}  // namespace klgui
