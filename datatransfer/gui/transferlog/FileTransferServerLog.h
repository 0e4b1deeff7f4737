#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datatransfer/filetransfer/IClassicalFileTransferStatusHandlerServer.h"
#include "datatransfer/gui/FileTransferQuestions.h"

namespace klplatform
{
class HeadlessWindow;
}

namespace klgui
{

class FiletransferLogController;

// The transfer log of the served side of a classic file transfer: every
// step of the server threads becomes a time-stamped line of the log window,
// and the confirmations ask the local user in a message box with "Allow",
// "Deny" and "Allow all" whose count-down denies after 8 seconds. The texts
// name the direction from this computer's side: an upload (the partner
// sends) is confirmed with the download text and a download with the
// upload text.
//
// The log window is FiletransferLogController's, made with the first line;
// a window the user closed opens again with the next line.
//
// Threads: AddMessage from any thread; the line is written on the main
// thread, in the order of posting, while a strong reference keeps the log
// alive. The confirmations block the calling server thread while the box
// runs on the main thread; that thread never waits for the main thread
// itself, so the main thread may stop and join the server threads: it first
// refuses the questions (RefuseQuestions), which closes the open boxes and
// denies what is asked until it allows them again. Always owned by a shared
// pointer.
class FileTransferServerLog : public std::enable_shared_from_this<FileTransferServerLog>,
                              public kldatatransceiver::IClassicalFileTransferStatusHandlerServer
{
public:
    using Question = FileTransferQuestion;
    using QuestionRunner = FileTransferQuestions::Runner;

    static constexpr unsigned kCountdownSeconds = 8;
    // The box's button kinds: "Allow", "Deny", "Allow all".
    static constexpr int kButtonAllow = 3;
    static constexpr int kButtonDeny = 4;
    static constexpr int kButtonAllowAll = 9;
    // At most this many names are listed in a question.
    static constexpr std::size_t kListedNames = 6;

    // Without a runner the question is a modal message box of the interface,
    // shown on the main thread. `buttonTimer` false: the window's button
    // follows the state only when its controller is ticked.
    explicit FileTransferServerLog(QuestionRunner runner = {}, bool buttonTimer = true);
    ~FileTransferServerLog() override;

    void AddMessage(const std::wstring& line, kldatatransceiver::MessageType type) override;
    int ConfirmSession() override;
    int ConfirmUpload(const std::vector<std::string>& names, const std::wstring& folder) override;
    int ConfirmDownload(const std::vector<std::string>& names, const std::wstring& folder) override;
    int ConfirmDelete(const std::vector<std::string>& names, const std::wstring& folder) override;
    int ConfirmRename(const std::wstring& oldPath, const std::wstring& newPath) override;
    int ConfirmNewFolder(const std::wstring& path) override;
    void OnTransferCancelled() override;

    // While refused, every question is denied at once and open boxes close.
    void RefuseQuestions(bool refuse);

    // The log window and its controller; none before the first line.
    std::shared_ptr<FiletransferLogController> GetController() const;
    std::shared_ptr<klplatform::HeadlessWindow> GetWindow() const;
    // "  name\r\n" for the first six names, "  ...\r\n" after them when more.
    static std::wstring NameList(const std::vector<std::string>& names);

private:
    void WriteLine(const std::wstring& line);
    int RunQuestion(const Question& question);
    int Ask(const std::wstring& text);
    int AskWithNames(const wchar_t* formatId, const std::vector<std::string>& names,
                     const std::wstring& folder);

    FileTransferQuestions m_questions;
    mutable std::mutex m_mutex;
    const bool m_buttonTimer;
    std::shared_ptr<FiletransferLogController> m_controller;
};

}  // namespace klgui
