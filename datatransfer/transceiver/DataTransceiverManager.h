#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class BCommand;
}
namespace klshared
{
class CPseudoSocket;
class CConnectParam;
}  // namespace klshared
namespace klclientbase
{
class RCAccessControl;
}

namespace kldatatransceiver
{

class DataTransceiverClipboard;
class DataTransceiverSendFile;
class DataTransceiverFileBox;
class DataTransceiverClassicalFileTransfer;
class DataTransceiverSessionOptions;
class DataTransceiverParticipantOptions;
class IDataTransceiverLogDriver;
namespace FileSharing
{
class DTFileController;
}
namespace CloudStorage
{
class CloudStorageFileController;
}

// The owner of one session's file and data features (file box, send-file,
// clipboard, classic file transfer, file-sharing and cloud-storage
// controllers): it keeps the session options and one set of options per
// participant, hands out data-transceiver ids (DT ids) and records which
// feature owns each, and routes the session's data-transceiver commands
// (types 11, 61, 62, 63) and classic file-transfer commands (200 and above)
// to the feature that owns them.
//
// Threads: commands arrive on the session's command thread, the other calls
// from the interface. One recursive mutex guards every member but the two
// controllers; features are called outside it on copies of their pointers,
// so a feature may call back into the manager. Always held by a shared
// pointer (the features keep weak references to it).
class DataTransceiverManager : public std::enable_shared_from_this<DataTransceiverManager>
{
public:
    using LogDrivers = std::vector<std::shared_ptr<IDataTransceiverLogDriver>>;

    // Feature bits of CreateInstances.
    static constexpr std::uint32_t kFeatureFileBox = 0x01;
    static constexpr std::uint32_t kFeatureSendFile = 0x02;
    static constexpr std::uint32_t kFeatureClipboard = 0x08;
    static constexpr std::uint32_t kFeatureClassicalFileTransfer = 0x10;
    // The class of an unregistered DT id.
    static constexpr std::uint32_t kUnknownKind = 1000;
    // The feature codes of SetFeatureEnabled.
    static constexpr std::uint32_t kFeatureCodeClipboard = 4;

    DataTransceiverManager();
    virtual ~DataTransceiverManager();
    DataTransceiverManager(const DataTransceiverManager&) = delete;
    DataTransceiverManager& operator=(const DataTransceiverManager&) = delete;

    // Creates the features of the bits; features of 0x01 and 0x02 are kept
    // when they exist, those of 0x08 and 0x10 and both controllers are
    // replaced, and the session and participant options are dropped.
    void CreateInstances(const std::shared_ptr<LogDrivers>& logDrivers, std::uint32_t bits);
    std::shared_ptr<DataTransceiverFileBox> GetFileBox() const;
    std::shared_ptr<DataTransceiverSendFile> GetSendFile() const;
    std::shared_ptr<DataTransceiverClipboard> GetClipboard() const;
    // Makes the clipboard feature of the managers created from now on (the
    // process-wide controller's when none is set): tests give each side a
    // pasteboard of its own. Any thread.
    using ClipboardMaker = std::function<std::shared_ptr<DataTransceiverClipboard>()>;
    static void SetClipboardMaker(ClipboardMaker maker);
    std::shared_ptr<DataTransceiverClassicalFileTransfer> GetClassicalFileTransfer() const;
    std::weak_ptr<FileSharing::DTFileController> GetFileShareController() const;
    std::weak_ptr<CloudStorage::CloudStorageFileController> GetCloudStorageFileController() const;

    // A fresh random DT id: never 0 and not registered when it is drawn. It
    // is not registered here; the feature registers it when it adopts it.
    std::uint32_t NewDataTransceiverId();
    void RegisterDataTransceiverId(std::uint32_t dataTransceiverId, std::uint32_t instanceClass);
    void UnregisterDataTransceiverId(std::uint32_t dataTransceiverId);
    // The registered class, kUnknownKind when the id is not registered.
    std::uint32_t GetDataTransceiverKind(std::uint32_t dataTransceiverId) const;

