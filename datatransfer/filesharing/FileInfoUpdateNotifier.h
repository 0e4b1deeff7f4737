#pragma once

#include <cstdint>
#include <memory>

#include "datatransfer/filesharing/FSFileInfo.h"

namespace kldatatransceiver
{
namespace FileSharing
{

class IFileShareController;
class IFileInfoUpdateObserver;

// The three change signals of a file-share controller and their observers:
// an update of the whole list, an event about one file (answered by the
// first observer that takes it) and a file added to the view.
//
// The signals have their own mutex; slots run on the thread that raises
// them. Observers stay connected, held strongly, until RemoveObserver or
// the notifier's destruction, which disconnects them first.
class FileInfoUpdateNotifier
{
public:
    FileInfoUpdateNotifier();
    virtual ~FileInfoUpdateNotifier();
    FileInfoUpdateNotifier(const FileInfoUpdateNotifier&) = delete;
    FileInfoUpdateNotifier& operator=(const FileInfoUpdateNotifier&) = delete;

    // Connects the observer once (an earlier connection is removed first),
    // then sends it update event 1 through the main thread (inline when
    // called there) and calls OnObserverAdded.
    void AddObserver(const std::shared_ptr<IFileInfoUpdateObserver>& observer);
    void RemoveObserver(const std::shared_ptr<IFileInfoUpdateObserver>& observer);

    void NotifyUpdate(const std::weak_ptr<IFileShareController>& controller, FSUpdateEvent event);
    // True when an observer took the event; the later ones are not called.
    bool NotifyFileInfoEvent(FSFileInfoEvent event, std::uint32_t fileId);
    void NotifyFileAdded(const std::weak_ptr<IFileShareController>& controller,
                         std::uint32_t fileId);

protected:
    virtual void OnObserverAdded(const std::shared_ptr<IFileInfoUpdateObserver>& observer);

private:
    struct Signals;
    const std::unique_ptr<Signals> m_signals;
};

}  // namespace FileSharing
}  // namespace kldatatransceiver
