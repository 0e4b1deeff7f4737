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

void AddU16(klhelper::BCommand& command, std::uint8_t number, std::uint16_t value)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                   static_cast<std::uint8_t>(value >> 8)};
    command.AddParam(number, bytes, 2);
}

std::optional<std::uint8_t> ReadByte(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto [length, value] = command.GetParamUChar(number);
    return length == 0 ? std::nullopt : std::optional<std::uint8_t>(value);
}
}  // namespace

std::optional<std::uint32_t> ReadAtLeastU32(const klhelper::BCommand& command, std::uint8_t number)
{
    const klhelper::ByteArrayTuple bytes = command.GetParam(number);
    if (bytes.Length() < 4 || bytes.Data() == nullptr)
    {
        return std::nullopt;
    }
    const std::uint8_t* in = bytes.Data();
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

std::shared_ptr<klhelper::BCommand> DataTransceiverInit::Build() const
{
    auto command = std::make_shared<klhelper::Command<klhelper::KLCmdDataTransceiverInit>>(
        kDataTransceiverRoutingValue);
    command->AddParamUInt(1, dataTransceiverId);
    command->AddParam(3, version);
    klhelper::AddParamUInt8(*command, 2, instanceClass);
    if (announcedAgain)
    {
        AddU16(*command, 244, 1);
    }
    return command;
}

std::optional<DataTransceiverInit> DataTransceiverInit::Read(const klhelper::BCommand& command)
{
    const auto identifier = ReadAtLeastU32(command, 1);
    if (!identifier || *identifier == 0)
    {
        return std::nullopt;
    }
    DataTransceiverInit init;
    init.dataTransceiverId = *identifier;
    init.instanceClass = ReadByte(command, 2).value_or(0);
    init.version = command.GetParamString(3).second;
    init.announcedAgain = command.GetParamUShort(244).second == 1;
    return init;
}

std::shared_ptr<klhelper::BCommand> DataTransceiverFileList::Build() const
{
    auto command = std::make_shared<klhelper::Command<klhelper::KLCmdDataTransceiverInfos>>(
        kDataTransceiverRoutingValue);
    command->AddParamUInt(1, dataTransceiverId);
    command->AddParam(3, group);
    return command;
}

std::shared_ptr<klhelper::BCommand> DataTransceiverDetailedGroup::Build() const
{
    auto command = NewGenericCommand(klhelper::KLCmdDataTransceiverInfos);
    command->AddParamUInt(246, firstEntryId);
    command->AddParamUInt(1, dataTransceiverId);
    command->AddParamUInt(5, groupId);
    AddU16(*command, 244, announcement);
    command->AddParam(6, group);
    return command;
}

DataTransceiverInfos DataTransceiverInfos::Read(const klhelper::BCommand& command)
{
    DataTransceiverInfos infos;
    const klhelper::ByteArrayTuple list = command.GetParam(3);
    if (LegacyFileInfoGroup::IsValidSerialisedGroup(list.Data(), list.Length()))
    {
        DataTransceiverFileList fileList;
        fileList.dataTransceiverId = ReadAtLeastU32(command, 1).value_or(0);
        fileList.group = list;
        infos.fileList = fileList;
        return infos;
    }
    if (const auto groupId = ReadAtLeastU32(command, 5))
    {
        DataTransceiverDetailedGroup group;
        group.firstEntryId = ReadAtLeastU32(command, 246).value_or(0);
        group.dataTransceiverId = ReadAtLeastU32(command, 1).value_or(0);
        group.groupId = *groupId;
        group.announcement = command.GetParamUShort(244).second;
        group.group = command.GetParam(6);
        infos.detailedGroup = group;
    }
    return infos;
}

std::shared_ptr<klhelper::BCommand> DataTransceiverChunks::Build() const
{
    auto command = NewGenericCommand(klhelper::KLCmdDataTransceiverChunks);
    if (streamId)
    {
        command->AddParamUInt(246, *streamId);
    }
    if (dataTransceiverId)
    {
        command->AddParamUInt(1, *dataTransceiverId);
    }
    command->AddParamUInt(2, transmissionId);
    if (privateValue)
    {
        klhelper::AddParamUInt8(*command, 100, *privateValue);
    }
    if (optionsKind)
    {
        klhelper::AddParamUInt8(*command, 101, *optionsKind);
    }
    if (data.Length() > 0)
    {
        command->AddParam(4, data);
    }
    if (!records.empty())
    {
        command->SetParamVector(9, records,
                                [](const klhelper::ByteArrayTuple& record) { return record; });
    }
    if (finRequest)
    {
        klhelper::AddParamUInt8(*command, 6, *finRequest);
    }
    if (finSession)
    {
        klhelper::AddParamUInt8(*command, 7, *finSession);
    }
    if (requestIndex)
    {
        command->AddParamUInt(3, *requestIndex);
        command->AddParamUInt(8, requestFormat.value_or(0xFFFFFFFFu));
        if (acknowledge)
        {
            klhelper::AddParamUInt8(*command, 5, 0);
        }
    }
    return command;
}

std::optional<DataTransceiverChunks> DataTransceiverChunks::Read(const klhelper::BCommand& command)
{
    const auto transmission = ReadAtLeastU32(command, 2);
    if (!transmission)
    {
        return std::nullopt;
    }
    DataTransceiverChunks chunks;
    chunks.transmissionId = *transmission;
    chunks.streamId = ReadAtLeastU32(command, 246);
    chunks.dataTransceiverId = ReadAtLeastU32(command, 1);
    chunks.privateValue = ReadByte(command, 100);
    chunks.optionsKind = ReadByte(command, 101);
    chunks.data = command.GetParam(4);
    if (command.HasParam(9))
    {
        chunks.records = command.GetParamVectorOfByteArray(9).second;
    }
    chunks.finRequest = ReadByte(command, 6);
    chunks.finSession = ReadByte(command, 7);
    chunks.requestIndex = ReadAtLeastU32(command, 3);
    if (chunks.requestIndex)
    {
        chunks.requestFormat = ReadAtLeastU32(command, 8).value_or(0xFFFFFFFFu);
    }
    chunks.acknowledge = command.HasParam(5);
    return chunks;
}

}  // namespace kldatatransceiver
