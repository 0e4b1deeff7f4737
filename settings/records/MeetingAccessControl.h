#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

#include "core/bytes/PropertyValue.h"

namespace klhelper
{
class BCommand;
}

namespace klclientbase
{

// The meeting restrictions of one participant: a mode and eight items, each
// 0 allowed or 1 restricted (hosting, joining, controlling other computers,
// being controlled, recording, offering and taking file-box files, being
// made organiser). Mode 0 restricts nothing, 1 items 2 to 6, 2 is custom and
// 3 restricts everything.
//
// Other commands carry the record as a serialised session command (type 16
// for participant -1, items in the one-byte parameters 100 to 107) in one
// parameter. A plain value without locking: its owners guard it.
class MeetingAccessControl
{
public:
    static constexpr std::uint8_t kUnrestrictedMode = 0;
    static constexpr std::uint8_t kCustomMode = 2;
    static constexpr std::size_t kItemCount = 8;
    static constexpr std::uint8_t kSubCommandType = 16;

    enum Item : std::size_t
    {
        HostMeeting = 0,
        JoinMeeting = 1,
        ControlRemoteComputers = 2,
        ControlThisComputer = 3,
        RecordMeeting = 4,
        ShareFilesWithFilebox = 5,
        ReceiveFilesFromFilebox = 6,
        BecomeOrganizer = 7,
    };

    // Every mode other than 0 and 1 becomes 3, restricting everything.
    explicit MeetingAccessControl(int mode);
    // Reads the sub-command held in `parameter` of `carrier`: starts from
    // everything restricted, takes each one-byte item parameter, then
    // recognises mode 0 or 1 from the items, else custom. A sub-command that
    // cannot be parsed is logged; the items read so far stay.
    MeetingAccessControl(std::uint8_t parameter, const klhelper::BCommand& carrier);
    MeetingAccessControl(std::uint8_t parameter,
                         const std::shared_ptr<const klhelper::BCommand>& carrier);

    std::uint8_t GetMode() const { return m_mode; }
    void SetMode(std::uint8_t mode) { m_mode = mode; }
    // `item` must be below kItemCount (checked by assertion; out of range
    // reads 1, restricted, and writes nothing).
    std::uint8_t GetItem(std::size_t item) const;
    void SetItem(std::size_t item, std::uint8_t value);
    const std::vector<std::uint8_t>& GetItems() const { return m_items; }

    // The type-16 sub-command, serialised into `parameter` of `carrier`
    // (replacing what was there).
    void WriteToBCommand(std::uint8_t parameter, klhelper::BCommand& carrier) const;

private:
    static std::vector<std::uint8_t> ItemsOfMode(int mode);
    void ReadItems(const klhelper::ByteArrayTuple& bytes);

    std::uint8_t m_mode;
    std::vector<std::uint8_t> m_items;
};

using MeetingAccessTypeWriter = std::function<void(const std::wstring&, int)>;
using MeetingAccessItemWriter =
    std::function<void(const std::wstring&, const klhelper::PropertyValue&)>;

// "AccessControl\Meeting_AC_AccessControlType" with the low byte of the mode.
void WriteMeetingAccessControlType(const MeetingAccessControl& record,
                                   const MeetingAccessTypeWriter& writer);
// Items 0 to 6 as ints 0 or 1 under the seven "Meeting_AC_Custom_" keys.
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

}  // namespace klclientbase
