#pragma once

#include <cstdint>
#include <memory>

#include "datatransfer/filesharing/FSFileInfo.h"

namespace kldatatransceiver
{
namespace FileSharing
{

class IFileShareController;

// The receiver of a controller's change signals (the file-share widget of a
// session window). The calls come on the thread that raises them: the main
// thread for both controllers.
class IFileInfoUpdateObserver
{
public:
    virtual ~IFileInfoUpdateObserver() = default;

    virtual void OnFSUpdateEvent(const std::weak_ptr<IFileShareController>& controller,
                                 const FSUpdateEvent& event) = 0;
    // True when the observer took the event over (event 7: it asks the user).
    virtual bool OnFSFileInfoEvent(const FSFileInfoEvent& event, std::uint32_t fileId) = 0;
    virtual void OnFileAdded(const std::weak_ptr<IFileShareController>& controller,
                             std::uint32_t fileId) = 0;
    virtual void OnObserverAdded() = 0;
};

}  // namespace FileSharing
}  // namespace kldatatransceiver
