#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "datatransfer/transceiver/LegacyFileInfoGroup.h"

namespace klhelper
{
class CThread;
}

namespace kldatatransceiver
{

class CAsyncTreeList;

// One listing job: expands the folders of a group into everything below them.
class ITreeListThread
{
public:
    virtual ~ITreeListThread() = default;
    // False when the group holds no folder (the owner has been told already).
    virtual bool SetInput(const LegacyFileInfoGroup& group) = 0;
    virtual void Start() = 0;
    virtual void Cancel() = 0;
};

// A job on a thread of its own. Its destructor asks the thread to stop
// between entries and joins it.
class CAsyncTreeListThreadMac : public ITreeListThread
{
public:
    CAsyncTreeListThreadMac(std::uint32_t jobId, CAsyncTreeList& owner);
    ~CAsyncTreeListThreadMac() override;
    CAsyncTreeListThreadMac(const CAsyncTreeListThreadMac&) = delete;
    CAsyncTreeListThreadMac& operator=(const CAsyncTreeListThreadMac&) = delete;

    bool SetInput(const LegacyFileInfoGroup& group) override;
    // Asks the owner whether the job may run, and starts its thread if so.
    void Start() override;
    // Nothing to cancel here: the destructor ends the thread.
    void Cancel() override {}

private:
    void Run();
    bool IsStopRequested() const;
    // Appends every file and folder below `folder`, depth first.
    void ListFolder(const std::string& folder);

    LegacyFileInfoGroup m_Input;
    LegacyFileInfoGroup m_Output;
    std::unique_ptr<klhelper::CThread> m_Thread;
    CAsyncTreeList& m_Owner;
    std::uint32_t m_JobId;
};

// The listing jobs of one user, kept until the list is destroyed. Events
// come on the calling thread (states 2 and 3) or on the job's thread
// (state 1).
class CAsyncTreeList
{
public:
    enum EventState : std::uint32_t
    {
        kExpansionComplete = 1,  // the group is the expanded one
        kNothingToExpand = 2,    // the group is the input: it holds no folder
        kMayStart = 3            // no group; the answer decides
    };
    using EventCallback = std::function<bool(void* user, std::uint32_t state, std::uint32_t jobId,
                                             const LegacyFileInfoGroup* group)>;

    CAsyncTreeList(EventCallback callback, void* user);
    ~CAsyncTreeList();
    CAsyncTreeList(const CAsyncTreeList&) = delete;
    CAsyncTreeList& operator=(const CAsyncTreeList&) = delete;

    // False when the group holds no folder: the event with state 2 has been
    // raised and no job is kept.
    bool StartJob(std::uint32_t jobId, const LegacyFileInfoGroup& group);
    std::size_t GetJobCount() const { return m_jobCount; }

private:
    friend class CAsyncTreeListThreadMac;
    bool RaiseEvent(std::uint32_t state, std::uint32_t jobId, const LegacyFileInfoGroup* group);

    EventCallback m_callback;
    void* m_user;
    // Newest first.
    std::list<std::unique_ptr<ITreeListThread>> m_jobs;
    std::size_t m_jobCount = 0;
};

}  // namespace kldatatransceiver
