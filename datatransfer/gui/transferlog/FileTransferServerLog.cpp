/*
 * Carries what the server threads of a file transfer report to the main thread as log lines, and
 * puts their permission requests to the local user. A reported line is posted with a strong
 * reference to the log; on the main thread it is stamped and appended to a log window, which is
 * created with the first line. Each confirmation builds its text, goes through one common question
 * and comes back as denied, allowed once or allowed for the session. The mutex guards the
 * controller pointer, and calls on an existing controller are made after it is released.
 */
#include "datatransfer/gui/transferlog/FileTransferServerLog.h"

#include "datatransfer/gui/transferlog/FileTransferLogLine.h"
#include "datatransfer/gui/transferlog/FiletransferLogController.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/threads/CEvent.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
FileTransferServerLog::FileTransferServerLog(QuestionRunner runner, bool buttonTimer)
    : m_questions(std::move(runner)), m_buttonTimer(buttonTimer)
{
}

FileTransferServerLog::~FileTransferServerLog()
{
    std::shared_ptr<FiletransferLogController> controller;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The pointer is taken out under the lock and the window closed after it, so Close does
        // not run with m_mutex held.
        controller.swap(m_controller);
    }
    if (controller)
    {
        controller->Close();
    }
}

std::shared_ptr<FiletransferLogController> FileTransferServerLog::GetController() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controller;
}

std::shared_ptr<klplatform::HeadlessWindow> FileTransferServerLog::GetWindow() const
{
    const auto controller = GetController();
    return controller ? controller->GetWindow() : nullptr;
}

void FileTransferServerLog::AddMessage(const std::wstring& line, kldatatransceiver::MessageType)
{
    // Every kind of line is written the same way.
    const auto self = shared_from_this();
    // The lambda copies the line and holds the log, since the caller's string and its reference
    // may be gone when the main thread gets to it.
    const auto write = [self, line] { self->WriteLine(line); };
    if (const auto mainThread = GetMainThreadCall())
    {
        mainThread->Post(write);
    }
    else
    {
        klhelper::Log(L"FileTransferServerLog::AddMessage: no main thread, line not shown",
                      klhelper::LogLevelWarning);
    }
}

void FileTransferServerLog::WriteLine(const std::wstring& line)
{
    if (klhelper::GetLogLevel() <= klhelper::LogLevelInfo)
    {
        klhelper::Log(line, klhelper::LogLevelInfo);
    }
    // The time is that of writing on the main thread, not of the AddMessage call; the general log
    // above gets the line without this stamp.
    const std::wstring text = TimeStampedLogLine(line, std::time(nullptr));
    std::shared_ptr<FiletransferLogController> controller;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_controller)
        {
            m_controller = FiletransferLogController::Create(m_buttonTimer);
        }
        // The copy keeps the controller alive for the calls below, which run without the lock.
        controller = m_controller;
    }
    // A window the user closed opens again with the next line.
    if (!controller->IsVisible() && !controller->IsMiniaturized())
    {
        // A miniaturized window does not get here: it stays as it is and just receives the line.
        controller->ShowLogWindow();
    }
    controller->WriteToLog(text);
}

std::wstring FileTransferServerLog::NameList(const std::vector<std::string>& names)
{
    std::wstring list;
    for (std::size_t index = 0; index < names.size() && index < kListedNames; ++index)
    {
        list += L"  " + klhelper::Utf8ToWString(names[index]) + L"\r\n";
    }
    // Exactly six names give no dots; eight give the first six and then the line of dots.
    if (names.size() > kListedNames)
    {
        list += L"  ...\r\n";
    }
    return list;
}

int FileTransferServerLog::Ask(const std::wstring& text)
{
    Question question;
    question.title = TranslateStringID(L"IDS_CONFIRMATION");
    question.text = text;
    question.buttonKinds = {kButtonAllow, kButtonDeny, kButtonAllowAll};
    question.countdownSeconds = kCountdownSeconds;
    // An index into buttonKinds, so the count-down answers with Deny.
    question.countdownButton = 1;
    // The answer is the index of the button: 0 is Allow and 2 is Allow all. Deny at 1 and every
    // other value end as denied, so an unexpected answer grants nothing.
    switch (RunQuestion(question))
    {
        case 0:
            return kAllowedOnce;
        case 2:
            return kAllowedForSession;
        default:
            return kDenied;
    }
}

// The text receives the full count, the folder and the shortened list, in this order; eight names
// are counted as 8 although only six are listed.
int FileTransferServerLog::AskWithNames(const wchar_t* formatId,
                                        const std::vector<std::string>& names,
                                        const std::wstring& folder)
{
    return Ask(
        (klhelper::LogFormat(TranslateStringID(formatId)) % names.size() % folder % NameList(names))
            .Str());
}

int FileTransferServerLog::ConfirmSession()
{
    return Ask(TranslateStringID(L"IDS_FT_SERVER_SESSION_DENIED"));
}

int FileTransferServerLog::ConfirmUpload(const std::vector<std::string>& names,
                                         const std::wstring& folder)
{
    return AskWithNames(L"IDS_FT_SERVER_DOWNLOAD_DENIED", names, folder);
}

int FileTransferServerLog::ConfirmDownload(const std::vector<std::string>& names,
                                           const std::wstring& folder)
{
    return AskWithNames(L"IDS_FT_SERVER_UPLOAD_DENIED", names, folder);
}

int FileTransferServerLog::ConfirmDelete(const std::vector<std::string>& names,
                                         const std::wstring& folder)
{
    return AskWithNames(L"IDS_FT_SERVER_DELETE_DENIED", names, folder);
}

int FileTransferServerLog::ConfirmRename(const std::wstring& oldPath, const std::wstring& newPath)
{
    return Ask(
        (klhelper::LogFormat(TranslateStringID(L"IDS_FT_SERVER_RENAME_DENIED")) % oldPath % newPath)
            .Str());
}

int FileTransferServerLog::ConfirmNewFolder(const std::wstring& path)
{
    return Ask(
        (klhelper::LogFormat(TranslateStringID(L"IDS_FT_SERVER_NEW_FOLDER_DENIED")) % path).Str());
}

int FileTransferServerLog::RunQuestion(const Question& question)
{
    return m_questions.Ask(question);
}

void FileTransferServerLog::RefuseQuestions(bool refuse)
{
    m_questions.Refuse(refuse);
}

void FileTransferServerLog::OnTransferCancelled()
{
    const auto self = shared_from_this();
    if (const auto mainThread = GetMainThreadCall())
    {
        mainThread->Post([self] {});
    }
}

}  // namespace klgui
