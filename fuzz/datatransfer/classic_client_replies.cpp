// The partner's answers as the connecting side of a classic file transfer
// reads them: listings (201), file and folder announcements (205, 208), size
// counts (207), packages (206) and error replies (253), after an opened
// session and, when the first byte is odd, a requested download into a
// folder of its own. Whatever the answers say, nothing is written outside
// that folder. The questions are answered in turn with every decision.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/wire/BCommand.h"
#include "datatransfer/filetransfer/CFileTransferThreadClient.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "datatransfer/transceiver/options/DataTransceiverParticipantOptions.h"
#include "fuzz/FuzzSupport.h"
#include "session/connect/CConnectParam.h"

namespace
{
namespace fs = std::filesystem;
using kldatatransceiver::IClassicalFileTransferStatusHandlerClient;

// Stands in for the user interface the client reports to. Callbacks with nothing to check have
// empty bodies. The directory callback checks that the listing it receives is consistent, and the
// three Ask callbacks draw their answer from one shared sequence, so the client never waits for a
// person.
class AnsweringWindow : public IClassicalFileTransferStatusHandlerClient
{
public:
    void AddLogEntry(const std::wstring&, kldatatransceiver::MessageType,
                     kldatatransceiver::enumFTServerActionType) override
    {
    }
    void SetRemoteBusy(bool) override {}
    void OnSessionEnded(StopReason) override {}
    void OnDownloadStarted() override {}
    void OnUploadStarted() override {}
    void OnTransferEnded(int) override {}
    void OnProgress(std::uint32_t, const std::string&, std::uint64_t, std::uint64_t,
                    const std::string&, std::uint64_t) override
    {
    }
    void OnDirectoryContent(const FindRecords& records, int count, const std::string&,
                            const DriveTypes& drives) override
    {
        // A null listing passes with whatever count comes with it. A listing that is present must
        // hold exactly count records.
        klfuzz::Require(!records || static_cast<int>(records->size()) == count);
        // Drive types run parallel to the records: three records need three drive types, and drive
        // types without records fail.
        klfuzz::Require(!drives || (records && drives->size() == records->size()));
        if (records)
        {
            // The name is dropped. The call is there to run the name reader over each record built
            // from the partner's bytes.
            for (const auto& record : *records)
            {
                (void)klhelper::CFileManager::GetFindDataFileName(record);
            }
        }
    }
    void OnTotals(std::uint32_t, std::uint64_t) override {}
    void OnNewFolderResult(const std::wstring&, int) override {}
    void OnRenameDone() override {}
    void OnDeleteStarted() override {}
    void OnDeleteFinished() override {}
    void OnDeleteItemResult(const std::string&, int) override {}
    std::uint32_t AskFileExists(const std::string&, std::uint64_t, std::uint64_t,
                                const std::wstring&, const std::wstring&, const std::string&,
                                const std::string&) override
    {
        return Next();
    }
    std::uint32_t AskFileError(int, const std::string&, const std::string&, int, bool) override
    {
        return Next();
    }
    std::uint32_t AskRemoteError(const std::string&, const std::string&, int, int) override
    {
        return Next();
    }
    void OnRootEmpty() override {}

private:
    // Walks through the decisions in a fixed cycle: the first question gets 1, the second 3, the
    // sixth 0 and the seventh 1 again. The modulo keeps the index inside the table, whatever the
    // counter holds.
    std::uint32_t Next()
    {
        static const std::uint32_t decisions[] = {1, 3, 5, 6, 7, 0};
        return decisions[m_asked++ % 6];
    }
    // Starts at 0 with every window, and each input gets a new window, so replaying an input gives
    // the same answers.
    unsigned m_asked = 0;
};

// The fuzzer's own folder, with the download's target inside it; removed
// at the end of the run.
struct FuzzFolder
{
    FuzzFolder()
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "kl-classic-client-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        path = made ? fs::path(made) : fs::temp_directory_path() / "kl-classic-client";
        // Creates the parent as well, which the fallback path needs because mkdtemp has made
        // nothing there.
        fs::create_directories(path / "target");
    }
    ~FuzzFolder()
    {
        // With an error code, a failed removal is not thrown out of the destructor.
        std::error_code error;
        fs::remove_all(path, error);
    }
    fs::path path;
};

// The folder is made on the first call and shared by all inputs of the process, so each run has to
// leave the target empty for the next.
const fs::path& Root()
{
    static const FuzzFolder folder;
    return folder.path;
}

// Builds a scripted reply that already carries the protocol value in parameter 1. The caller adds
// whatever else its type needs.
klhelper::BCommand Classic(std::uint8_t type)
{
    klhelper::BCommand command(type, 4, nullptr);
    command.AddParamUInt(1, kldatatransceiver::classic::kProtocolValue);
    return command;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    // The first byte holds the options. Without it data[0] could not be read, and size - 1 would
    // wrap to a huge length.
    if (size == 0)
    {
        return 0;
    }
    const fs::path target = Root() / "target";
    const klhelper::ParticipantIdentifier partner{0x0A000001, 3};
    auto connectParam = klshared::CreateConnectParam(nullptr, false);
    connectParam->dataOverStreams = false;
    // Bit 1 picks this value and bit 0 the download, independently: a first byte of 3 gives 5 with
    // a download, 2 gives 5 without one.
    connectParam->outgoing.partnerInfoValue15 = (data[0] & 2) != 0 ? 5 : 0;
    auto manager = std::make_shared<kldatatransceiver::DataTransceiverManager>();
    manager->SetSessionOptions(1, nullptr, connectParam, false);
    const auto options =
        manager->GetOrCreateParticipantOptions(partner)->GetClassicalFileTransferOptions();
    const auto window = std::make_shared<AnsweringWindow>();
    options->SetParticipantIdentifier(partner);
    options->SetClassicalStatusHandler(window);
    {
        // The block ends the client's life before the folder is inspected, so anything written
        // while it is destroyed is checked too.
        kldatatransceiver::CFileTransferThreadClient client(options);
        client.ProcessCommand(Classic(200));
        if ((data[0] & 1) != 0)
        {
            // The scripted 201, the download call and the 204 come before the input's commands, so
            // those meet a client with a download requested. With bit 0 clear they meet one that
            // has only had the 200.
            auto roots = Classic(201);
            roots.AddParam(2, std::wstring());
            client.ProcessCommand(roots);
            client.Download("/source/", target.string() + "/", {"a"});
            client.ProcessCommand(Classic(204));
        }
        klfuzz::ForEachCommandRecord(data + 1, size - 1, 64,
                                     [&](klhelper::BCommand& command)
                                     {
                                         // Gives the command the same sender as the options, so
                                         // the input does not have to hit on the partner's
                                         // identifier.
                                         command.SetParticipantIdentifier(partner);
                                         client.ProcessCommand(command);
                                     });
    }
    // Everything the run wrote lies in the target.
    std::error_code error;
    // The walk starts at the target's parent, so a file that landed beside the target is found.
    for (const auto& entry : fs::recursive_directory_iterator(Root(), error))
    {
        const std::string path = entry.path().string();
        // The added slash matters: "target/a" passes, while a sibling such as "target2" would pass
        // a bare prefix test.
        klfuzz::Require(path == target.string() || path.rfind(target.string() + "/", 0) == 0);
    }
    for (const auto& entry : fs::directory_iterator(target, error))
    {
        fs::remove_all(entry.path(), error);
    }
    return 0;
}
