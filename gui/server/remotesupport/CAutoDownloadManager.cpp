#include "gui/server/remotesupport/CAutoDownloadManager.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "datatransfer/transceiver/LegacyFileInfoGroup.h"

namespace klremotesupport
{
namespace
{

bool AddsBytes(AutoDownloadState state)
{
    return state == AutoDownloadState::Scheduled || state == AutoDownloadState::Running ||
           state == AutoDownloadState::Success || state == AutoDownloadState::Aborted;
}

CAutoDownloadManager::Predicate InState(AutoDownloadState state)
{
    return [state](const SAutoDownloadFileInfo& entry) { return entry.state == state; };
}

const CAutoDownloadManager::Predicate kUnfinished = [](const SAutoDownloadFileInfo& entry)
{ return !entry.IsFinished(); };

}  // namespace

SAutoDownloadFileInfo::SAutoDownloadFileInfo(const LegacyFileInfo& offered)
    : info(offered), load(offered.GetSize()), state(AutoDownloadState::Offered)
{
}

bool SAutoDownloadFileInfo::IsFinished() const
{
    return state == AutoDownloadState::Success || state == AutoDownloadState::Skipped ||
           state == AutoDownloadState::Aborted;
}

void SAutoDownloadFileInfo::Logged(const wchar_t* setter) const
{
    klhelper::Log(klhelper::LogFormat(L"SAutoDownloadFileInfo::%1%: id: %2% / name: %3%") % setter %
                      info.GetId() % info.GetName(),
                  klhelper::LogLevelVerbose);
}

void SAutoDownloadFileInfo::SetDownloadScheduled()
{
    state = AutoDownloadState::Scheduled;
    Logged(L"SetDownloadScheduled");
}

void SAutoDownloadFileInfo::SetDownloadRunning(const kldatatransceiver::LegacyFileLoad& running)
{
    state = AutoDownloadState::Running;
    load = running;
    Logged(L"SetDownloadRunning");
}

void SAutoDownloadFileInfo::SetDownloadSuccess(const std::wstring& path)
{
    state = AutoDownloadState::Success;
    load.Complete();
    if (!path.empty())
    {
        info.SetPath(path);
    }
    Logged(L"SetDownloadSuccess");
}

void SAutoDownloadFileInfo::SetDownloadSkipped()
{
    state = AutoDownloadState::Skipped;
    load.Reset();
    Logged(L"SetDownloadSkipped");
}

void SAutoDownloadFileInfo::SetDownloadAborted()
{
    state = AutoDownloadState::Aborted;
    Logged(L"SetDownloadAborted");
}

void SAutoDownloadFileInfo::SetDownloadConflicted(const std::wstring& path)
{
    state = AutoDownloadState::Conflicted;
    if (!path.empty())
    {
        info.SetPath(path);
    }
    Logged(L"SetDownloadConflicted");
}

void CAutoDownloadManager::ProcessFileId(const wchar_t* name, std::uint32_t id,
                                         const Predicate& guard, const Action& action)
{
    const bool logged = name && *name;
    if (logged)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CAutoDownloadManager::%1%: processing file ID %2%") % name % id,
            klhelper::LogLevelInfo);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto found = m_files.find(id);
        if (found != m_files.end() && (!guard || guard(found->second)) && action)
        {
            action(found->second);
            return;
        }
    }
    if (logged)
    {
        klhelper::Log(klhelper::LogFormat(L"CAutoDownloadManager::%1%: could not process file ID "
                                          L"%2% - entry does not exist or invalid state "
                                          L"transition!") %
                          name % id,
                      klhelper::LogLevelWarning);
    }
}

CAutoDownloadManager::IDs CAutoDownloadManager::AddRemoteFiles(
    kldatatransceiver::LegacyFileInfoGroup& files)
{
    IDs added;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    files.ResetCursor();
    for (auto next = files.Next(); next.first; next = files.Next())
    {
        const auto& info = *next.first;
        if (info.GetId() == 0)
        {
            klhelper::Log(klhelper::LogFormat(L"CAutoDownloadManager::AddRemoteFiles: file info is "
                                              L"invalid for fileID %1%, cannot add to remote "
                                              L"files!") %
                              info.GetId(),
                          klhelper::LogLevelError);
            continue;
        }
        if (m_files.emplace(info.GetId(), SAutoDownloadFileInfo(info)).second)
        {
            added.push_back(info.GetId());
        }
    }
    return added;
}

void CAutoDownloadManager::ScheduleTransfer(std::uint32_t id)
{
    ProcessFileId(L"ScheduleTransfer", id, InState(AutoDownloadState::Offered),
                  [](SAutoDownloadFileInfo& entry) { entry.SetDownloadScheduled(); });
}

void CAutoDownloadManager::SkipTransfer(std::uint32_t id)
{
    ProcessFileId(L"SkipTransfer", id, kUnfinished,
                  [](SAutoDownloadFileInfo& entry) { entry.SetDownloadSkipped(); });
}

void CAutoDownloadManager::MarkConflicted(std::uint32_t id, const std::wstring& path)
{
    ProcessFileId(L"MarkConflicted", id, InState(AutoDownloadState::Offered),
                  [&path](SAutoDownloadFileInfo& entry) { entry.SetDownloadConflicted(path); });
}

void CAutoDownloadManager::ResolveConflict(std::uint32_t id)
{
    ProcessFileId(L"ResolveConflict", id, InState(AutoDownloadState::Conflicted),
                  [](SAutoDownloadFileInfo& entry) { entry.SetDownloadScheduled(); });
}

