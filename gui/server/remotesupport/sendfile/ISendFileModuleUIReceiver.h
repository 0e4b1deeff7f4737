#pragma once

#include <string>
#include <utility>

namespace klremotesupport
{

// What the send-file module reports of a transfer.
struct SendFileStatus
{
    bool successful = false;
    // Carried into the notification unchanged.
    bool extraFlag = false;
    // The user may abort the transfer from its notification.
    bool abortable = false;
    // 2 running, 1 ended, any other value failed.
    int kind = 0;
    int percent = 0;
    // Already translated and formatted by the module.
    std::wstring text;
    std::wstring filePath;
    std::wstring targetDirectory;
};

// The user interaction the send-file module asks for. The module calls it
// on its own thread; the two questions block that thread until answered.
class ISendFileModuleUIReceiver
{
public:
    enum ConflictResolutionChoice : int
    {
        ConflictUndecided = 0,
        ConflictSkip = 1,
        ConflictOverwrite = 2,
        ConflictCancel = 3
    };
    enum ReceiveFilesChoice : int
    {
        ReceiveUndecided = 0,
        ReceiveDeny = 1,
        ReceiveAllow = 2,
        ReceiveCancel = 3
    };

    virtual ~ISendFileModuleUIReceiver() = default;

    virtual void UpdateStatus(const SendFileStatus& status) = 0;
    virtual void DisplayError(const std::wstring& text) = 0;
    // The choice with the state of the question's check box.
    virtual std::pair<ConflictResolutionChoice, bool> AskFileAlreadyExists(
        const std::wstring& fileName, int conflictCount) = 0;
    virtual std::pair<ReceiveFilesChoice, bool> AskReceiveOfferedFiles(
        const std::wstring& firstFileName, int fileCount, const std::wstring& senderName) = 0;
    virtual void CloseAllDialogs() = 0;
};

}  // namespace klremotesupport
