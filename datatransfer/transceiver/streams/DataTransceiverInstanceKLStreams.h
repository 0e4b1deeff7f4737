#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "datatransfer/transceiver/LegacyFileEventObject.h"
#include "datatransfer/transceiver/LegacyFileInfoGroup.h"
#include "session/IEventHandler.h"

namespace klhelper
{
class BCommand;
struct DataStream;
}  // namespace klhelper

namespace klshared
{
class CConnectParam;
class CPseudoSocket;
}  // namespace klshared

namespace kldatatransceiver
{

class CAsyncTreeList;
class CFileWriterMac;
struct FileWriterEvent;
class Transmitter;
struct TransmitterEvent;

// The data-transceiver instance that offers files to the other participants
// of a session and fetches the files they offer. Each offered file is one
// session stream (its stream ID is also its file-info, group and
// transmission ID): the owner registers the stream, announces its file list
// (type 62), and sends the file's group into the stream through a
// transmitter (type 63 chunks, one acknowledged after the other) when the
// first participant subscribes. A receiver subscribes to a stream and
// writes what arrives with a file writer.
//
// Created through a shared pointer; the creator calls SetWeakSelf at once.
// Calls come from the owner's threads, hub events and participant-manager
// signals on their raising threads, received commands on the session's
// command thread, responses on the thread that delivers them, transmitter
// events on the transmitter's thread and gathered groups on the listing
// job's thread. Each map has its own mutex, held only for the lookup or
// update; commands, the GUI callback and other objects are called without
// one, except that a writer's first entry is begun and all receptions are
// aborted under the (recursive) receptions mutex, since a writer reports
// synchronously into this object.
class DataTransceiverInstanceKLStreams : public klshared::IEventHandler
{
public:
    using GuiCallback = std::function<std::uint32_t(const LegacyFileEventObject&)>;
    using Reply = std::function<void(const klhelper::BCommand&, int)>;

    // Group states.
    static constexpr std::uint32_t kGroupIdle = 0;
    static constexpr std::uint32_t kGroupSending = 1;
    static constexpr std::uint32_t kGroupSent = 2;

    DataTransceiverInstanceKLStreams(std::uint32_t dataTransceiverId,
                                     std::shared_ptr<klshared::CPseudoSocket> socket,
                                     GuiCallback guiCallback, std::uint32_t kind,
                                     std::uint32_t type,
                                     std::weak_ptr<klshared::CConnectParam> connectParam,
                                     std::uint64_t maxFileSize);
    ~DataTransceiverInstanceKLStreams() override;

    void SetWeakSelf(const std::weak_ptr<DataTransceiverInstanceKLStreams>& self);
    std::weak_ptr<DataTransceiverInstanceKLStreams> GetWeakSelf() const { return m_weakSelf; }

    // --- Start, offered files and events.
    bool Init(bool reannounce);
    bool Activate();
    bool AddFile(const std::wstring& path, bool defer);
    bool RegisterFileStreams(bool wholeQueue);
    bool RemoveLocalFile(std::uint32_t fileId);
    bool RemoveAllFiles();
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;
    bool IsForeignEvent(const std::shared_ptr<klshared::CEventProperties>& properties) const;
    // A callback set is told of the remote list (event 2); an empty one
    // (the interface letting go) is told nothing.
    void SetGuiCallback(GuiCallback callback);
    // A question to the interface (its answer, 0 without a callback).
    std::uint32_t CallGuiCallback(const LegacyFileEventObject& event) const;

    // --- File lists and receiving.
    bool SendFileInfos();
    bool ProcessInfos(const klhelper::BCommand& command);
    bool RemoveRemoteFile(std::uint32_t fileId);
    bool RequestFile(std::uint32_t fileId, const std::wstring& folder, std::uint32_t mode);
    bool RequestFiles(const std::vector<std::uint32_t>& fileIds, const std::wstring& folder,
                      std::uint32_t mode);
    bool CancelReception(std::uint32_t fileId);
    bool CancelAllReceptions();
    bool ProcessCommand(const klhelper::BCommand& command) { return ProcessChunks(command); }
    bool ProcessChunks(const klhelper::BCommand& command);

    // --- Sending groups.
    bool StartTransmission(std::uint32_t fileId);
    bool StartTransmissions(const std::vector<std::uint32_t>& fileIds);
    std::uint32_t GetFileGroupState(std::uint32_t groupId) const;
    void SetFileGroupState(std::uint32_t state, std::uint32_t groupId);

