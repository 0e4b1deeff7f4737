#pragma once

#include <string>
#include <vector>

#include "datatransfer/filetransfer/ParticipantOptionsClassicalFileTransfer.h"

namespace kldatatransceiver
{

// The kind of a line of the server's transfer log: 0 an ordinary line, 2 a
// refused session or an error that the partner reports.
enum MessageType : int
{
    MessageTypeNormal = 0,
    MessageTypeError = 2,
};

// The served side's status handler: where the server threads write their
// progress and ask the local user. Confirmations answer 1 allowed this
// time, 2 allowed for the rest of the session, 3 denied.
//
// Threads: called from the server threads and their walks; AddMessage may
// come from any thread and never blocks, the confirmations block their
// caller while the user decides.
class IClassicalFileTransferStatusHandlerServer : public IClassicalFileTransferStatusHandlerBase
{
public:
    static constexpr int kAllowedOnce = 1;
    static constexpr int kAllowedForSession = 2;
    static constexpr int kDenied = 3;

    virtual void AddMessage(const std::wstring& line, MessageType type) = 0;
    virtual int ConfirmSession() = 0;
    // The partner sends `names` into `folder` (command 203).
    virtual int ConfirmUpload(const std::vector<std::string>& names,
                              const std::wstring& folder) = 0;
    // The partner fetches `names` from `folder` (command 202).
    virtual int ConfirmDownload(const std::vector<std::string>& names,
                                const std::wstring& folder) = 0;
    virtual int ConfirmDelete(const std::vector<std::string>& names,
                              const std::wstring& folder) = 0;
    virtual int ConfirmRename(const std::wstring& oldPath, const std::wstring& newPath) = 0;
    virtual int ConfirmNewFolder(const std::wstring& path) = 0;
    virtual void OnTransferCancelled() = 0;
};

}  // namespace kldatatransceiver
