#include "datatransfer/gui/FileTransferQuestions.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/threads/CEvent.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

namespace klgui
{
namespace
{
// How often a waiting question looks whether it was refused meanwhile.
constexpr auto kQuestionSlice = std::chrono::milliseconds(100);
}  // namespace

// One question on its way to the main thread and back.
struct FileTransferQuestions::PendingQuestion
{
    std::mutex mutex;
    bool abandoned = false;
    std::shared_ptr<CMessageBoxImpl> box;
    int result = klshared::IMessageBox::kNoAnswer;
    klhelper::CEvent done{false};
};

FileTransferQuestions::FileTransferQuestions(Runner runner) : m_runner(std::move(runner)) {}

FileTransferQuestions::~FileTransferQuestions() = default;

int FileTransferQuestions::Ask(const FileTransferQuestion& question)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_refused)
        {
            return klshared::IMessageBox::kNoAnswer;
        }
    }
    return m_runner ? m_runner(question) : ShowOnMainThread(question);
}

std::shared_ptr<CMessageBoxImpl> FileTransferQuestions::MakeBox(
    const FileTransferQuestion& question)
{
    int kinds[4] = {0, 0, 0, 0};
    for (std::size_t index = 0; index < question.buttonKinds.size() && index < 4; ++index)
    {
        kinds[index] = question.buttonKinds[index];
    }
    return std::make_shared<CMessageBoxImpl>(question.title, question.text, kinds[0], kinds[1],
                                             kinds[2], kinds[3], question.countdownSeconds,
                                             question.countdownButton);
}

int FileTransferQuestions::AskOnMainThread(const FileTransferQuestion& question)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_refused)
        {
            return klshared::IMessageBox::kNoAnswer;
        }
    }
    return m_runner ? m_runner(question) : MakeBox(question)->ShowModal();
}

int FileTransferQuestions::ShowOnMainThread(const FileTransferQuestion& question)
{
    const auto mainThread = GetMainThreadCall();
    if (!mainThread)
    {
        klhelper::Log(L"FileTransferQuestions: no main thread shows the question; not answered",
                      klhelper::LogLevelWarning);
        return klshared::IMessageBox::kNoAnswer;
    }
    const auto pending = std::make_shared<PendingQuestion>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.push_back(pending);
    }
    mainThread->PostAsync(
        [pending, question]
        {
            std::shared_ptr<CMessageBoxImpl> box;
            {
                std::lock_guard<std::mutex> lock(pending->mutex);
                if (!pending->abandoned)
                {
                    pending->box = MakeBox(question);
                    box = pending->box;
                }
            }
            const int pressed = box ? box->ShowModal() : klshared::IMessageBox::kNoAnswer;
            {
                std::lock_guard<std::mutex> lock(pending->mutex);
                pending->result = pressed;
                pending->box.reset();
            }
            pending->done.Set(1, true);
        });
    // The wait never depends on the main thread alone: a refusal ends it.
    while (pending->done.Wait(kQuestionSlice) == klhelper::CEvent::TimedOut)
    {
        pending->done.ResetIf(klhelper::CEvent::TimedOut);
        std::lock_guard<std::mutex> lock(pending->mutex);
        if (pending->abandoned)
        {
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), pending), m_pending.end());
    }
    std::lock_guard<std::mutex> lock(pending->mutex);
    return pending->abandoned ? klshared::IMessageBox::kNoAnswer : pending->result;
}

void FileTransferQuestions::Refuse(bool refuse)
{
    std::vector<std::shared_ptr<PendingQuestion>> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refused = refuse;
        if (refuse)
        {
            pending = m_pending;
        }
    }
    for (const auto& question : pending)
    {
        std::shared_ptr<CMessageBoxImpl> box;
        {
            std::lock_guard<std::mutex> lock(question->mutex);
            question->abandoned = true;
            box = question->box;
        }
        if (box)
        {
            if (const auto mainThread = GetMainThreadCall())
            {
                mainThread->Post([box] { box->Close(); });
            }
        }
    }
}

}  // namespace klgui
