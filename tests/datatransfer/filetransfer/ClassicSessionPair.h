#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "datatransfer/filetransfer/DataTransceiverClassicalFileTransfer.h"
#include "datatransfer/filetransfer/IClassicalFileTransferStatusHandlerClient.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "datatransfer/transceiver/options/DataTransceiverParticipantOptions.h"
#include "network/meeting/MeetingCommands.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "settings/records/RCAccessControl.h"
#include "settings/store/SettingsIpcEndpoint.h"
#include "tests/datatransfer/filetransfer/ScriptedClassicPartner.h"
#include "tests/support/Polling.h"

namespace kltest
{

// The window of a test's client thread: records every report as a line and
// answers the questions from a script (each question takes the next answer
// of its kind; an empty script answers 5, skip).
class RecordingClientWindow : public kldatatransceiver::IClassicalFileTransferStatusHandlerClient
{
public:
    void AddLogEntry(const std::wstring& text, kldatatransceiver::MessageType kind,
                     kldatatransceiver::enumFTServerActionType operation) override
    {
        Record("log " + klhelper::WStringToUtf8(text) +
               (kind != 0 ? " (" + std::to_string(kind) + "/" + std::to_string(operation) + ")"
                          : std::string()));
    }
    void SetRemoteBusy(bool busy) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = busy;
    }
    void OnSessionEnded(StopReason reason) override
    {
        Record("session ended " + std::to_string(reason));
    }
    void OnDownloadStarted() override { Record("download started"); }
    void OnUploadStarted() override { Record("upload started"); }
    void OnTransferEnded(int state) override { Record("ended " + std::to_string(state)); }
    void OnProgress(std::uint32_t, const std::string&, std::uint64_t, std::uint64_t fileDone,
                    const std::string&, std::uint64_t total) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fileDone = fileDone;
        m_total = total;
    }
    void OnDirectoryContent(const FindRecords& records, int count, const std::string& folder,
                            const DriveTypes&) override
    {
        std::vector<std::string> names;
        if (records)
        {
            for (const auto& record : *records)
            {
                names.push_back(
                    klhelper::WStringToUtf8(klhelper::CFileManager::GetFindDataFileName(record)));
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listings.push_back({folder, count, names});
        m_lines.push_back("listing " + folder);
    }
    void OnTotals(std::uint32_t files, std::uint64_t bytes) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_totalFiles = files;
        m_totalBytes = bytes;
    }
    void OnNewFolderResult(const std::wstring& path, int error) override
    {
        Record("new folder " + klhelper::WStringToUtf8(path) + " " + std::to_string(error));
    }
    void OnRenameDone() override { Record("renamed"); }
    void OnDeleteStarted() override { Record("delete started"); }
    void OnDeleteFinished() override { Record("delete finished"); }
    void OnDeleteItemResult(const std::string& path, int error) override
    {
        Record("deleted " + path + " " + std::to_string(error));
    }
    std::uint32_t AskFileExists(const std::string& name, std::uint64_t remoteSize,
                                std::uint64_t localSize, const std::wstring&, const std::wstring&,
                                const std::string&, const std::string&) override
    {
        return Answer("exists " + name + " " + std::to_string(remoteSize) + " " +
                      std::to_string(localSize));
    }
    std::uint32_t AskFileError(int operation, const std::string& name, const std::string&, int,
                               bool) override
    {
        return Answer("file error " + std::to_string(operation) + " " + name);
    }
    std::uint32_t AskRemoteError(const std::string& name, const std::string&, int errorClass,
                                 int) override
    {
        return Answer("remote error " + std::to_string(errorClass) + " " + name);
    }
    void OnRootEmpty() override { Record("root empty"); }

    struct Listing
    {
        std::string folder;
        int count = 0;
        std::vector<std::string> names;
    };

    void Script(std::vector<std::uint32_t> answers)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.assign(answers.begin(), answers.end());
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::vector<std::string> Questions() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_questions;
    }
    // Lines beginning with `prefix`.
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& line : Lines())
        {
            if (line.compare(0, prefix.size(), prefix) == 0)
            {
                found.push_back(line);
            }
        }
        return found;
    }
    bool WaitForLine(const std::string& line, std::size_t count = 1) const
    {
        return WaitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                std::size_t seen = 0;
                for (const auto& recorded : m_lines)
                {
                    seen += recorded == line ? 1 : 0;
                }
                return seen >= count;
            });
    }
    bool WaitForListing(const std::string& folder, Listing& listing) const
    {
        return WaitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (auto entry = m_listings.rbegin(); entry != m_listings.rend(); ++entry)
                {
                    if (entry->folder == folder)
                    {
                        listing = *entry;
                        return true;
                    }
                }
                return false;
            });
    }
    // The folders of the listings shown so far, in order.
    std::vector<std::string> ListedFolders() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> folders;
        for (const auto& listing : m_listings)
        {
            folders.push_back(listing.folder);
        }
        return folders;
    }
    void ForgetListings()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listings.clear();
    }
    std::uint64_t TotalBytes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_totalBytes;
    }
    std::uint64_t Transferred() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_total;
    }
    bool IsBusy() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_busy;
    }

