#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/bytes/PropertyValue.h"

// Meeting access rights: a mode (2 custom; its low byte is what is written)
// and eight flags. Built from a mode: 0 switches every flag off, 1 switches
// flags 2 to 6 on, any other mode switches every flag on.
//
// The smallest form that the settings converter needs; the session framework
// owns the record.
class MeetingAccessControl
{
public:
    static constexpr int kCustomMode = 2;
    static constexpr std::size_t kFlagCount = 8;

    explicit MeetingAccessControl(int mode);

    int GetMode() const { return m_mode; }
    void SetMode(int mode) { m_mode = mode; }
    // Numbers outside 0 to 7 are ignored.
    bool GetFlag(std::size_t number) const;
    void SetFlag(std::size_t number, bool on);

private:
    int m_mode;
    std::array<bool, kFlagCount> m_flags{};
};

using MeetingAccessTypeWriter = std::function<void(const std::wstring&, int)>;
using MeetingAccessItemWriter =
    std::function<void(const std::wstring&, const klhelper::PropertyValue&)>;

// "AccessControl\Meeting_AC_AccessControlType" with the low byte of the mode.
void WriteMeetingAccessControlType(const MeetingAccessControl& record,
                                   const MeetingAccessTypeWriter& writer);
// Flags 0 to 6 as ints 0 or 1 under the seven "Meeting_AC_Custom_" keys.
void WriteMeetingAccessControlItems(const MeetingAccessControl& record,
                                    const MeetingAccessItemWriter& writer);
// Fills the record from a JSON text: when the top-level object holds
// "AccessType", the result is true; an integer 0 or 1 gives the fresh record
// of that mode, 2 switches to the custom mode keeping the items, any other
// integer gives mode 3, and a value that is no integer leaves the record. In
// the custom mode each listed key whose value is the integer 0 or 1 sets its
// item. Without "AccessType" (or for a text that is no JSON object) false,
// the record unchanged.
bool ParseMeetingAccessControlJson(const std::wstring& text, MeetingAccessControl& record);

namespace Json
{
class Value;
}
// True with 0 or 1 when the object holds the key with the integer 0 or 1.
bool TryGetJsonAccessFlag(const char* key, const Json::Value& object, std::uint8_t& flag);
