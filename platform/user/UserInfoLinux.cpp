#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/user/UserInfo.h"

namespace klplatform
{
namespace
{

class UserInfoLinux final : public UserInfo
{
public:
    unsigned RealUserId() const override { return static_cast<unsigned>(getuid()); }
    std::string UserName() const override { return Lookup(Field::Name); }
    std::string FullUserName() const override
    {
        // The comment field is "full name,room,work phone,home phone,...".
        const std::string comment = Lookup(Field::Comment);
        return comment.substr(0, comment.find(','));
    }
    std::string HomeDirectory() const override { return Lookup(Field::Home); }

    bool NameOfUser(unsigned userId, std::string& name) const override
    {
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* result = nullptr;
        if (getpwuid_r(static_cast<uid_t>(userId), &entry, buffer.data(), buffer.size(), &result) !=
                0 ||
            result == nullptr || entry.pw_name == nullptr)
        {
            return false;
        }
        name = entry.pw_name;
        return true;
    }

private:
    enum class Field
    {
        Name,
        Comment,
        Home
    };

    static std::string Lookup(Field field)
    {
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* result = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
            result == nullptr)
        {
            return std::string();
        }
        const char* value = field == Field::Name      ? entry.pw_name
                            : field == Field::Comment ? entry.pw_gecos
                                                      : entry.pw_dir;
        return value ? std::string(value) : std::string();
    }
};

}  // namespace

std::unique_ptr<UserInfo> UserInfo::Create()
{
    return std::make_unique<UserInfoLinux>();
}

}  // namespace klplatform
