/*
 * Turns the type number of a file event into a call of the matching handler, through a table of
 * member pointers, and hands the handler's result back unchanged. The table follows the type
 * numbers, not the order of declaration in the class. All handlers share one signature, so the
 * compiler does not notice two rows swapped.
 */
#include "datatransfer/filesharing/LegacyFileShareEventDispatcher.h"

#include "core/logging/Logging.h"

namespace kldatatransceiver
{
namespace FileShareEventDispatcher
{
namespace
{
using Handler = unsigned (LegacyFileShareEventDispatcher::*)(const LegacyFileEventObject&);
using D = LegacyFileShareEventDispatcher;

// Indexed by the event type.
const Handler kHandlersByType[] = {
    nullptr,
    &D::OnUnraisedType1,
    &D::OnRemoteFileListArrived,
    &D::OnLocalFileListChanged,
    &D::OnTransferStarted,
    &D::OnTransferProgress,
    &D::OnUnraisedType6,
    &D::OnLastBlockSent,
    &D::OnUnraisedType8,
    &D::OnTransferFinished,
    &D::OnType10,
    &D::OnReceptionAborted,
    &D::OnFilesRequested,
    &D::OnFileAccessEnded,
    &D::OnReceivedFileNotWritten,
    &D::OnFolderChosen,
    &D::OnFileTooLarge,
    &D::OnCachedStreamReset,
    &D::OnFileNotSent,
    &D::OnAccessDenied,
    &D::OnChosenFileNotAvailable,
    &D::OnFileNotAvailable,
};
// 22 rows give 21; a row appended to the table raises the limit by itself.
constexpr std::uint32_t kLastType = sizeof(kHandlersByType) / sizeof(kHandlersByType[0]) - 1;
}  // namespace

unsigned GuiUpdaterCallBack(LegacyFileShareEventDispatcher& dispatcher,
                            const LegacyFileEventObject& event)
{
    const std::uint32_t type = event.GetType();
    // Row 0 is null and must not be called; it only keeps index and type equal.
    if (type == 0)
    {
        return 0;
    }
    // The type is unsigned, so this one comparison bounds the index: 21 passes, 22 is logged.
    if (type > kLastType)
    {
        klhelper::Log(klhelper::LogFormat(L"FileShareEventDispatcher::GuiUpdaterCallBack: unknown "
                                          L"file event object type: %1%") %
                          type,
                      klhelper::LogLevelError);
        return 0;
    }
    return (dispatcher.*kHandlersByType[type])(event);
}

}  // namespace FileShareEventDispatcher
}  // namespace kldatatransceiver
