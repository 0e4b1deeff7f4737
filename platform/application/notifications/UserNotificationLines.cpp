#include "platform/application/notifications/UserNotificationLines.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/application/notifications/UserNotificationCenter.h"

namespace klplatform
{
namespace
{

bool ReadSerial(const std::string& text, std::uint64_t& serial)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    {
        return false;
    }
    errno = 0;
    serial = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

}  // namespace

WindowCommandAnswer ClickUserNotification(UserNotificationCenter& center,
                                          const std::string& arguments)
{
    WindowCommandAnswer answer;
    std::uint64_t serial = 0;
    if (!ReadSerial(arguments, serial))
    {
        answer.refusal = "a notice is named by its number";
    }
    else if (!center.Activate(serial))
    {
        answer.refusal = "no delivered notice has the number " + arguments;
    }
    answer.acted = answer.refusal.empty();
    return answer;
}

void RegisterUserNotificationLine(UserNotificationCenter& center)
{
    UserNotificationCenter* const target = &center;
    RegisterWindowCommandVerb("notification", "<number>",
                              [target](const std::string& arguments)
                              { return ClickUserNotification(*target, arguments); });
}

}  // namespace klplatform