void CAutoDownloadManager::StartTransfer(std::uint32_t id,
                                         const kldatatransceiver::LegacyFileLoad& load)
{
    ProcessFileId(L"StartTransfer", id, InState(AutoDownloadState::Scheduled),
                  [this, id, &load](SAutoDownloadFileInfo& entry)
                  {
                      entry.SetDownloadRunning(load);
                      m_currentDownload = id;
                  });
}

void CAutoDownloadManager::UpdateTransferProgress(std::uint32_t id, std::uint32_t bytes)
{
    ProcessFileId(L"", id, InState(AutoDownloadState::Running),
                  [bytes](SAutoDownloadFileInfo& entry) { entry.AddDownloadedBytes(bytes); });
}

void CAutoDownloadManager::FinishTransfer(std::uint32_t id, const std::wstring& path)
{
    ProcessFileId(L"FinishTransfer", id, kUnfinished,
                  [&path](SAutoDownloadFileInfo& entry) { entry.SetDownloadSuccess(path); });
}

void CAutoDownloadManager::AbortTransfer(std::uint32_t id)
{
    ProcessFileId(L"AbortTransfer", id, kUnfinished,
                  [](SAutoDownloadFileInfo& entry) { entry.SetDownloadAborted(); });
}

void CAutoDownloadManager::ModifyFiles(const IDs& ids,
                                       void (CAutoDownloadManager::*operation)(std::uint32_t))
{
    klhelper::Log(
        klhelper::LogFormat(L"CAutoDownloadManager::ModifyFiles: processing %1% file(s).") %
            ids.size(),
        klhelper::LogLevelInfo);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto id : ids)
    {
        (this->*operation)(id);
    }
}

void CAutoDownloadManager::ScheduleFiles(const IDs& ids)
{
    ModifyFiles(ids, &CAutoDownloadManager::ScheduleTransfer);
}

void CAutoDownloadManager::SkipFiles(const IDs& ids)
{
    ModifyFiles(ids, &CAutoDownloadManager::SkipTransfer);
}

void CAutoDownloadManager::AbortAll()
{
    klhelper::Log(L"CAutoDownloadManager::AbortAll: aborting download of unfinished files.",
                  klhelper::LogLevelInfo);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& [id, entry] : m_files)
    {
        if (!entry.IsFinished())
        {
            entry.SetDownloadAborted();
        }
    }
}

bool CAutoDownloadManager::AreAllFinished() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_files.empty())
    {
        klhelper::Log(
            L"CAutoDownloadManager::AreAllFinished: there no auto-download handled files!",
            klhelper::LogLevelError);
        return false;
    }
    for (const auto& [id, entry] : m_files)
    {
        if (!entry.IsFinished())
        {
            return false;
        }
    }
    return true;
}

SAutoDownloadFileInfo CAutoDownloadManager::GetFileInfo(std::uint32_t id) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_files.find(id);
    if (found == m_files.end())
    {
        klhelper::Log(
            klhelper::LogFormat(L"CAutoDownloadManager::GetFileInfo: file info is invalid "
                                L"for fileID %1%") %
                id,
            klhelper::LogLevelError);
        return SAutoDownloadFileInfo();
    }
    return found->second;
}

CAutoDownloadManager::IDs CAutoDownloadManager::GetFileIds(const Predicate& predicate,
                                                           std::size_t maximum) const
{
    IDs ids;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& [id, entry] : m_files)
    {
        if (maximum != 0 && ids.size() == maximum)
        {
            break;
        }
        if (!predicate || predicate(entry))
        {
            ids.push_back(id);
        }
    }
    return ids;
}

CAutoDownloadManager::IDs CAutoDownloadManager::GetIds(AutoDownloadState state,
                                                       std::size_t maximum) const
{
    return GetFileIds(InState(state), maximum);
}

CAutoDownloadAggregateInfo CAutoDownloadManager::GetAggregateInfo() const
{
    CAutoDownloadAggregateInfo aggregate;
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    aggregate.entries = static_cast<std::uint32_t>(m_files.size());
    const auto count = [&aggregate](std::uint32_t& counter)
    {
        if (counter < aggregate.entries)
        {
            ++counter;
        }
    };
    for (const auto& [id, entry] : m_files)
    {
        if (AddsBytes(entry.state))
        {
            total += entry.load.GetTotal();
            done = std::min(done + entry.load.GetDone(), total);
        }
        switch (entry.state)
        {
            case AutoDownloadState::Aborted:
                count(aggregate.aborted);
                break;
            case AutoDownloadState::Conflicted:
                count(aggregate.conflicted);
                break;
            case AutoDownloadState::Running:
                count(aggregate.running);
                break;
            case AutoDownloadState::Scheduled:
                count(aggregate.scheduled);
                break;
            case AutoDownloadState::Skipped:
                count(aggregate.skipped);
                break;
            case AutoDownloadState::Success:
                count(aggregate.succeeded);
                break;
            case AutoDownloadState::Offered:
                count(aggregate.offered);
                break;
            default:
                ++aggregate.other;
                break;
        }
        if (entry.IsValid() && id == m_currentDownload)
        {
            aggregate.currentName = entry.info.GetName();
        }
    }
    static_cast<kldatatransceiver::LegacyFileLoad&>(aggregate) =
        kldatatransceiver::LegacyFileLoad(total);
    // The load only adds 32-bit steps.
    while (done != 0)
    {
        const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(done, 0xFFFFFFFFu));
        aggregate.Add(step);
        done -= step;
    }
    return aggregate;
}

}  // namespace klremotesupport