    // --- Queries.
    bool IsAvailable() const { return true; }
    bool IsInitialized() const { return m_initialised; }
    std::uint32_t GetType() const { return m_type; }
    std::uint32_t GetFileCount() const;
    bool HasTransmissions() const;
    LegacyFileInfoGroup GetRemoteFileInfos() const;
    LegacyFileInfoGroup GetLocalFileInfos() const;
    std::uint64_t GetMaxFileSize() const { return m_maxFileSize; }
    std::uint32_t GetDataTransceiverId() const { return m_dataTransceiverId; }
    void SetDataTransceiverId(std::uint32_t dataTransceiverId)
    {
        m_dataTransceiverId = dataTransceiverId;
    }
    // One counter for the whole process.
    static std::uint32_t NextId();

    // The stream or transmission ID of a participant manager's or
    // acknowledgement's reply; 0 when there is none.
    static std::uint32_t ParseStreamReply(const klhelper::BCommand& reply, int result);

    // Participant-manager signals (connected with the shared self tracked).
    void OnStreamRegistered(const klhelper::BCommand& reply, int result);
    void OnStreamClosed(std::uint32_t streamId);
    void OnSubscriberChanged(std::uint32_t streamId, bool subscribed);

private:
    struct Reception
    {
        std::shared_ptr<LegacyFileInfoGroup> group;
        std::shared_ptr<CFileWriterMac> writer;
        // Bytes written into the current entry, checked against its
        // announced size.
        std::uint64_t entryBytes = 0;
        bool keepExisting = false;
    };
    struct OutgoingTransmission;

    // Sends with the control flags and no answer expected.
    bool SendControl(klhelper::BCommand& command) const;
    bool SendCloseStream(std::uint32_t streamId) const;
    void SendSubscribe(std::uint32_t streamId, bool subscribe) const;
    void RegisterForEvents();
    // A notice to the interface, which may not be attached.
    void Report(LegacyFileEventObject event) const;
    // The event to the callback; without one, the fact logged at the level.
    std::uint32_t Deliver(const LegacyFileEventObject& event, int levelWhenEmpty) const;
    void RemoveTransmission(std::uint32_t groupId);
    // A stream the meeting's cache restarts: this side's is sent anew (when
    // it was being sent), a received one is discarded and subscribed again.
    void MarkForResend(std::uint32_t streamId);
    void RestartOwnCachedStream(std::uint32_t streamId, LegacyFileEventObject& event);
    void RestartReceivedCachedStream(std::uint32_t streamId);
    std::shared_ptr<Reception> FindReception(std::uint32_t groupId) const;
    // m_receptionsMutex held: the reception, or none after logging
    // `missingText` (which names the id as %1%).
    std::shared_ptr<Reception> FindReceptionLocked(std::uint32_t receptionId,
                                                   const wchar_t* missingText) const;
    // Chunks count only from the participant that owns the stream.
    bool IsFromStreamOwner(const klhelper::BCommand& command, std::uint32_t streamId) const;
    // Begins the group's next entry, or finishes the transfer when none is
    // left.
    static bool BeginEntry(CFileWriterMac& writer, const std::optional<LegacyFileInfo>& entry);

    void StoreRemoteList(const LegacyFileInfoGroup& list,
                         const klhelper::ParticipantIdentifier& sender);
    // m_remoteMutex taken: true when the list holds an id not known before.
    bool ReplaceRemoteFiles(const LegacyFileInfoGroup& list,
                            const klhelper::ParticipantIdentifier& sender);
    bool BeginRequestedGroup(const klhelper::BCommand& command);
    bool SortRequestedEntries(const std::vector<std::uint32_t>& fileIds, const std::string& target,
                              std::uint32_t mode, LegacyFileInfoGroup& existing,
                              LegacyFileInfoGroup& inaccessible) const;
    void SubscribeRequested(const std::wstring& folder, std::uint32_t mode);
    bool WriteChunk(const klhelper::BCommand& command, const std::shared_ptr<Reception>& reception,
                    std::uint32_t groupId);
    bool FinishEntry(const klhelper::BCommand& command, const std::shared_ptr<Reception>& reception,
                     std::uint32_t groupId);

