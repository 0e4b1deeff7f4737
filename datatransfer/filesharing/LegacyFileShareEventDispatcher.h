#pragma once

#include <cstdint>

#include "datatransfer/transceiver/LegacyFileEventObject.h"

namespace kldatatransceiver
{

// One handler per file-event type of a data-transceiver instance, for
// modules that react to each type on its own (the send-file module of
// remote support). The handlers are declared in the order their users rely
// on, which is not the order of the types: 1 to 5, 9, 11, 12, 13, 17, 18,
// 21, then 6, 7, 8, 10, 14, 15, 16, 19, 20. Each answer goes back to the
// instance as the callback's result. The instances of this system never
// raise the types 1, 6, 8 and 19.
//
// Handlers run on the instance's thread with no lock held; one that touches
// the interface moves its work to the main thread itself.
class LegacyFileShareEventDispatcher
{
public:
    LegacyFileShareEventDispatcher() = default;
    virtual ~LegacyFileShareEventDispatcher() = default;

    virtual unsigned OnUnraisedType1(const LegacyFileEventObject& event) = 0;
    virtual unsigned OnRemoteFileListArrived(const LegacyFileEventObject& event) = 0;
    virtual unsigned OnLocalFileListChanged(const LegacyFileEventObject& event) = 0;
    virtual unsigned OnTransferStarted(const LegacyFileEventObject& event) = 0;
    // Bytes in the event's first value.
    virtual unsigned OnTransferProgress(const LegacyFileEventObject& event) = 0;
    virtual unsigned OnTransferFinished(const LegacyFileEventObject& event) = 0;        // 9
    virtual unsigned OnReceptionAborted(const LegacyFileEventObject& event) = 0;        // 11
    virtual unsigned OnFilesRequested(const LegacyFileEventObject& event) = 0;          // 12
    virtual unsigned OnFileAccessEnded(const LegacyFileEventObject& event) = 0;         // 13
    virtual unsigned OnCachedStreamReset(const LegacyFileEventObject& event) = 0;       // 17
    virtual unsigned OnFileNotSent(const LegacyFileEventObject& event) = 0;             // 18
    virtual unsigned OnFileNotAvailable(const LegacyFileEventObject& event) = 0;        // 21
    virtual unsigned OnUnraisedType6(const LegacyFileEventObject& event) = 0;           // 6
    virtual unsigned OnLastBlockSent(const LegacyFileEventObject& event) = 0;           // 7
    virtual unsigned OnUnraisedType8(const LegacyFileEventObject& event) = 0;           // 8
    virtual unsigned OnType10(const LegacyFileEventObject& event) = 0;                  // 10
    virtual unsigned OnReceivedFileNotWritten(const LegacyFileEventObject& event) = 0;  // 14
    virtual unsigned OnFolderChosen(const LegacyFileEventObject& event) = 0;            // 15
    virtual unsigned OnFileTooLarge(const LegacyFileEventObject& event) = 0;            // 16
    virtual unsigned OnAccessDenied(const LegacyFileEventObject& event) = 0;            // 19
    virtual unsigned OnChosenFileNotAvailable(const LegacyFileEventObject& event) = 0;  // 20
};

namespace FileShareEventDispatcher
{
// The answer of the dispatcher's handler for the event's type; 0 for type 0,
// and 0 with an error line for a type outside 1 to 21. On the calling thread.
unsigned GuiUpdaterCallBack(LegacyFileShareEventDispatcher& dispatcher,
                            const LegacyFileEventObject& event);
}  // namespace FileShareEventDispatcher

}  // namespace kldatatransceiver