    // A received command of type 11, 61, 62 or 63; others are ignored.
    void ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command);
    static bool IsClassicalFileTransferCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // A classic file-transfer command and who handed it (0 the session's
    // own confirmation, 1 the client of an outgoing session, 2 the served
    // side of an incoming one).
    void ForwardLegacyFileTransferCommand(const std::shared_ptr<klhelper::BCommand>& command,
                                          std::uint32_t side);

    void SetSessionOptions(std::uint32_t role,
                           const std::shared_ptr<klshared::CPseudoSocket>& socket,
                           const std::weak_ptr<klshared::CConnectParam>& connectParam,
                           bool dumpClipboardFormats);
    std::shared_ptr<DataTransceiverSessionOptions> GetSessionOptions() const;
    // Stored in the session options when they exist.
    void SetPseudoSocket(const std::shared_ptr<klshared::CPseudoSocket>& socket);
    std::shared_ptr<DataTransceiverParticipantOptions> GetOrCreateParticipantOptions(
        const klhelper::ParticipantIdentifier& participant);
    std::shared_ptr<DataTransceiverParticipantOptions> GetParticipantOptions(
        const klhelper::ParticipantIdentifier& participant) const;

    // The partner's connection information: its data-transceiver version
    // (74) and clipboard value (71).
    void ReceivedConnectionInfo(const klhelper::BCommand& command);
    void EnableParticipantFeatures(const klhelper::ParticipantIdentifier& participant,
                                   const klclientbase::RCAccessControl& access);
    // Code 4 adds or removes the participant at the clipboard feature; other
    // codes have no effect.
    void SetFeatureEnabled(const klhelper::ParticipantIdentifier& participant, std::uint32_t code,
                           bool enable, const klclientbase::RCAccessControl& access);
    // The participant's file-transfer right: granted when it is Allowed (0).
    void UpdateParticipantAccess(const klhelper::ParticipantIdentifier& participant,
                                 const klclientbase::RCAccessControl& access);
    // Announces the clipboard to every participant that has options, in
    // identifier order. A partner whose information came before it joined
    // the session's meeting was named by its machine with this side's
    // session number: its options go under the one listed participant of
    // its machine first, the name its private streams and commands carry.
    void SynchronizeParticipants(const std::vector<klhelper::ParticipantIdentifier>& participants,
                                 const klclientbase::RCAccessControl& access);

private:
    // The destination of a chunks command (0 classic file transfer, 1 file
    // box, 2 send-file, 3 none, 4 clipboard, 1000 unknown).
    std::uint32_t RoutingCode(const klhelper::BCommand& command) const;
    void ProcessInit(const std::shared_ptr<klhelper::BCommand>& command);
    void ProcessInfos(const std::shared_ptr<klhelper::BCommand>& command);
    void ProcessChunks(const std::shared_ptr<klhelper::BCommand>& command);
    void ResetFileShareController();
    // Under the mutex: the options of unlisted names under their machine's
    // one listed participant that has none.
    void AdoptListedNames(const std::vector<klhelper::ParticipantIdentifier>& participants);

    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<DataTransceiverClipboard> m_clipboard;
    std::shared_ptr<DataTransceiverSendFile> m_sendFile;
    std::shared_ptr<DataTransceiverFileBox> m_fileBox;
    std::shared_ptr<DataTransceiverClassicalFileTransfer> m_classicalFileTransfer;
    std::shared_ptr<FileSharing::DTFileController> m_fileShareController;
    std::shared_ptr<CloudStorage::CloudStorageFileController> m_cloudStorageController;
    std::shared_ptr<DataTransceiverSessionOptions> m_sessionOptions;
    std::shared_ptr<LogDrivers> m_logDrivers;
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<DataTransceiverParticipantOptions>>
        m_participantOptions;
    std::map<std::uint32_t, std::uint32_t> m_registry;
};

}  // namespace kldatatransceiver
