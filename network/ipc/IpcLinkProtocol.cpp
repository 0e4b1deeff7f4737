/*
 * Turns the number of a disconnect reason into its name through a fixed table.
 */
#include "network/ipc/IpcLinkProtocol.h"

namespace klnetwork
{
namespace IpcLink
{

std::wstring DisconnectReasonName(std::uint32_t reason)
{
    // The position in the table is the reason's number, so inserting or moving a name renames the
    // reasons after it.
    static const wchar_t* const kNames[] = {L"Invalid",
                                            L"UserEnd",
                                            L"Logoff",
                                            L"SystemShutdown",
                                            L"TerminatedByNetwork",
                                            L"ConnectionClosed",
                                            L"ReadFailed",
                                            L"ExternalAPITooOld",
                                            L"IncompatibleVersion",
                                            L"ExternalAPITooNew",
                                            L"Maintenance",
                                            L"AuthentificationFailed",
                                            L"OtherGUIProcessRunning"};
    // The 13 names cover reasons 0 to 12: 12 gives OtherGUIProcessRunning, while 13 gives an empty
    // string instead of reading past the table.
    if (reason >= sizeof kNames / sizeof kNames[0])
    {
        return std::wstring();
    }
    return kNames[reason];
}

}  // namespace IpcLink
}  // namespace klnetwork
