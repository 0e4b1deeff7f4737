#pragma once

#include <string>

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

class KLSessionInformation;

// A view on one session's instant-support data: the JSON record that the
// console reports carry and the parameters that describe the data in
// commands. It holds only the pointer; the record must outlive it.
//
// Threads: the caller's; it only reads the record.
class InstantSupportSessionRecord
{
public:
    explicit InstantSupportSessionRecord(const KLSessionInformation* session);

    // UTF-8, no blanks: "LocalSystemUser", "InstantSupportID", "CreatedAt"
    // always, the other keys only when they have a value.
    std::string ToJson(const std::wstring& localSystemUser) const;
    // 18 number, 19 flags, 20 verifier and 21 salt, only when the session's
    // instant-support flags are not 0.
    void AddInstantSupportParameters(klhelper::BCommand& command) const;
    bool IsFlagBit1Set() const;

private:
    const KLSessionInformation* m_session;
};

}  // namespace klnetwork
