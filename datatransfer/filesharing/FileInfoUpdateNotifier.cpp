/*
 * Passes a controller's changes on to its observers through three Boost signals. AddObserver
 * connects one slot per signal and stores the three connections under the observer's address,
 * which is how RemoveObserver finds them again. The Notify methods raise the signals directly on
 * the calling thread and touch neither the mutex nor the map. A new observer gets its first update
 * event by a direct call, past the signals, so the others see nothing of it.
 */
#include "datatransfer/filesharing/FileInfoUpdateNotifier.h"

#include <map>
#include <mutex>

#include <boost/signals2/signal.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/threads/FirstTrueCombiner.h"
#include "datatransfer/filesharing/IFileInfoUpdateObserver.h"

namespace kldatatransceiver
{
namespace FileSharing
{

struct FileInfoUpdateNotifier::Signals
{
    struct Connections
    {
        boost::signals2::connection added;
        boost::signals2::connection fileInfo;
        boost::signals2::connection update;
    };

    boost::signals2::signal<void(const std::weak_ptr<IFileShareController>&, FSUpdateEvent)> update;
    // Boost calls a slot when the combiner dereferences its iterator, so a combiner that stops at
    // the first true leaves the later observers uncalled.
    boost::signals2::signal<bool(FSFileInfoEvent, std::uint32_t), klhelper::FirstTrueCombiner>
        fileInfo;
    boost::signals2::signal<void(const std::weak_ptr<IFileShareController>&, std::uint32_t)>
        fileAdded;

    // Guards the map alone; the signals do their own locking.
    std::mutex mutex;
    // The key serves for identity and is not dereferenced. The slots hold the observer strongly
    // while its entry exists, so its address cannot pass to another object.
    std::map<const IFileInfoUpdateObserver*, Connections> connections;
};

FileInfoUpdateNotifier::FileInfoUpdateNotifier() : m_signals(std::make_unique<Signals>()) {}

FileInfoUpdateNotifier::~FileInfoUpdateNotifier()
{
    m_signals->fileAdded.disconnect_all_slots();
    m_signals->fileInfo.disconnect_all_slots();
    m_signals->update.disconnect_all_slots();
}

void FileInfoUpdateNotifier::AddObserver(const std::shared_ptr<IFileInfoUpdateObserver>& observer)
{
    if (!observer)
    {
        return;
    }
    // A second AddObserver would otherwise overwrite the map entry and lose the first three
    // connections: the observer would get every signal twice, and RemoveObserver could end just
    // one set.
    RemoveObserver(observer);
    Signals::Connections connections;
    connections.added = m_signals->fileAdded.connect(
        [observer](const std::weak_ptr<IFileShareController>& controller, std::uint32_t fileId)
        { observer->OnFileAdded(controller, fileId); });
    connections.fileInfo =
        m_signals->fileInfo.connect([observer](FSFileInfoEvent event, std::uint32_t fileId)
                                    { return observer->OnFSFileInfoEvent(event, fileId); });
    connections.update = m_signals->update.connect(
        [observer](const std::weak_ptr<IFileShareController>& controller, FSUpdateEvent event)
        { observer->OnFSUpdateEvent(controller, event); });
    {
        std::lock_guard<std::mutex> lock(m_signals->mutex);
        m_signals->connections[observer.get()] = connections;
    }
    // The lambda holds the observer, so it lives until a posted call has run. The controller is
    // empty here, so an observer cannot lock it for this event.
    const auto announce = [observer]
    { observer->OnFSUpdateEvent(std::weak_ptr<IFileShareController>(), FSUpdateObserverAdded); };
    if (const auto mainThread = GetMainThreadCall())
    {
        mainThread->Post(announce);
    }
    else
    {
        klhelper::Log(L"FileInfoUpdateNotifier::AddObserver: no main thread to announce the list",
                      klhelper::LogLevelWarning);
    }
    // Off the main thread this call does not wait for the posted announcement, so the two can
    // reach the observer in either order.
    OnObserverAdded(observer);
}

void FileInfoUpdateNotifier::RemoveObserver(
    const std::shared_ptr<IFileInfoUpdateObserver>& observer)
{
    Signals::Connections connections;
    {
        std::lock_guard<std::mutex> lock(m_signals->mutex);
        const auto found = m_signals->connections.find(observer.get());
        // A null observer is never in the map, as AddObserver refuses it, so it ends here like an
        // unknown one.
        if (found == m_signals->connections.end())
        {
            return;
        }
        connections = found->second;
        m_signals->connections.erase(found);
    }
    // The copies refer to the same slots as the erased entry. Disconnecting after the lock is
    // released keeps Boost's own locking out of the mutex.
    connections.added.disconnect();
    connections.fileInfo.disconnect();
    connections.update.disconnect();
}

void FileInfoUpdateNotifier::NotifyUpdate(const std::weak_ptr<IFileShareController>& controller,
                                          FSUpdateEvent event)
{
    m_signals->update(controller, event);
}

bool FileInfoUpdateNotifier::NotifyFileInfoEvent(FSFileInfoEvent event, std::uint32_t fileId)
{
    return m_signals->fileInfo(event, fileId);
}

void FileInfoUpdateNotifier::NotifyFileAdded(const std::weak_ptr<IFileShareController>& controller,
                                             std::uint32_t fileId)
{
    m_signals->fileAdded(controller, fileId);
}

void FileInfoUpdateNotifier::OnObserverAdded(
    const std::shared_ptr<IFileInfoUpdateObserver>& observer)
{
    observer->OnObserverAdded();
}

}  // namespace FileSharing
}  // namespace kldatatransceiver
