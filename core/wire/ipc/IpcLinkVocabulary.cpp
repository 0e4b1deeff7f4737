#include "core/wire/ipc/IpcLinkVocabulary.h"

namespace klhelper
{
namespace ipclink
{
namespace
{

constexpr const wchar_t* kReasonNames[kNamedReasonCount] = {L"Invalid",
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

}  // namespace

const wchar_t* GetDisconnectReasonName(int reason)
{
    return reason >= 0 && reason < kNamedReasonCount ? kReasonNames[reason] : nullptr;
}

}  // namespace ipclink
}  // namespace klhelper
