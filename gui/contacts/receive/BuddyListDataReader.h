#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/contacts/tree/BuddyTypes.h"

namespace klgui
{

// Receives the records of a downloaded contact list one by one, in the
// order of the data, each as soon as it is complete: whoever applies them
// keeps what was read before a malformed field ends the reading.
class BuddyListDataVisitor
{
public:
    virtual ~BuddyListDataVisitor() = default;

    virtual void OnGroup(const klbuddytypes::GroupRecord& group) = 0;
    virtual void OnEntry(const klbuddytypes::EntryRecord& entry) = 0;
    virtual void OnMachine(const klbuddytypes::MachineRecord& machine) = 0;
};

// The reader of the contact list's download form: a sequence of records,
// each a one-byte record tag followed by fields (a one-byte field tag, a
// 32-bit little-endian length and that many value bytes). A record ends at
// the first tag that is not one of its own field tags, which starts the next
// record; a record of an unknown tag is a length and bytes, skipped. Within
// a record a repeated field overwrites the earlier value.
//
// Record tags: group 20, entry (contact or computer) 19, machine of a
// contact 21.
//
// Any thread; no state between calls. The visitor is called on the calling
// thread; an exception it throws ends the reading and passes through.
class BuddyListDataReader
{
public:
    // The list data of a command: parameter 15's bytes followed by
    // parameter 94's (either may be absent). Shares the parameter's bytes
    // when only one is present; copies both once otherwise. Throws
    // klhelper::CException ("buffer size too large") when the two together
    // exceed 32 bits.
    static klhelper::ByteArrayTuple ListData(const klhelper::BCommand& command);

    static constexpr std::uint8_t kGroupRecord = 20;
    static constexpr std::uint8_t kEntryRecord = 19;
    static constexpr std::uint8_t kMachineRecord = 21;

    // Reads `size` bytes. `completeList` goes into every machine record.
    // Throws klhelper::CException at the first malformed field ("parameter
    // length doesn't match an int", "parameter length doesn't match a bool",
    // "string size too large", "buffer size too large", "not enough data"):
    // the record it was in is not delivered, every earlier one was.
    static void Read(const std::uint8_t* data, std::size_t size, bool completeList,
                     BuddyListDataVisitor& visitor);
    static void Read(const klhelper::ByteArrayTuple& data, bool completeList,
                     BuddyListDataVisitor& visitor)
    {
        Read(data.Data(), data.Length(), completeList, visitor);
    }
};

}  // namespace klgui
