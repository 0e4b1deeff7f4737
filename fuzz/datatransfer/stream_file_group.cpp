// Type 62 and 63 commands of a partner handed to a receiving stream
// instance that has requested the stream named in the command: file lists,
// detailed infos and chunks, written by the file writer into a folder of
// its own. Whatever arrives, nothing is written outside that folder, no
// entry grows beyond what its detailed infos announced, and no name is
// listed that could not be stored as it reads.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/LegacyFileInfoGroup.h"
#include "datatransfer/transceiver/streams/DataTransceiverInstanceKLStreams.h"
#include "datatransfer/transceiver/transmission/items/ReceivedNames.h"
#include "fuzz/FuzzSupport.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace
{
using namespace kldatatransceiver;

constexpr std::uint32_t kDtId = 9;
constexpr std::uint64_t kMaxSize = 1 << 20;

// A folder of its own under the run's home, removed at exit.
struct Workspace
{
    Workspace()
    {
        const char* home = ::getenv("KL_HOME");
        std::string pattern = std::string(home ? home : "/tmp") + "/kl-fuzz-streams-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            __builtin_trap();
        }
        path = pattern;
    }
    ~Workspace()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::filesystem::path path;
};

const std::filesystem::path& WorkspacePath()
{
    static const Workspace workspace;
    return workspace.path;
}

std::uint64_t TreeSize(const std::filesystem::path& folder)
{
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    {
        if (entry.is_regular_file(error))
        {
            total += entry.file_size(error);
        }
    }
    return total;
}

void Process(const klhelper::BCommand& command)
{
    const std::filesystem::path target = WorkspacePath() / "in";
    std::error_code error;
    std::filesystem::remove_all(target, error);
    std::filesystem::create_directories(target, error);

    const auto connectParam = klshared::CreateConnectParam(nullptr, false);
    const auto participants = connectParam->GetParticipantManager();
    participants->SetMyParticipantIdentifier(klhelper::ParticipantIdentifier(1, 1));
    const auto sender = command.GetParticipantIdentifier();
    const std::uint32_t stream = ReadAtLeastU32(command, command.HasParam(5) ? 5 : 2).value_or(1);
    auto registration = std::make_shared<klhelper::BCommand>(1, 6, nullptr);
    registration->AddParamUInt(4, 0);
    registration->AddParamUInt(3, stream);
    const std::uint64_t source = static_cast<std::uint64_t>(sender.ToInt64());
    registration->AddParam(1, &source, 8);
    registration->AddParamUInt(100, 8);
    participants->Received_MeetingCommand(registration);

    auto instance = std::make_shared<DataTransceiverInstanceKLStreams>(
        kDtId, nullptr, [](const LegacyFileEventObject&) { return 4u; }, 2, 2, connectParam,
        kMaxSize);
    instance->SetWeakSelf(instance);
    instance->Activate();

    LegacyFileInfoGroup offered;
    offered.Add(LegacyFileInfo(stream, "offered.bin", "", 100, 0, {}, {}));
    klhelper::BCommand list(klhelper::KLCmdDataTransceiverInfos, 4, nullptr);
    list.AddParamUInt(1, kDtId);
    list.AddParam(3, offered.Serialize(true));
    list.AddParam(248, &source, 8);
    instance->ProcessInfos(list);
    instance->RequestFile(stream, klhelper::Utf8ToWString(target.string()), 3);

    std::uint64_t announced = 0;
    if (command.GetCommandType() == klhelper::KLCmdDataTransceiverInfos && command.HasParam(1))
    {
        if (instance->ProcessInfos(command))
        {
            const auto bytes = command.GetParam(6);
            announced = LegacyFileInfoGroup(bytes).TotalSize();
        }
        // Only names that can be stored as they read are offered.
        const LegacyFileInfoGroup listed = instance->GetRemoteFileInfos();
        for (std::size_t i = 0; i < listed.Size(); ++i)
        {
            klfuzz::Require(IsAcceptableEntryName(listed.GetAt(i).GetName()));
        }
    }
    else
    {
        instance->ProcessChunks(command);
    }
    // Only an entry of announced size may grow, and only inside the folder.
    klfuzz::Require(TreeSize(target) <= announced);
    klfuzz::Require(TreeSize(WorkspacePath()) == TreeSize(target));
    instance->CancelAllReceptions();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::ForEachCommandRecord(data, size, 4, Process);
    return 0;
}
