#pragma once

#include <memory>
#include <string>

namespace klplatform
{

// The user running the process, from the password database.
class UserInfo
{
public:
    virtual ~UserInfo() = default;

    virtual unsigned RealUserId() const = 0;
    // Login name of the real user id; empty when the database has no entry.
    virtual std::string UserName() const = 0;
    // Full name of the real user id (the first field of the database's
    // comment field); empty when it records none.
    virtual std::string FullUserName() const = 0;
    // Home directory the database records for the real user id (UTF-8);
    // empty when it has no entry.
    virtual std::string HomeDirectory() const = 0;
    // Login name of any user id; false when the database has no entry.
    virtual bool NameOfUser(unsigned userId, std::string& name) const = 0;

    static std::unique_ptr<UserInfo> Create();
};

}  // namespace klplatform