    bool AskOverwrite(const LegacyFileInfo& entry, std::uint32_t index);
    void SubscribeFile(std::uint32_t fileId, const std::wstring& folder, bool keepExisting);
    static void OnFileWriterEvent(const std::shared_ptr<DataTransceiverInstanceKLStreams>& self,
                                  const FileWriterEvent& event);
    void HandleFileWriterEvent(const FileWriterEvent& event);
    void BeginEntryAfterFolder(std::uint32_t receptionId);
    void ReportEntryRemoved(std::uint32_t receptionId);
    void EndAbortedReception(std::uint32_t receptionId);
    void EndFinishedReception(std::uint32_t receptionId, const std::wstring& path);

    bool OnFileGroupGathered(std::uint32_t state, std::uint32_t groupId,
                             const LegacyFileInfoGroup* gathered);
    // True (after reporting it and withdrawing the file) when the gathered
    // group exceeds the largest size allowed.
    bool RefusesTooLargeGroup(const LegacyFileInfoGroup& group, std::uint32_t groupId);
    // Hands the gathered group to its transmission record and its
    // transmitter; gives the announcement (4 after a reset), the
    // transmitter, the index of the first file and whether there is one.
    // False when the record is gone.
    bool AttachGatheredGroup(const LegacyFileInfoGroup& group, std::uint32_t groupId,
                             std::uint16_t& announcement, std::shared_ptr<Transmitter>& transmitter,
                             std::uint32_t& index, bool& hasFile);
    // The offered file takes the gathered group's size; false when it is no
    // longer offered.
    bool UpdateSharedSize(std::uint32_t groupId, std::uint64_t totalSize);
    // A group of folders only is done once its infos went out.
    void ReportFoldersOnlyGroupSent(std::uint32_t firstId);
    static void OnTransmitterEvent(const std::shared_ptr<DataTransceiverInstanceKLStreams>& self,
                                   const TransmitterEvent& event);
    void HandleTransmitterEvent(const TransmitterEvent& event);
    void OnChunkAcknowledged(const klhelper::BCommand& response, int result);
    void OnFinFileAcknowledged(const klhelper::BCommand& response, int result);
    // Moves the group's cursor to its next file entry from the current one
    // on; false when none is left.
    static bool SkipToFile(LegacyFileInfoGroup& group);
    void TransmitFrom(const std::shared_ptr<Transmitter>& transmitter, std::uint32_t index) const;

    mutable std::mutex m_remoteMutex;
    std::map<std::uint32_t, LegacyFileInfo> m_remoteFiles;
    mutable std::mutex m_localMutex;
    std::map<std::uint32_t, LegacyFileInfo> m_localFiles;
    mutable std::mutex m_transmissionsMutex;
    std::map<std::uint32_t, std::shared_ptr<OutgoingTransmission>> m_transmissions;
    std::set<std::uint32_t> m_resendMarks;
    // Records taken out of the map, ended outside their own threads.
    std::vector<std::shared_ptr<OutgoingTransmission>> m_retired;
    mutable std::recursive_mutex m_receptionsMutex;
    std::map<std::uint32_t, std::shared_ptr<Reception>> m_receptions;
    mutable std::mutex m_pendingMutex;
    std::deque<std::wstring> m_pending;
    bool m_batch = false;
    mutable std::mutex m_groupStateMutex;
    std::map<std::uint32_t, std::uint32_t> m_groupStates;

    // The request state of one RequestFiles call.
    bool m_existsPhase = false;
    bool m_questionsActive = false;
    std::uint32_t m_questionType = 12;
    std::string m_targetFolder;
    std::vector<std::uint32_t> m_requestedIds;
    std::uint32_t m_overwriteDecision = 0;

    mutable std::mutex m_guiMutex;
    GuiCallback m_guiCallback;
    const std::uint64_t m_maxFileSize;
    std::atomic<bool> m_initialised{false};
    const std::wstring m_version;
    const std::shared_ptr<klshared::CPseudoSocket> m_socket;
    const std::uint32_t m_kind;
    const std::uint32_t m_type;
    std::atomic<std::uint32_t> m_dataTransceiverId;
    const std::weak_ptr<klshared::CConnectParam> m_connectParam;
    std::weak_ptr<DataTransceiverInstanceKLStreams> m_weakSelf;
};

}  // namespace kldatatransceiver
