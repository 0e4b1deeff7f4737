#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "datatransfer/cloudstorage/CloudFileInfo.h"

namespace klhelper
{
class BCommand;
}
namespace klshared
{
class CPseudoSocket;
}

namespace kldatatransceiver
{
namespace CloudStorage
{

class CloudStorageFileInfo;

using CloudFileInfoList = std::vector<CloudFileInfo>;
using CloudStorageFileInfoList = std::vector<std::shared_ptr<CloudStorageFileInfo>>;

// Sends the local participant's cloud files to the others as session
// command 88, whose parameter 1 lists one command 89 per file (name, size,
// download address; the provider is not sent), and hands received lists
// with their sender to its receiver.
//
// Sending runs on the caller's thread; ProcessCommand and the receiver run
// on the thread that delivers the session's commands. No lock of its own.
class CloudStorageFileInfoTransceiver
{
public:
    using Receiver =
        std::function<void(const CloudFileInfoList&, const klhelper::ParticipantIdentifier&)>;

    static constexpr std::uint8_t kListCommand = 88;
    static constexpr std::uint8_t kFileCommand = 89;

    explicit CloudStorageFileInfoTransceiver(const Receiver& receiver);

    void SetPseudoSocket(const std::weak_ptr<klshared::CPseudoSocket>& socket);
    bool IsConnected() const;
    // To all participants; nothing without a channel.
    void SendFileInfos(const CloudStorageFileInfoList& files);
    void SendFileInfosTo(const CloudStorageFileInfoList& files,
                         const klhelper::ParticipantIdentifier& participant);
    // A received command 88; other types are ignored.
    void ProcessCommand(const klhelper::BCommand& command);

    // Command 88 to all participants, or to one.
    static klhelper::BCommand BuildFileInfoListCommand(const CloudStorageFileInfoList& files);
    static klhelper::BCommand BuildFileInfoListCommand(
        const CloudStorageFileInfoList& files, const klhelper::ParticipantIdentifier& participant);
    // The files in element order; an element that is not a command 89
    // gives an empty record owned by participant 0.
    static CloudFileInfoList ParseFileInfoListCommand(
        const klhelper::BCommand& command, const klhelper::ParticipantIdentifier& sender);

private:
    void Send(klhelper::BCommand& command);

    std::weak_ptr<klshared::CPseudoSocket> m_socket;
    const Receiver m_receiver;
};

}  // namespace CloudStorage
}  // namespace kldatatransceiver
