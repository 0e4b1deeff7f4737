/*
 * Checks the log window for incoming file transfers and the questions it puts to the user. Most
 * tests hand the log a function that records each question and answers with a preset button, so no
 * box opens and everything runs on the test thread. The last test uses the real message box
 * instead, with one thread asking, one acting as the user and the main loop between them. The
 * running state and the stop action reach the window's controller through static functions, so the
 * fixture clears them after each test.
 */
#include "datatransfer/gui/transferlog/FileTransferServerLog.h"
#include "datatransfer/gui/transferlog/FiletransferLogController.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/support/Polling.h"

namespace klgui
{
namespace
{

// The test thread is the main thread: posted lines are written at once.
class FileTransferServerLogTest : public ::testing::Test
{
protected:
    FileTransferServerLogTest() { SetMainThreadCall(std::make_shared<MainThreadCall>()); }
    ~FileTransferServerLogTest() override
    {
        SetMainThreadCall(nullptr);
        // The functions set by a test refer to its local variables and must not outlive it.
        FiletransferLogController::SetServerFileTransfers({});
    }

    std::vector<FileTransferServerLog::Question> m_questions;
    int m_pressed = 0;
    // Stands in for the message box: it keeps the question for later checks and returns m_pressed
    // as the index of the pressed button.
    std::shared_ptr<FileTransferServerLog> m_log = std::make_shared<FileTransferServerLog>(
        [this](const FileTransferServerLog::Question& question)
        {
            m_questions.push_back(question);
            return m_pressed;
        },
        false);
};

std::string LastLine(const klplatform::HeadlessWindow& window)
{
    return window.GetLabel("Log").value_or("");
}

TEST_F(FileTransferServerLogTest, LinesAreTimeStampedAndAClosedWindowOpensAgain)
{
    EXPECT_FALSE(m_log->GetWindow());
    m_log->AddMessage(L"- first", kldatatransceiver::MessageTypeNormal);
    const auto window = m_log->GetWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetTitle(), klhelper::WStringToUtf8(TranslateStringID(L"IDS_FT_SERVER_LOG")));
    const std::string first = LastLine(*window);
    // Eight characters of time and a space make 9, the text "- first" has 7, so the line is 16
    // long. The part from index 8 on begins with that space.
    ASSERT_EQ(first.size(), 9u + 7u);
    EXPECT_EQ(first.substr(8), " - first");
    for (const std::size_t colon : {2u, 5u})
    {
        EXPECT_EQ(first[colon], ':');
    }

    // A line of type 2 looks like any other.
    window->Hide();
    m_log->AddMessage(L"- second", kldatatransceiver::MessageTypeError);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(LastLine(*window).substr(8), " - second");
    // The hidden window is shown again, not replaced by a new one.
    EXPECT_EQ(m_log->GetWindow(), window);

