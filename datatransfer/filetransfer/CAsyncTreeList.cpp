/*
 * Expands a group of files and folders into a flat list, each job on its own thread. StartJob
 * hands the group to a job, which asks the callback for leave, walks the folders and delivers the
 * result through the same callback. The first events come on the caller's thread, the completion
 * on the job's. Jobs refer back to the list, so it must outlive them; its destructor ends them
 * first.
 */
#include "datatransfer/filetransfer/CAsyncTreeList.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"

namespace kldatatransceiver
{
namespace fs = std::filesystem;

CAsyncTreeListThreadMac::CAsyncTreeListThreadMac(std::uint32_t jobId, CAsyncTreeList& owner)
    : m_Owner(owner), m_JobId(jobId)
{
}

CAsyncTreeListThreadMac::~CAsyncTreeListThreadMac()
{
    if (m_Thread)
    {
        // The worker uses this object's members, so it must have ended before they go. Run notices
        // the stop only between entries, so Join waits for the file operation under way.
        m_Thread->Stop();
        m_Thread->Join();
    }
}

bool CAsyncTreeListThreadMac::SetInput(const LegacyFileInfoGroup& group)
{
    if (!group.ContainsDirectory())
    {
        // Raised while StartJob is still running, with the caller's own group; StartJob then drops
        // the job.
        m_Owner.RaiseEvent(CAsyncTreeList::kNothingToExpand, m_JobId, &group);
        return false;
    }
    m_Input = group;
    return true;
}

void CAsyncTreeListThreadMac::Start()
{
    // False from the callback, or no callback at all, means that no thread is made.
    if (m_Owner.RaiseEvent(CAsyncTreeList::kMayStart, m_JobId, nullptr) && !m_Thread)
    {
        // m_Thread is set before the thread starts, because the worker reads it in
        // IsStopRequested.
        m_Thread = std::make_unique<klhelper::CThread>([this] { Run(); });
        m_Thread->Start();
    }
}

bool CAsyncTreeListThreadMac::IsStopRequested() const
{
    return m_Thread && m_Thread->IsStopRequested();
}

void CAsyncTreeListThreadMac::Run()
{
    klhelper::Log(L"AsyncTreeList: Created Thread", klhelper::LogLevelInfo);
    m_Output = LegacyFileInfoGroup();
    m_Output.SetOwnerName(m_Input.GetOwnerName());
    for (std::size_t index = 0; index < m_Input.Size() && !IsStopRequested(); ++index)
    {
        const LegacyFileInfo entry = m_Input.GetAt(index);
        // The folder itself goes in ahead of its contents: one file and one folder holding two
        // files give four entries.
        m_Output.Add(entry);
        if (entry.IsDirectory())
        {
            ListFolder(klhelper::WStringToUtf8(entry.GetFullPath()));
        }
    }
    // Also raised after a stop, when the group holds just what was gathered so far. The group
    // belongs to the job and goes with it.
    m_Owner.RaiseEvent(CAsyncTreeList::kExpansionComplete, m_JobId, &m_Output);
}

void CAsyncTreeListThreadMac::ListFolder(const std::string& folder)
{
    std::error_code error;
    // By default this iterator does not follow links to folders, so a cycle of links cannot keep
    // it going.
    fs::recursive_directory_iterator entry(folder, error);
    const fs::recursive_directory_iterator end;
    // An error ends the walk of this folder only: entries already added stay, and Run goes on with
    // the next input.
    while (!error && entry != end && !IsStopRequested())
    {
        m_Output.Add(LegacyFileInfo(entry->path().string(), 0));
        entry.increment(error);
    }
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"%1% (%2%)") % L"ListDir" % error.value(),
                      klhelper::LogLevelError);
    }
}

CAsyncTreeList::CAsyncTreeList(EventCallback callback, void* user)
    : m_callback(std::move(callback)), m_user(user)
{
}

CAsyncTreeList::~CAsyncTreeList()
{
    if (!m_jobs.empty())
    {
        klhelper::Log(
            klhelper::LogFormat(L"AsyncTreeList: deleting %1% left over instances") % m_jobs.size(),
            klhelper::LogLevelInfo);
    }
    // Every job gets its Cancel before the first one is destroyed, since each destructor waits for
    // its thread.
    for (const auto& job : m_jobs)
    {
        job->Cancel();
    }
    // Done in the body, while m_callback still exists: a worker being joined may yet raise its
    // last event.
    m_jobs.clear();
    m_jobCount = 0;
}

bool CAsyncTreeList::StartJob(std::uint32_t jobId, const LegacyFileInfoGroup& group)
{
    auto job = std::make_unique<CAsyncTreeListThreadMac>(jobId, *this);
    if (!job->SetInput(group))
    {
        return false;
    }
    job->Start();
    // The thread may already be running. Moving the pointer leaves the job object where it is, so
    // the worker's `this` stays valid.
    m_jobs.push_front(std::move(job));
    ++m_jobCount;
    return true;
}

bool CAsyncTreeList::RaiseEvent(std::uint32_t state, std::uint32_t jobId,
                                const LegacyFileInfoGroup* group)
{
    return m_callback && m_callback(m_user, state, jobId, group);
}

}  // namespace kldatatransceiver
