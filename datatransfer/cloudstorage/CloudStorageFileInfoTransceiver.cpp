#include "datatransfer/cloudstorage/CloudStorageFileInfoTransceiver.h"

#include "core/wire/BCommand.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfo.h"
#include "session/channel/CPseudoSocket.h"

namespace kldatatransceiver
{
namespace CloudStorage
{
namespace
{
constexpr std::uint8_t kSessionClass = 4;
constexpr std::uint8_t kParamFiles = 1;
constexpr std::uint8_t kParamName = 1;
constexpr std::uint8_t kParamSize = 2;
constexpr std::uint8_t kParamUrl = 3;
// Session commands go out with the channel flags 136 to the network side.
constexpr std::uint32_t kChannelFlags = 136;
constexpr std::uint32_t kNetworkSideMask = 1;

klhelper::ByteArrayTuple BuildFileInfoCommand(const std::shared_ptr<CloudStorageFileInfo>& file)
{
    klhelper::BCommand command(CloudStorageFileInfoTransceiver::kFileCommand, kSessionClass,
                               nullptr);
    command.AddParam(kParamName, file->GetName());
    std::uint8_t size[8];
    std::uint64_t value = file->GetSize();
    for (auto& byte : size)
    {
        byte = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
    command.AddParam(kParamSize, size, 8);
    command.AddParam(kParamUrl, file->GetFileId());
    return command.Serialize();
}

CloudFileInfo ParseFileInfoCommand(const klhelper::ByteArrayTuple& element,
                                   const klhelper::ParticipantIdentifier& sender)
{
    klhelper::BCommand command;
    if (command.Parse(element.Data(), static_cast<std::int32_t>(element.length)) <= 0 ||
        command.GetCommandType() != CloudStorageFileInfoTransceiver::kFileCommand)
    {
        return CloudFileInfo{{}, 0, {}, {}, klhelper::ParticipantIdentifier(0)};
    }
    CloudFileInfo info;
    info.fileName = command.GetParamString(kParamName).second;
    info.size = command.GetParamUINT64(kParamSize).second;
    info.downloadUrl = command.GetParamString(kParamUrl).second;
    info.owner = sender;
    return info;
}

void AddFiles(klhelper::BCommand& command, const CloudStorageFileInfoList& files)
{
    command.SetParamVector(kParamFiles, files, BuildFileInfoCommand);
}
}  // namespace

CloudStorageFileInfoTransceiver::CloudStorageFileInfoTransceiver(const Receiver& receiver)
    : m_receiver(receiver)
{
}

void CloudStorageFileInfoTransceiver::SetPseudoSocket(
    const std::weak_ptr<klshared::CPseudoSocket>& socket)
{
    m_socket = socket;
}

bool CloudStorageFileInfoTransceiver::IsConnected() const
{
    return !m_socket.expired();
}

void CloudStorageFileInfoTransceiver::Send(klhelper::BCommand& command)
{
    if (const auto socket = m_socket.lock())
    {
        socket->Send(command, kChannelFlags, kNetworkSideMask, nullptr, 0);
    }
}

void CloudStorageFileInfoTransceiver::SendFileInfos(const CloudStorageFileInfoList& files)
{
    klhelper::BCommand command = BuildFileInfoListCommand(files);
    Send(command);
}

void CloudStorageFileInfoTransceiver::SendFileInfosTo(
    const CloudStorageFileInfoList& files, const klhelper::ParticipantIdentifier& participant)
{
    klhelper::BCommand command = BuildFileInfoListCommand(files, participant);
    Send(command);
}

void CloudStorageFileInfoTransceiver::ProcessCommand(const klhelper::BCommand& command)
{
    if (command.GetCommandType() != kListCommand || !m_receiver)
    {
        return;
    }
    const auto sender = command.GetParticipantIdentifier();
    m_receiver(ParseFileInfoListCommand(command, sender), sender);
}

klhelper::BCommand CloudStorageFileInfoTransceiver::BuildFileInfoListCommand(
    const CloudStorageFileInfoList& files)
{
    // Routing 2: every participant.
    klhelper::BCommand command(kListCommand, std::uint32_t{2});
    AddFiles(command, files);
    return command;
}

klhelper::BCommand CloudStorageFileInfoTransceiver::BuildFileInfoListCommand(
    const CloudStorageFileInfoList& files, const klhelper::ParticipantIdentifier& participant)
{
    klhelper::BCommand command(kListCommand, participant);
    AddFiles(command, files);
    return command;
}

CloudFileInfoList CloudStorageFileInfoTransceiver::ParseFileInfoListCommand(
    const klhelper::BCommand& command, const klhelper::ParticipantIdentifier& sender)
{
    CloudFileInfoList list;
    for (const auto& element : command.GetParamVectorOfByteArray(kParamFiles).second)
    {
        list.push_back(ParseFileInfoCommand(element, sender));
    }
    return list;
}

}  // namespace CloudStorage
}  // namespace kldatatransceiver
