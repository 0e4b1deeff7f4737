/*
 * Translates between the data transceiver's message structs and numbered command parameters: Build
 * writes a struct into a new command and Read takes one back out. Two different messages, the file
 * list and the detailed group, travel under the same command type, so DataTransceiverInfos::Read
 * tells them apart by content. An unset optional field is as a rule left out, and its absence
 * reads back as unset. An init message without its identifier and a chunks message without its
 * transmission are refused as a whole.
 */
#include "datatransfer/transceiver/DataTransceiverCommands.h"

#include "core/wire/BCommandValues.h"
#include "datatransfer/transceiver/LegacyFileInfoGroup.h"

namespace kldatatransceiver
{
namespace
{
constexpr std::uint8_t kDataTransceiverClass = 4;

std::shared_ptr<klhelper::BCommand> NewGenericCommand(std::uint8_t type)
{
    return std::make_shared<klhelper::BCommand>(type, kDataTransceiverClass, nullptr);
}

// Writes the low byte first: 0x1234 goes out as 34 12.
void AddU16(klhelper::BCommand& command, std::uint8_t number, std::uint16_t value)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                   static_cast<std::uint8_t>(value >> 8)};
    command.AddParam(number, bytes, 2);
}

// A length of 0 gives no value, which keeps a missing byte distinct from one that is 0.
std::optional<std::uint8_t> ReadByte(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto [length, value] = command.GetParamUChar(number);
    return length == 0 ? std::nullopt : std::optional<std::uint8_t>(value);
}
}  // namespace

