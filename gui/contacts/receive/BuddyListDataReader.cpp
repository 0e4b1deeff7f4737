#include "gui/contacts/receive/BuddyListDataReader.h"

#include <cstring>
#include <limits>
#include <string>

#include "core/bytes/ByteRangeReadBuffer.h"
#include "core/bytes/LengthPrefixedFields.h"
#include "core/errors/CException.h"

namespace klgui
{

namespace
{

using klbuddytypes::ConnectionProperties;
using klhelper::ReadBoolField;
using klhelper::ReadBufferField;
using klhelper::ReadByteStringField;
using klhelper::ReadStringField;
using klhelper::ReadUInt32Field;

// The list data and their continuation.
constexpr std::uint8_t kListParameter = 15;
constexpr std::uint8_t kListContinuationParameter = 94;

constexpr int kEndOfData = std::char_traits<char>::eof();

// A group's expand state when its record reports none: collapsed.
constexpr std::uint32_t kExpandStateNotSent = 2;
// A machine's state when its record has none, or 0: online.
constexpr std::uint32_t kMachineStateDefault = 1;

// Reads the value of a connection-property tag into `properties`; false
// (nothing read) for any other tag.
bool ReadConnectionProperty(std::streambuf& buffer, int tag, ConnectionProperties& properties)
{
    const auto parameter = static_cast<std::uint8_t>(tag);
    if (!ConnectionProperties::IsConnectionProperty(parameter))
    {
        return false;
    }
    properties.Set(parameter, ReadUInt32Field(buffer));
    return true;
}

// Each reader of a record's fields returns the first tag that is not one of
// them (the next record's tag, or the end of the data).

int ReadGroupFields(std::streambuf& buffer, klbuddytypes::GroupRecord& group)
{
    for (;;)
    {
        const int tag = buffer.sbumpc();
        switch (tag)
        {
            case 17:
                group.groupID = ReadUInt32Field(buffer);
                break;
            case 10:
                group.name = ReadStringField(buffer);
                break;
            case 65:
                group.expandState = ReadUInt32Field(buffer);
                break;
            case 76:
                group.sharedPermission = ReadUInt32Field(buffer);
                break;
            case 79:
                group.shared = ReadBoolField(buffer);
                break;
            case 80:
                group.externalSync = ReadBoolField(buffer);
                break;
            case 81:
                group.tag81Value = ReadUInt32Field(buffer);
                break;
            case 82:
                group.tag82Text = ReadStringField(buffer);
                break;
            case 89:
                group.groupKey = ReadBufferField(buffer);
                break;
            case 111:
                group.tag111Value = ReadUInt32Field(buffer);
                break;
            case 112:
                group.tag112Value = ReadUInt32Field(buffer);
                break;
            default:
                if (tag == kEndOfData ||
                    !ReadConnectionProperty(buffer, tag, group.connectionProperties))
                {
                    return tag;
                }
                break;
        }
    }
}

int ReadEntryFields(std::streambuf& buffer, klbuddytypes::EntryRecord& entry)
{
    for (;;)
    {
        const int tag = buffer.sbumpc();
        switch (tag)
        {
            case 18:
                entry.entryID = ReadUInt32Field(buffer);
                break;
            case 17:
                entry.groupID = ReadUInt32Field(buffer);
                break;
            case 7:
                entry.clientID = ReadUInt32Field(buffer);
                break;
            case 8:
                entry.login = ReadStringField(buffer);
                break;
            case 9:
                entry.alias = ReadStringField(buffer);
                break;
            case 24:
                entry.accountID = ReadUInt32Field(buffer);
                break;
            case 25:
                entry.state = ReadUInt32Field(buffer);
                break;
            case 27:
                entry.smartAccessOutgoing = ReadUInt32Field(buffer);
                break;
            case 28:
                entry.smartAccessIncoming = ReadUInt32Field(buffer);
                break;
            case 33:
                entry.displayName = ReadStringField(buffer);
                break;
            case 35:
                entry.password = ReadBufferField(buffer);
                break;
            case 36:
                entry.note = ReadBufferField(buffer);
                break;
            case 40:
                entry.supportedFeatures = ReadUInt32Field(buffer);
                break;
            case 45:
                entry.clientType = ReadUInt32Field(buffer);
                break;
            case 50:
                entry.hadConnection = ReadBoolField(buffer);
                break;
            case 52:
                entry.accountType = ReadUInt32Field(buffer);
                break;
            case 102:
                entry.tag102Flag = ReadBoolField(buffer);
                break;
            case 104:
                entry.accountFeatures = ReadUInt32Field(buffer);
                break;
            case 106:
            case 117:
                // Fields of the entry that this client has no use for.
                klhelper::SkipField(buffer);
                break;
            case 113:
                entry.supportedFeatures2 = ReadUInt32Field(buffer);
                break;
            case 114:
                entry.pictureBaseURL = ReadByteStringField(buffer);
                break;
            default:
                if (tag == kEndOfData ||
                    !ReadConnectionProperty(buffer, tag, entry.connectionProperties))
                {
                    return tag;
                }
                break;
        }
    }
}

int ReadMachineFields(std::streambuf& buffer, klbuddytypes::MachineRecord& machine)
{
    for (;;)
    {
        const int tag = buffer.sbumpc();
        switch (tag)
        {
            case 18:
                machine.entryID = ReadUInt32Field(buffer);
                break;
            case 7:
                machine.clientID = ReadUInt32Field(buffer);
                break;
            case 26:
                machine.machineID = ReadUInt32Field(buffer);
                break;
            case 39:
                machine.state = ReadUInt32Field(buffer);
                break;
            case 40:
                machine.supportedFeatures = ReadUInt32Field(buffer);
                break;
            case 45:
                machine.clientType = ReadUInt32Field(buffer);
                break;
            case 113:
                machine.supportedFeatures2 = ReadUInt32Field(buffer);
                break;
            default:
                if (tag == kEndOfData ||
                    !ReadConnectionProperty(buffer, tag, machine.connectionProperties))
                {
                    return tag;
                }
                break;
        }
    }
}

}  // namespace

klhelper::ByteArrayTuple BuddyListDataReader::ListData(const klhelper::BCommand& command)
{
    const klhelper::ByteArrayTuple first = command.GetParam(kListParameter);
    const klhelper::ByteArrayTuple second = command.GetParam(kListContinuationParameter);
    if (second.Empty())
    {
        return first;
    }
    if (first.Empty())
    {
        return second;
    }
    if (first.Length() > std::numeric_limits<std::uint32_t>::max() - second.Length())
    {
        throw klhelper::CException(0, "buffer size too large");
    }
    klhelper::ByteArrayTuple both =
        klhelper::ByteArrayTuple::Allocate(first.Length() + second.Length());
    std::memcpy(both.Data(), first.Data(), first.Length());
    std::memcpy(both.Data() + first.Length(), second.Data(), second.Length());
    return both;
}

void BuddyListDataReader::Read(const std::uint8_t* data, std::size_t size, bool completeList,
                               BuddyListDataVisitor& visitor)
{
    klhelper::ByteRangeReadBuffer buffer(data, size);
    int tag = buffer.sbumpc();
    while (tag != kEndOfData)
    {
        switch (tag)
        {
            case kGroupRecord:
            {
                klbuddytypes::GroupRecord group;
                group.expandState = kExpandStateNotSent;
                tag = ReadGroupFields(buffer, group);
                visitor.OnGroup(group);
                break;
            }
            case kEntryRecord:
            {
                klbuddytypes::EntryRecord entry;
                tag = ReadEntryFields(buffer, entry);
                visitor.OnEntry(entry);
                break;
            }
            case kMachineRecord:
            {
                klbuddytypes::MachineRecord machine;
                machine.completeList = completeList;
                tag = ReadMachineFields(buffer, machine);
                if (machine.state == 0)
                {
                    machine.state = kMachineStateDefault;
                }
                visitor.OnMachine(machine);
                break;
            }
            default:
                klhelper::SkipField(buffer);
                tag = buffer.sbumpc();
                break;
        }
    }
}

}  // namespace klgui