private:
    void Record(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }
    std::uint32_t Answer(const std::string& question)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_questions.push_back(question);
        m_lines.push_back("ask " + question);
        if (m_answers.empty())
        {
            return 5;
        }
        const std::uint32_t answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_questions;
    std::deque<std::uint32_t> m_answers;
    std::vector<Listing> m_listings;
    std::uint64_t m_fileDone = 0;
    std::uint64_t m_total = 0;
    std::uint32_t m_totalFiles = 0;
    std::uint64_t m_totalBytes = 0;
    bool m_busy = false;
};

// Both ends of a classic file transfer in one process: an outgoing session
// (its data-transceiver manager holds the client thread) and an incoming
// one (the server threads), their pseudo sockets cross-wired through the
// process-wide IPC endpoint. A delivery thread carries each command, in
// order, to the other session's manager as its session endpoint would
// (side 1 to the client, side 2 to the server, 248 the sender) and answers
// the file streams' registrations. A test may put a carrier in between
// (`SetCarrier`): it then receives each command and hands it back with
// `Arrived` on the far side.
class ClassicSessionPair : public klshared::ISettingsIpcEndpoint
{
public:
    static constexpr std::uint32_t kServerSocket = 4711;
    static constexpr std::uint32_t kClientSocket = 4712;
    const klhelper::ParticipantIdentifier serverIdentity{0x0A000001, 3};
    const klhelper::ParticipantIdentifier clientIdentity{0x0A000002, 3};

    // `access`: the served session's file-transfer value (0 allowed).
    // `clientManager`: the outgoing session's manager when the test makes it.
    explicit ClassicSessionPair(
        int access = 0, bool streams = true,
        std::shared_ptr<kldatatransceiver::DataTransceiverManager> clientManager = nullptr)
    {
        if (clientManager)
        {
            client.manager = std::move(clientManager);
        }
        m_worker = std::thread([this] { Deliver(); });
        for (auto* side : {&server, &client})
        {
            side->connectParam->dataOverStreams = streams;
            side->manager->CreateInstances(
                nullptr, kldatatransceiver::DataTransceiverManager::kFeatureClassicalFileTransfer);
        }
        server.socket->SetSocketID(kServerSocket);
        client.socket->SetSocketID(kClientSocket);
        server.connectParam->accessControl =
            klclientbase::RCAccessControl(klclientbase::RCAccessControl::kCustomProfile);
        server.connectParam->accessControl.SetFileTransfer(access);
        server.manager->SetSessionOptions(2, server.socket, server.connectParam, false);
        client.manager->SetSessionOptions(1, client.socket, client.connectParam, false);
        server.manager->GetOrCreateParticipantOptions(clientIdentity);
        server.manager->GetClassicalFileTransfer()->SetServerLog(serverLog);
    }
    ~ClassicSessionPair()
    {
        Close();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_worker.join();
    }
    ClassicSessionPair(const ClassicSessionPair&) = delete;
    ClassicSessionPair& operator=(const ClassicSessionPair&) = delete;