// Bytes beyond the fourth are ignored, and fewer than four give no value. The lowest byte comes
// first: 78 56 34 12 reads as 0x12345678.
std::optional<std::uint32_t> ReadAtLeastU32(const klhelper::BCommand& command, std::uint8_t number)
{
    const klhelper::ByteArrayTuple bytes = command.GetParam(number);
    if (bytes.Length() < 4 || bytes.Data() == nullptr)
    {
        return std::nullopt;
    }
    const std::uint8_t* in = bytes.Data();
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

std::shared_ptr<klhelper::BCommand> DataTransceiverInit::Build() const
{
    auto command = std::make_shared<klhelper::Command<klhelper::KLCmdDataTransceiverInit>>(
        kDataTransceiverRoutingValue);
    command->AddParamUInt(kParamTransceiverId, dataTransceiverId);
    command->AddParam(kParamVersion, version);
    klhelper::AddParamUInt8(*command, kParamInstanceClass, instanceClass);
    // Left out of a first announcement; Read takes just the value 1 as announced again.
    if (announcedAgain)
    {
        AddU16(*command, kParamAnnouncement, 1);
    }
    return command;
}

std::optional<DataTransceiverInit> DataTransceiverInit::Read(const klhelper::BCommand& command)
{
    const auto identifier = ReadAtLeastU32(command, kParamTransceiverId);
    // An identifier of 0 counts as none and is refused like a missing one.
    if (!identifier || *identifier == 0)
    {
        return std::nullopt;
    }
    DataTransceiverInit init;
    init.dataTransceiverId = *identifier;
    // A missing class does not fail the message; it reads the same as class 0.
    init.instanceClass = ReadByte(command, kParamInstanceClass).value_or(0);
    init.version = command.GetParamString(kParamVersion).second;
    init.announcedAgain = command.GetParamUShort(kParamAnnouncement).second == 1;
    return init;
}

std::shared_ptr<klhelper::BCommand> DataTransceiverFileList::Build() const
{
    auto command = std::make_shared<klhelper::Command<klhelper::KLCmdDataTransceiverInfos>>(
        kDataTransceiverRoutingValue);
    command->AddParamUInt(kParamTransceiverId, dataTransceiverId);
    command->AddParam(kParamGroup, group);
    return command;
}

// Shares its command type with DataTransceiverFileList; the kParamGroupId written here is what
// DataTransceiverInfos::Read recognises this form by.
std::shared_ptr<klhelper::BCommand> DataTransceiverDetailedGroup::Build() const
{
    auto command = NewGenericCommand(klhelper::KLCmdDataTransceiverInfos);
    command->AddParamUInt(kParamFirstEntryId, firstEntryId);
    command->AddParamUInt(kParamTransceiverId, dataTransceiverId);
    command->AddParamUInt(kParamGroupId, groupId);
    AddU16(*command, kParamAnnouncement, announcement);
    command->AddParam(kParamGroup, group);
    return command;
}

DataTransceiverInfos DataTransceiverInfos::Read(const klhelper::BCommand& command)
{
    DataTransceiverInfos infos;
    const klhelper::ByteArrayTuple list = command.GetParam(DataTransceiverFileList::kParamGroup);
    // The file list is tried first and returns at once, so at most one of the two members is set.
    // The group identifier is looked at only when the bytes are no valid serialised group; with
    // neither, the result stays empty, so a caller has to check both members.
    if (LegacyFileInfoGroup::IsValidSerialisedGroup(list.Data(), list.Length()))
    {
        DataTransceiverFileList fileList;
        fileList.dataTransceiverId = ReadAtLeastU32(command, kParamTransceiverId).value_or(0);
        fileList.group = list;
        infos.fileList = fileList;
        return infos;
    }
    if (const auto groupId = ReadAtLeastU32(command, DataTransceiverDetailedGroup::kParamGroupId))
    {
        DataTransceiverDetailedGroup group;
        group.firstEntryId =
            ReadAtLeastU32(command, DataTransceiverDetailedGroup::kParamFirstEntryId).value_or(0);
        group.dataTransceiverId = ReadAtLeastU32(command, kParamTransceiverId).value_or(0);
        group.groupId = *groupId;
        group.announcement = command.GetParamUShort(kParamAnnouncement).second;
        group.group = command.GetParam(DataTransceiverDetailedGroup::kParamGroup);
        infos.detailedGroup = group;
    }
    return infos;
}

std::shared_ptr<klhelper::BCommand> DataTransceiverChunks::Build() const
{
    auto command = NewGenericCommand(klhelper::KLCmdDataTransceiverChunks);
    if (streamId)
    {
        command->AddParamUInt(kParamStream, *streamId);
    }
    if (dataTransceiverId)
    {
        command->AddParamUInt(kParamTransceiverId, *dataTransceiverId);
    }
    command->AddParamUInt(kParamTransmission, transmissionId);
    if (privateValue)
    {
        klhelper::AddParamUInt8(*command, kParamPrivateValue, *privateValue);
    }
    if (optionsKind)
    {
        klhelper::AddParamUInt8(*command, kParamOptionsKind, *optionsKind);
    }
    // Empty data is not sent, so the reader cannot tell it from data that was never set.
    if (data.Length() > 0)
    {
        command->AddParam(kParamData, data);
    }
    if (!records.empty())
    {
        command->SetParamVector(kParamRecords, records,
                                [](const klhelper::ByteArrayTuple& record) { return record; });
    }
    if (finRequest)
    {
        klhelper::AddParamUInt8(*command, kParamFinRequest, *finRequest);
    }
    if (finSession)
    {
        klhelper::AddParamUInt8(*command, kParamFinSession, *finSession);
    }
    // The format and the acknowledge mark depend on a request index: without one neither is sent,
    // even if set. With an index, an unset format goes out as 0xFFFFFFFF and so comes back from
    // Read as that value, not as unset.
    if (requestIndex)
    {
        command->AddParamUInt(kParamRequestIndex, *requestIndex);
        command->AddParamUInt(kParamRequestFormat, requestFormat.value_or(0xFFFFFFFFu));
        if (acknowledge)
        {
            // Read checks only that this parameter exists; its value 0 is not looked at.
            klhelper::AddParamUInt8(*command, kParamAcknowledge, 0);
        }
    }
    return command;
}

std::optional<DataTransceiverChunks> DataTransceiverChunks::Read(const klhelper::BCommand& command)
{
    const auto transmission = ReadAtLeastU32(command, kParamTransmission);
    // The transmission is the one required field. A value of 0 is accepted; only a missing or too
    // short parameter is refused.
    if (!transmission)
    {
        return std::nullopt;
    }
    DataTransceiverChunks chunks;
    chunks.transmissionId = *transmission;
    chunks.streamId = ReadAtLeastU32(command, kParamStream);
    chunks.dataTransceiverId = ReadAtLeastU32(command, kParamTransceiverId);
    chunks.privateValue = ReadByte(command, kParamPrivateValue);
    chunks.optionsKind = ReadByte(command, kParamOptionsKind);
    chunks.data = command.GetParam(kParamData);
    if (command.HasParam(kParamRecords))
    {
        chunks.records = command.GetParamVectorOfByteArray(kParamRecords).second;
    }
    chunks.finRequest = ReadByte(command, kParamFinRequest);
    chunks.finSession = ReadByte(command, kParamFinSession);
    chunks.requestIndex = ReadAtLeastU32(command, kParamRequestIndex);
    // Without an index the format stays unset, even when the command carries one.
    if (chunks.requestIndex)
    {
        chunks.requestFormat = ReadAtLeastU32(command, kParamRequestFormat).value_or(0xFFFFFFFFu);
    }
    chunks.acknowledge = command.HasParam(kParamAcknowledge);
    return chunks;
}

}  // namespace kldatatransceiver
