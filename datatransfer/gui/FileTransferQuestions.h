#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace klgui
{

class CMessageBoxImpl;

// One question of a file transfer to the local user: the box's title and
// text, its buttons by kind, and the count-down on the button of that
// index (0 seconds: none).
struct FileTransferQuestion
{
    std::wstring title;
    std::wstring text;
    std::vector<int> buttonKinds;
    unsigned countdownSeconds = 0;
    int countdownButton = 0;
};

// Asks the questions of a file transfer: through the runner a test or a
// caller gives, else as a modal message box on the main thread. The asking
// thread waits; it never depends on the main thread alone: a refusal
// (Refuse) closes the open boxes and answers every question at once with
// no answer until the questions are allowed again.
//
// Threads: Ask from worker threads, never from the main thread itself when
// no runner is given (AskOnMainThread is for that thread); Refuse from any
// thread.
class FileTransferQuestions
{
public:
    // Answers the index of the pressed button (0 for the first), anything
    // else for none.
    using Runner = std::function<int(const FileTransferQuestion&)>;

    explicit FileTransferQuestions(Runner runner = {});
    ~FileTransferQuestions();
    FileTransferQuestions(const FileTransferQuestions&) = delete;
    FileTransferQuestions& operator=(const FileTransferQuestions&) = delete;

    int Ask(const FileTransferQuestion& question);
    // On the main thread itself (a button's question): the runner, or a
    // modal box whose nested run keeps the main thread's work going.
    int AskOnMainThread(const FileTransferQuestion& question);
    void Refuse(bool refuse);

private:
    struct PendingQuestion;

    int ShowOnMainThread(const FileTransferQuestion& question);
    static std::shared_ptr<CMessageBoxImpl> MakeBox(const FileTransferQuestion& question);

    const Runner m_runner;
    std::mutex m_mutex;
    bool m_refused = false;
    std::vector<std::shared_ptr<PendingQuestion>> m_pending;
};

}  // namespace klgui
