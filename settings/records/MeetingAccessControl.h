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
// Fills the record from a policy's JSON text: "AccessType" 0 and 1 give
// fresh records of those modes, 2 switches to custom keeping the flags, any
// other integer gives mode 3; in the custom mode each listed member that is
// a bool sets its flag. False, with the record unchanged, when the text is
// no JSON object or has no integer "AccessType".
bool ReadMeetingAccessControlFromJson(const std::wstring& text, MeetingAccessControl& record);
