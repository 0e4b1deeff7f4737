#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "datatransfer/filetransfer/LegacyFileLoad.h"
#include "datatransfer/transceiver/LegacyFileInfo.h"

namespace kldatatransceiver
{
class LegacyFileInfoGroup;
}

namespace klremotesupport
{

// Where one offered file stands.
enum class AutoDownloadState : std::uint32_t
{
    None = 0,
    Scheduled = 1,
    Running = 2,
    Success = 3,
    Skipped = 4,
    Aborted = 5,
    Offered = 6,
    Conflicted = 7
};

// One offered file: its description, its byte progress and its state.
// Copied by value; changed only through the registry.
struct SAutoDownloadFileInfo
{
    SAutoDownloadFileInfo() = default;
    explicit SAutoDownloadFileInfo(const LegacyFileInfo& info);

    void SetDownloadScheduled();
    void SetDownloadRunning(const kldatatransceiver::LegacyFileLoad& load);
    void SetDownloadSuccess(const std::wstring& path);
    void SetDownloadSkipped();
    void SetDownloadAborted();
    void SetDownloadConflicted(const std::wstring& path);
    void AddDownloadedBytes(std::uint32_t count) { load.Add(count); }

    bool IsValid() const { return info.GetId() != 0; }
    bool Is(AutoDownloadState wanted) const { return state == wanted; }
    // Succeeded, skipped or aborted.
    bool IsFinished() const;

    LegacyFileInfo info;
    kldatatransceiver::LegacyFileLoad load;
    AutoDownloadState state = AutoDownloadState::None;
    std::uint32_t localFile = 0;

private:
    void Logged(const wchar_t* setter) const;
};

// The sums over every entry, for the status shown and the statistics sent.
struct CAutoDownloadAggregateInfo : kldatatransceiver::LegacyFileLoad
{
    std::uint32_t entries = 0;
    std::uint32_t aborted = 0;
    std::uint32_t conflicted = 0;
    std::uint32_t running = 0;
    std::uint32_t scheduled = 0;
    std::uint32_t skipped = 0;
    std::uint32_t succeeded = 0;
    std::uint32_t other = 0;
    std::uint32_t offered = 0;
    std::wstring currentName;

    // Scheduled, running, succeeded and aborted entries.
    std::uint32_t FilesInTransfer() const
    {
        return entries - skipped - conflicted - other - offered;
    }
};

// The registry of the files a partner offered to the send-file module: the
// allowed state changes of each, the lists of IDs by state and the
// aggregate. It moves no data.
//
// Threads: any; one recursive mutex serialises every operation (a batch
// holds it while its per-ID steps take it again). Results are copies.
class CAutoDownloadManager
{
public:
    using Predicate = std::function<bool(const SAutoDownloadFileInfo&)>;
    using IDs = std::vector<std::uint32_t>;

    virtual ~CAutoDownloadManager() = default;

    // One Offered entry per listed file not yet known; the IDs added.
    IDs AddRemoteFiles(kldatatransceiver::LegacyFileInfoGroup& files);
    void ScheduleTransfer(std::uint32_t id);
    void SkipTransfer(std::uint32_t id);
    void MarkConflicted(std::uint32_t id, const std::wstring& path);
    void ResolveConflict(std::uint32_t id);
    void StartTransfer(std::uint32_t id, const kldatatransceiver::LegacyFileLoad& load);
    void UpdateTransferProgress(std::uint32_t id, std::uint32_t bytes);
    void FinishTransfer(std::uint32_t id, const std::wstring& path);
    void AbortTransfer(std::uint32_t id);
    void ScheduleFiles(const IDs& ids);
    void SkipFiles(const IDs& ids);
    void AbortAll();

    // True when there are entries and every one is finished.
    bool AreAllFinished() const;
    // A copy; the empty entry (ID 0, state None) for an unknown ID.
    SAutoDownloadFileInfo GetFileInfo(std::uint32_t id) const;
    // Ascending; all when no predicate; at most `maximum` unless 0.
    IDs GetFileIds(const Predicate& predicate, std::size_t maximum = 0) const;
    IDs GetIds(AutoDownloadState state, std::size_t maximum = 0) const;
    CAutoDownloadAggregateInfo GetAggregateInfo() const;

private:
    using Action = std::function<void(SAutoDownloadFileInfo&)>;

    void ProcessFileId(const wchar_t* name, std::uint32_t id, const Predicate& guard,
                       const Action& action);
    void ModifyFiles(const IDs& ids, void (CAutoDownloadManager::*operation)(std::uint32_t));

    mutable std::recursive_mutex m_mutex;
    std::map<std::uint32_t, SAutoDownloadFileInfo> m_files;
    std::uint32_t m_currentDownload = 0;
};

}  // namespace klremotesupport