    // Its one button stops the incoming file transfers while one runs and
    // closes the window otherwise; each tick of its timer follows the state.
    int stops = 0;
    bool running = true;
    FiletransferLogController::SetServerFileTransfers(
        {[&running] { return running; }, [&stops] { ++stops; }});
    const auto controller = m_log->GetController();
    const std::string stop = klhelper::WStringToUtf8(TranslateStringID(L"IDS_FT_STOP_FT"));
    const std::string close = klhelper::WStringToUtf8(TranslateStringID(L"IDS_FT_CLOSETEXT"));
    EXPECT_EQ(window->GetButtonTitles(), std::vector<std::string>{stop});
    // While transfers run, the button calls the stop function and leaves the window open.
    EXPECT_TRUE(window->Press(stop));
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(window->IsVisible());
    running = false;
    // No tick has come since the state changed, so the button still carries the stop title. The
    // press goes by the current state all the same: it closes the window and the stop count
    // remains 1.
    EXPECT_TRUE(window->Press(stop));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(window->IsVisible());
    m_log->AddMessage(L"- third", kldatatransceiver::MessageTypeNormal);
    // Only the tick brings the title in line with the state, here from stop to close and below
    // back again.
    controller->OnTimerTick();
    EXPECT_EQ(window->GetButtonTitles(), std::vector<std::string>{close});
    running = true;
    controller->OnTimerTick();
    EXPECT_EQ(window->GetButtonTitles(), std::vector<std::string>{stop});
}

TEST_F(FileTransferServerLogTest, QuestionsOfferAllowDenyAndAllowAllAndDenyWhenUnanswered)
{
    // Button index and expected answer: 0 allows (1), 1 denies (3), 2 allows all (2). An index
    // outside the three buttons, such as -1 or 7, counts as a denial. The -1 case follows "Allow
    // all" and still gives 3, so that answer does not settle later questions inside the log
    // itself.
    const struct
    {
        int pressed;
        int answer;
    } cases[] = {{0, 1}, {1, 3}, {2, 2}, {-1, 3}, {7, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pressed);
        m_pressed = c.pressed;
        EXPECT_EQ(m_log->ConfirmNewFolder(L"/tmp/x"), c.answer);
    }
    const auto& question = m_questions.back();
    EXPECT_EQ(question.title, TranslateStringID(L"IDS_CONFIRMATION"));
    EXPECT_EQ(question.buttonKinds, (std::vector<int>{3, 4, 9}));
    // The count-down closes the box through "Deny".
    EXPECT_EQ(question.countdownSeconds, 8u);
    // Index 1 is the "Deny" button, which gives answer 3 in the table above.
    EXPECT_EQ(question.countdownButton, 1);
    EXPECT_EQ(question.text,
              (klhelper::LogFormat(TranslateStringID(L"IDS_FT_SERVER_NEW_FOLDER_DENIED")) %
               std::wstring(L"/tmp/x"))
                  .Str());
}

TEST_F(FileTransferServerLogTest, TheTextsNameTheDirectionFromThisSideAndListSixNames)
{
    // Seven names are one more than the list shows, so the seventh gives way to a line of dots; a
    // single name gets no such line.
    const std::vector<std::string> seven = {"1", "2", "3", "4", "5", "6", "7"};
    EXPECT_EQ(FileTransferServerLog::NameList(seven),
              L"  1\r\n  2\r\n  3\r\n  4\r\n  5\r\n  6\r\n  ...\r\n");
    EXPECT_EQ(FileTransferServerLog::NameList({"a"}), L"  a\r\n");
    // Builds the expected text the way the log should: the number of names, the folder, then the
    // shortened list. The number is the full count, 7 for the long list, although only six names
    // are shown.
    const auto text = [](const wchar_t* id, const std::vector<std::string>& names)
    {
        return (klhelper::LogFormat(TranslateStringID(id)) % names.size() % std::wstring(L"/f") %
                FileTransferServerLog::NameList(names))
            .Str();
    };
    m_log->ConfirmUpload(seven, L"/f");
    m_log->ConfirmDownload({"a"}, L"/f");
    m_log->ConfirmDelete(seven, L"/f");
    m_log->ConfirmRename(L"/f/a", L"/f/b");
    m_log->ConfirmSession();
    ASSERT_EQ(m_questions.size(), 5u);
    // An upload by the other side is a download for this one, so the two text ids are crossed.
    EXPECT_EQ(m_questions[0].text, text(L"IDS_FT_SERVER_DOWNLOAD_DENIED", seven));
    EXPECT_EQ(m_questions[1].text, text(L"IDS_FT_SERVER_UPLOAD_DENIED", {"a"}));
    EXPECT_EQ(m_questions[2].text, text(L"IDS_FT_SERVER_DELETE_DENIED", seven));
    EXPECT_NE(m_questions[2].text.find(L"  6\r\n  ...\r\n"), std::wstring::npos);
    EXPECT_EQ(m_questions[2].text.find(L"  7\r\n"), std::wstring::npos);
    EXPECT_EQ(m_questions[3].text,
              (klhelper::LogFormat(TranslateStringID(L"IDS_FT_SERVER_RENAME_DENIED")) %
               std::wstring(L"/f/a") % std::wstring(L"/f/b"))
                  .Str());
    EXPECT_EQ(m_questions[4].text, TranslateStringID(L"IDS_FT_SERVER_SESSION_DENIED"));
}

// The program's own path: the question is a message box on the main thread
// while the asking thread waits; a refusal from the main thread (as the stop
// of the transfers makes it before it joins the server threads) closes an
// open box and denies what is asked meanwhile.
TEST(FileTransferServerLogMainThreadTest, TheBoxRunsOnTheMainThreadAndARefusalClosesIt)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    // Gives the message boxes the test's main loop to run in.
    MessageBoxEnvironment::Set({main.loop.get(), nullptr});
    // Created without a question function, so the log opens its own message box.
    const auto log = std::make_shared<FileTransferServerLog>();
    const std::string title = klhelper::WStringToUtf8(TranslateStringID(L"IDS_CONFIRMATION"));
    const std::string allowAll = klhelper::WStringToUtf8(TranslateStringID(L"IDS_FT_ALLOWALL"));
    // Written only by the asking thread and read after it was joined, so it needs no lock.
    std::vector<int> answers;
    std::thread asker;
    std::thread user;
    main.RunWith(
        [&]
        {
            // Each call blocks until its question is answered, so the three questions come
            // strictly one after another. The loop is stopped only after the third answer.
            asker = std::thread(
                [&]
                {
                    answers.push_back(log->ConfirmNewFolder(L"/x"));
                    answers.push_back(log->ConfirmNewFolder(L"/y"));
                    answers.push_back(log->ConfirmNewFolder(L"/z"));
                    main.loop->Post([&] { main.loop->Stop(); });
                });
            user = std::thread(
                [&]
                {
                    // The first box: "Allow all".
                    std::shared_ptr<klplatform::HeadlessWindow> box;
                    ASSERT_TRUE(kltest::WaitUntil(
                        [&]
                        { return (box = klplatform::HeadlessWindow::Find(title)) != nullptr; }));
                    // Posted because the box belongs to the main thread; this thread only looks
                    // for it and does not press the button itself.
                    main.loop->Post([box, allowAll] { box->Press(allowAll); });
                    // The second: refused from the main thread while open,
                    // and the third is denied without a box.
                    ASSERT_TRUE(kltest::WaitUntil(
                        [&]
                        {
                            // All boxes have the same title, so the second is told from the first
                            // by its pointer. The shared pointer in box keeps the first window
                            // alive, so its address cannot be reused for the second.
                            const auto next = klplatform::HeadlessWindow::Find(title);
                            return next && next != box;
                        }));
                    // Closes the box for /y with a denial and stays in force, so /z is denied as
                    // well.
                    main.loop->Post([log] { log->RefuseQuestions(true); });
                });
        });
    // Both threads use the log and the loop through references to locals, so they must end before
    // the main thread call and the box environment are cleared.
    asker.join();
    user.join();
    SetMainThreadCall(nullptr);
    MessageBoxEnvironment::Set({});
    // "Allow all" for /x gives 2, the refused open box for /y gives 3, and /z gives 3 without a
    // box.
    EXPECT_EQ(answers, (std::vector<int>{2, 3, 3}));
}

}  // namespace
}  // namespace klgui
