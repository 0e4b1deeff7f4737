#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/server/remotesupport/sendfile/CSendFileModule_Base.h"

namespace klremotesupport
{

// The send-file module of the supported side: it takes the files the
// supporter offers into the user's Downloads folder. The first offer is
// taken without a question (the module exists only when the user's rules
// let the partner share files with this computer); later offers are asked
// about, unless an answer was remembered. Files whose name is taken in the
// folder are asked about one by one (skip, overwrite, cancel, or one answer
// for all). Accepted files are downloaded one at a time in ascending ID
// order; after every decision the partner hears which files arrived,
// which were skipped and which were aborted (command 59), and an automated
// send-file session ends with command 60.
//
// Threads: as CSendFileModule_Base; the questions run on the main thread,
// their answers and everything that follows on the I/O thread. Counters
// and the remembered answer are atomics.
class CSendFileModule_Server : public CSendFileModule_Base
{
public:
    using IDs = std::vector<std::uint32_t>;
    using ReceiveAnswer = std::pair<ISendFileModuleUIReceiver::ReceiveFilesChoice, bool>;
    using ConflictAnswer = std::pair<ISendFileModuleUIReceiver::ConflictResolutionChoice, bool>;

    CSendFileModule_Server(std::uint32_t flagsLow, std::uint32_t flagsHigh,
                           const std::weak_ptr<RSModuleManager_Base>& manager,
                           RemoteSupportEnvironment environment);

    const std::wstring& GetDownloadFolder() const { return m_downloadFolder; }
    bool SendStatistics();
    bool SendAllFilesReceived();

protected:
    bool CreateDataTransceiver(const std::shared_ptr<CRemoteSupportSession>& session) override;
    bool InitPartnerName(const std::shared_ptr<CRemoteSupportSession>& session) override;
    bool Received_ProcessFileChunkCommand(
        const std::shared_ptr<klhelper::BCommand>& command) override;
    bool SendFinishedNotification() override;
    void ProcessFileInfos() override;
    bool IsFinished() override;
    bool ContinueOrShutdown() override;
    bool GetStatusInfo(SendFileStatus& status, bool final) override;
    // Event type 12: the target of an offered file exists.
    unsigned OnFilesRequested(const kldatatransceiver::LegacyFileEventObject& event) override;

private:
    std::shared_ptr<CSendFileModule_Server> Self();
    void HandleIncomingFiles(const IDs& ids, bool accept);
    void AskReceiveOfferedFilesQuestion(const IDs& ids);
    void OnReceiveFilesAnswer(const IDs& ids, ReceiveAnswer answer);
    void AcceptFiles(const IDs& ids);
    void ResolveConflicts(const IDs& rest, const IDs& conflicts, ConflictAnswer remembered);
    void AskFileAlreadyExistsQuestion(const IDs& rest, const IDs& conflicts);
    void OnConflictAnswer(const IDs& rest, const IDs& remaining, std::uint32_t id,
                          ConflictAnswer answer);
    void CompleteOfferDecision(const IDs& ids, bool accepted);
    bool RequestAutoDownloadFiles(const IDs& ids, bool checkOnly);
    bool StartNextDownload();

    const std::wstring m_downloadFolder;
    std::atomic<std::uint32_t> m_offersHandled{0};
    std::atomic<std::uint32_t> m_pendingConflictResolutions{0};
    std::atomic<std::uint32_t> m_rememberedAnswer{0};
    // The download requested last, until its transfer starts or ends: one
    // download at a time even before the instance reports the start.
    std::atomic<std::uint32_t> m_requestedDownload{0};
};

// Makes the modules of the supported side: only the send-file module.
class RSModuleServerFactory : public IRSModuleFactory
{
public:
    explicit RSModuleServerFactory(RemoteSupportEnvironment environment = {});
    std::shared_ptr<RSModule> CreateModule(
        RSModuleType type, std::uint32_t flagsLow, std::uint32_t flagsHigh,
        const std::shared_ptr<RSModuleManager_Base>& manager) override;

private:
    const RemoteSupportEnvironment m_environment;
};

}  // namespace klremotesupport