    // Ends both sessions' threads (each sends its 255 while the link is
    // still there).
    void Close()
    {
        std::shared_ptr<kldatatransceiver::DataTransceiverManager> clientManager;
        std::shared_ptr<kldatatransceiver::DataTransceiverManager> serverManager;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            clientManager = std::move(client.manager);
            serverManager = std::move(server.manager);
        }
        operations.reset();
        clientManager.reset();
        serverManager.reset();
    }

    // Starts the client thread with the window and, unless told not to,
    // waits for the roots; its operations, none when the roots did not come.
    // `partner`: how the window names the server, when not by its identity.
    std::shared_ptr<kldatatransceiver::IClassicalFileTransferOperationHandlerClient> Open(
        bool waitForRoots = true,
        std::optional<klhelper::ParticipantIdentifier> partner = std::nullopt)
    {
        const auto named = partner.value_or(serverIdentity);
        const auto participant = client.manager->GetOrCreateParticipantOptions(named);
        const auto options = participant->GetClassicalFileTransferOptions();
        options->SetParticipantIdentifier(named);
        options->SetClassicalStatusHandler(window);
        operations = client.manager->GetClassicalFileTransfer()->StartClient(options);
        RecordingClientWindow::Listing roots;
        if (waitForRoots && !window->WaitForListing("", roots))
        {
            return nullptr;
        }
        return operations;
    }
    // The client is idle again (its last request answered).
    bool WaitUntilIdle()
    {
        return WaitUntil([&] { return !window->IsBusy(); });
    }

    struct Side
    {
        std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
        std::shared_ptr<klshared::CConnectParam> connectParam =
            klshared::CreateConnectParam(nullptr, false);
        std::shared_ptr<kldatatransceiver::DataTransceiverManager> manager =
            std::make_shared<kldatatransceiver::DataTransceiverManager>();
    };

    // What a carrier between the two sessions is handed: the command as the
    // sending side's pseudo socket gave it, and whether it goes to the client.
    using Carrier = std::function<void(const klhelper::BCommand& command, bool toClient)>;
    void SetCarrier(Carrier carrier)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_carrier = std::move(carrier);
    }
    // A command that crossed the carrier reaches its session.
    void Arrived(const klhelper::BCommand& command, bool toClient,
                 std::optional<klhelper::ParticipantIdentifier> sender = std::nullopt)
    {
        auto delivered = std::make_shared<klhelper::BCommand>(command);
        delivered->SetParticipantIdentifier(
            sender.value_or(toClient ? serverIdentity : clientIdentity));
        std::shared_ptr<kldatatransceiver::DataTransceiverManager> manager;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            manager = toClient ? client.manager : server.manager;
        }
        if (manager)
        {
            manager->ForwardLegacyFileTransferCommand(delivered, toClient ? 1 : 2);
        }
    }
    // Commands the client or the server sent so far, by type.
    std::vector<int> SentTypes(bool byClient) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return byClient ? m_clientTypes : m_serverTypes;
    }
    // Drops what goes to the client while `drop` says so (a partner that
    // stops answering).
    void DropToClient(std::function<bool(const klhelper::BCommand&)> drop)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dropToClient = std::move(drop);
    }

    // ISettingsIpcEndpoint.
    std::uint32_t GetOwnProcessType() const override { return 2; }
    std::uint32_t GetConnectedPeerTypes() const override { return 5; }
    void SendCommand(const klhelper::BCommand& command, std::uint32_t) override
    {
        Queue(command, nullptr);
    }
    std::uint32_t SendCommandWithResponse(const klhelper::BCommand& command, std::uint32_t,
                                          ResponseCallback callback, std::uint32_t) override
    {
        Queue(command, std::move(callback));
        return 1;
    }

    std::shared_ptr<RecordingServerLog> serverLog = std::make_shared<RecordingServerLog>();
    std::shared_ptr<RecordingClientWindow> window = std::make_shared<RecordingClientWindow>();

private:
    struct Pending
    {
        klhelper::BCommand command;
        ResponseCallback callback;
    };

    void Queue(const klhelper::BCommand& command, ResponseCallback callback)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(Pending{command, std::move(callback)});
        }
        m_wake.notify_all();
    }

    void Deliver()
    {
        for (;;)
        {
            Pending next;
            Carrier carrier;
            std::function<bool(const klhelper::BCommand&)> drop;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                {
                    return;
                }
                next = std::move(m_queue.front());
                m_queue.pop_front();
                carrier = m_carrier;
                drop = m_dropToClient;
            }
            const auto commandClass = next.command.GetParamUChar(254).second;
            if (next.callback)
            {
                // The file stream's registration (meeting command 1).
                namespace meetingcommand = klnetwork::meetingcommand;
                klhelper::BCommand answer(meetingcommand::kRegisterStream, meetingcommand::kClass,
                                          nullptr);
                answer.AddParamUInt(meetingcommand::kParamStreamId, 77);
                answer.AddParamUInt(meetingcommand::kParamResult, 0);
                next.callback(answer, ResponseAnswered);
                continue;
            }
            if (commandClass != 4 || next.command.GetCommandType() < 200)
            {
                continue;
            }
            const bool toClient = next.command.GetParamUInt(252).second == kServerSocket;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                (toClient ? m_serverTypes : m_clientTypes).push_back(next.command.GetCommandType());
            }
            if (toClient && drop && drop(next.command))
            {
                continue;
            }
            if (carrier)
            {
                carrier(next.command, toClient);
            }
            else
            {
                Arrived(next.command, toClient);
            }
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Pending> m_queue;
    bool m_stopping = false;
    Carrier m_carrier;
    std::function<bool(const klhelper::BCommand&)> m_dropToClient;
    std::vector<int> m_clientTypes;
    std::vector<int> m_serverTypes;
    std::thread m_worker;

public:
    Side server;
    Side client;
    std::shared_ptr<kldatatransceiver::IClassicalFileTransferOperationHandlerClient> operations;
};

// Makes a pair and installs it as the process-wide endpoint for its life.
class InstalledClassicPair
{
public:
    explicit InstalledClassicPair(
        int access = 0, bool streams = true,
        std::shared_ptr<kldatatransceiver::DataTransceiverManager> clientManager = nullptr)
        : m_pair(std::make_shared<ClassicSessionPair>(access, streams, std::move(clientManager)))
    {
        klshared::SetSettingsIpcEndpoint(m_pair);
    }
    ~InstalledClassicPair()
    {
        m_pair->Close();
        klshared::SetSettingsIpcEndpoint(nullptr);
    }
    InstalledClassicPair(const InstalledClassicPair&) = delete;
    InstalledClassicPair& operator=(const InstalledClassicPair&) = delete;
    ClassicSessionPair* operator->() const { return m_pair.get(); }
    ClassicSessionPair& operator*() const { return *m_pair; }

private:
    std::shared_ptr<ClassicSessionPair> m_pair;
};

}  // namespace kltest
