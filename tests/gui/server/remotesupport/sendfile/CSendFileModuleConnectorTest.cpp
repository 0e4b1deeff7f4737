/*
 * Tests the connector that links a session's send-file module to the user interface:
 * notifications, questions and error boxes. The fixture replaces the connector's environment with
 * recorders, so boxes, tray records and opened paths land in vectors, and work meant for the main
 * thread waits in a queue until RunMainQueue. Attached produces a connector that is already the
 * receiver of a fake module, which counts the aborts it is told to do. A box is answered by the
 * script that was set before it was created, so no test waits for real time or a real user.
 */
#include "gui/server/remotesupport/sendfile/CSendFileModuleConnector.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "core/bytes/ByteArrayTuple.h"
#include "core/bytes/ValueSerialization.h"
#include "core/identity/ProductEdition.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "settings/records/RCAccessControl.h"
#include "tests/support/InertMessageBox.h"
#include "tests/support/LogFileCapture.h"

namespace klgui
{
namespace
{

using klremotesupport::ISendFileModuleUIReceiver;
using klremotesupport::RSModuleManager_Server;
using klremotesupport::RSModuleType;
using klremotesupport::SendFileStatus;

// A box that keeps what it was told. Its count-down runs on a manual clock:
// the test's script, run when the box is shown, moves the clock and may
// press a button; an elapsed count-down presses its button.
class RecordingBox : public kltest::InertMessageBox
{
public:
    using Script = std::function<void(RecordingBox&)>;

    explicit RecordingBox(Script script) : m_script(std::move(script)) {}

    void SetTitle(const std::wstring& text) override { title = text; }
    void SetMessage(const std::wstring& text) override { message = text; }
    // The callbacks of the three buttons are dropped. Pressing a button is therefore visible to
    // the connector just through the value ShowModal returns.
    void SetButton1ID(const std::wstring& id, ButtonCallback) override { buttons[0] = id; }
    void SetButton2ID(const std::wstring& id, ButtonCallback) override { buttons[1] = id; }
    void SetButton3ID(const std::wstring& id, ButtonCallback) override { buttons[2] = id; }
    void SetFocusButton(int button) override { focus = button; }
    void SetIcon(int kind) override { icon = kind; }
    void SetTimer(int seconds, MessageBoxButton button) override
    {
        timerSeconds = seconds;
        timerButton = button;
    }
    void SetCheckButtonTitle(const std::wstring& text) override { checkTitle = text; }
    bool GetCheckButtonState() const override { return checked; }
    void Close() override { ++closes; }
    // Returns at once instead of blocking. The script runs in between and may change answer and
    // checked; without a script the box reports kNoAnswer, as if it had been closed without a
    // button.
    MessageBoxButton ShowModal() override
    {
        ++shown;
        if (m_script)
        {
            m_script(*this);
        }
        return answer;
    }

    // The user does nothing for that long.
    void Wait(int seconds)
    {
        // Waiting adds up over several calls. With a timer of 20, Wait(19) leaves the answer open
        // and a further Wait(1) reaches 20 and takes the timer's button. A button pressed earlier
        // is kept, and a box without a timer never answers by itself.
        elapsed += seconds;
        if (timerSeconds > 0 && elapsed >= timerSeconds && answer == kNoAnswer)
        {
            answer = timerButton;
        }
    }
    // The number is not checked against the buttons that were set, which lets a test return values
    // that belong to no button.
    void Press(int button) { answer = button; }

    std::wstring title;
    std::wstring message;
    std::map<int, std::wstring> buttons;
    int focus = -1;
    int icon = 0;
    int timerSeconds = 0;
    int timerButton = kNoAnswer;
    std::wstring checkTitle;
    bool checked = false;
    int closes = 0;
    int shown = 0;
    int elapsed = 0;
    MessageBoxButton answer = kNoAnswer;

private:
    Script m_script;
};

// A send-file module that only counts aborts.
class FakeSendFileModule : public klremotesupport::CSendFileModule_Base
{
public:
    explicit FakeSendFileModule(const std::weak_ptr<klremotesupport::RSModuleManager_Base>& manager)
        : CSendFileModule_Base(1, 0, manager, {})
    {
    }
    void Abort() override { ++aborts; }
    int aborts = 0;

protected:
    using Session = std::shared_ptr<klremotesupport::CRemoteSupportSession>;
    // The remaining overrides do nothing and return fixed values, so what the connector does to
    // the module shows up in aborts and in the receiver kept by the base class.
    bool CreateDataTransceiver(const Session&) override { return false; }
    bool InitPartnerName(const Session&) override { return true; }
    bool Received_ProcessFileChunkCommand(const std::shared_ptr<klhelper::BCommand>&) override
    {
        return false;
    }
    bool SendFinishedNotification() override { return false; }
    void ProcessFileInfos() override {}
    bool IsFinished() override { return false; }
    bool ContinueOrShutdown() override { return false; }
    bool GetStatusInfo(SendFileStatus&, bool) override { return false; }
    unsigned OnFilesRequested(const kldatatransceiver::LegacyFileEventObject&) override
    {
        return 0;
    }
};

// Hands out one prepared module.
class OneModuleFactory : public klremotesupport::IRSModuleFactory
{
public:
    std::shared_ptr<klremotesupport::RSModule> CreateModule(
        RSModuleType, std::uint32_t, std::uint32_t,
        const std::shared_ptr<klremotesupport::RSModuleManager_Base>& manager) override
    {
        // The requested type and ids are ignored, and the module is kept so that the test can
        // reach the same object the manager received. It stays null if the manager never asks.
        module = std::make_shared<FakeSendFileModule>(manager);
        return module;
    }
    std::shared_ptr<FakeSendFileModule> module;
};

// Lets the session's manager make its send-file module as a discovery and
// the access controls of a session would.
std::shared_ptr<FakeSendFileModule> MakeSendFileModule(
    const std::shared_ptr<RSModuleManager_Server>& manager)
{
    // The edition the program runs as; it offers the send-file module.
    klhelper::SetEdition(2);
    // The steps build on each other: the manager first learns its own supported modules, then the
    // partner's from the discover command, and creates modules when the access controls are
    // applied.
    manager->InitSupportedModules(6);
    auto discover = std::make_shared<klhelper::BCommand>(3, 12, nullptr);
    // Type 16 is the send-file module, the number the connector's log message prints for it. The
    // list has one element, written as four little-endian bytes.
    discover->SetParamVector(1, std::vector<std::uint32_t>{16},
                             [](std::uint32_t type)
                             {
                                 auto bytes = klhelper::ByteArrayTuple::Allocate(4);
                                 klhelper::WriteLE32(bytes.Data(), type);
                                 return bytes;
                             });
    manager->ProcessCommand(discover, nullptr);
    const auto factory = std::make_shared<OneModuleFactory>();
    // The factory is called during this call, so its module can be returned right after. A null
    // result means that no module was created; the first test asserts against that.
    manager->ApplyAccessControls(klclientbase::RCAccessControl(0), 0, factory);
    return factory->module;
}

// Everything runs on the test's own thread; being on the main thread is just a flag that the
// environment reports. That is why the queue here needs no lock.
class SendFileConnectorTest : public ::testing::Test
{
protected:
    static constexpr int kSession = 41;

    // The manager is found by session number and would otherwise carry its module and state into
    // the next test, which uses the same number.
    void TearDown() override { RSModuleManager_Server::RemoveForSession(kSession); }

    SendFileConnectorEnvironment Environment()
    {
        SendFileConnectorEnvironment environment;
        // Ids without a text of their own come back in angle brackets, so an expected string shows
        // whether it went through translation. Titles and messages appear with brackets, while
        // button ids reach the box without them. The two texts with placeholders make the inserted
        // values and their order visible.
        environment.translate = [](const wchar_t* id) -> std::wstring
        {
            const std::wstring text(id);
            if (text == L"IDS_FS_APPLY_FOR_CONFLICTS")
            {
                return L"Apply to all %1% conflicts";
            }
            if (text == L"IDS_SENDFILE_MORE_FILES_QUESTION")
            {
                return L"%1% offers %2% files, the first %3%";
            }
            return L"<" + text + L">";
        };
        environment.createBox = [this]
        {
            // The box copies the script at this moment, so nextScript has to be set before the
            // call that creates the box; later changes affect just later boxes. The vector shares
            // ownership, which keeps a box readable after the connector has finished with it.
            auto box = std::make_shared<RecordingBox>(nextScript);
            boxes.push_back(box);
            return box;
        };
        environment.postToMainThread = [this](std::function<void()> work)
        { mainQueue.push_back(std::move(work)); };
        environment.isMainThread = [this] { return onMainThread; };
        environment.showNotification = [this](const std::shared_ptr<TrayNotificationData>& data)
        {
            // The pointer shows whether the same record is used again; the copy preserves its
            // content at this call, which the next update would overwrite.
            shownRecords.push_back(data);
            shownCopies.push_back(*data);
        };
        environment.showInFileManager = [this](const std::wstring& path)
        { filesShown.push_back(path); };
        return environment;
    }

    void RunMainQueue()
    {
        onMainThread = true;
        // An entry is taken out before it runs, because it may post further work. Such work is
        // executed in the same call, after the entries already waiting.
        while (!mainQueue.empty())
        {
            auto work = std::move(mainQueue.front());
            mainQueue.pop_front();
            work();
        }
        onMainThread = false;
    }

    // A connector whose session has an initialised send-file module.
    std::shared_ptr<CSendFileModuleConnector> Attached()
    {
        // The connector is created first so that it hears the state change, and the module is made
        // before that change because the connector fetches it on hearing it. Announcing the state
        // earlier would leave the connector without a module.
        auto connector = CreateSendFileModuleConnector(kSession, Environment());
        const auto manager = RSModuleManager_Server::GetOrCreateForSession(kSession);
        module = MakeSendFileModule(manager);
        manager->NotifyModuleStateChanged(RSModuleType::SendFile,
                                          klremotesupport::RunStateInitialized);
        return connector;
    }

    std::shared_ptr<FakeSendFileModule> module;
    RecordingBox::Script nextScript;
    std::vector<std::shared_ptr<RecordingBox>> boxes;
    std::deque<std::function<void()>> mainQueue;
    bool onMainThread = false;
    std::vector<std::shared_ptr<TrayNotificationData>> shownRecords;
    std::vector<TrayNotificationData> shownCopies;
    std::vector<std::wstring> filesShown;
};

TEST_F(SendFileConnectorTest, BecomesTheReceiverOnlyWhenItsModuleIsInitialised)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    auto connector = CreateSendFileModuleConnector(kSession, Environment());
    EXPECT_EQ(connector->GetState(), 2);
    const auto manager = RSModuleManager_Server::GetOrCreateForSession(kSession);

    // Initialised before the module is there: logged, nothing fetched.
    manager->NotifyModuleStateChanged(RSModuleType::SendFile, klremotesupport::RunStateInitialized);
    EXPECT_FALSE(connector->GetModule());
    EXPECT_TRUE(log.Contains(
        "CRSModuleConnectorBase::GetModuleObject: Module is not available (Module-Type = 16)"));
    EXPECT_TRUE(
        log.Contains("CSendFileModuleConnector::SetReceiverInModule: Module not available"));

    module = MakeSendFileModule(manager);
    ASSERT_TRUE(module);
    // Another module type, or another state, changes nothing.
    manager->NotifyModuleStateChanged(static_cast<RSModuleType>(8),
                                      klremotesupport::RunStateInitialized);
    // Started is not enough: the receiver is set on the initialised state alone, so it is still
    // missing after this notification.
    manager->NotifyModuleStateChanged(RSModuleType::SendFile, klremotesupport::RunStateStarted);
    EXPECT_FALSE(module->GetReceiver());

    manager->NotifyModuleStateChanged(RSModuleType::SendFile, klremotesupport::RunStateInitialized);
    EXPECT_EQ(connector->GetModule(), module);
    // The cast yields the address of the interface part of the connector, which is what the module
    // stores and which need not equal the address of the whole object.
    EXPECT_EQ(module->GetReceiver().get(),
              static_cast<ISendFileModuleUIReceiver*>(connector.get()));

    // The module and the manager hold it weakly.
    const std::weak_ptr<CSendFileModuleConnector> weak = connector;
    // This drops the test's reference, the last strong one. If the manager or the module held
    // another, the weak pointer would not expire.
    connector.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(module->GetReceiver());
    // The manager still has to cope with a notification whose listener is gone. There is nothing
    // to compare; the step passes by returning normally.
    manager->NotifyModuleStateChanged(RSModuleType::SendFile, klremotesupport::RunStateInitialized);
}

// The rows run one after another on the same connector, so their order matters. The first row
// supplies report.pdf as detail text, and it stays in the later rows although their paths name
// other files or none.
TEST_F(SendFileConnectorTest, StatusUpdatesOneNotificationInPlace)
{
    const auto connector = Attached();
    struct Case
    {
        const char* name;
        SendFileStatus status;
        int state;
        std::uint32_t timeout;
        const wchar_t* detail;
        bool closeAction;
        const wchar_t* click;  // what a click shows; null: no click action
    };
    // The rows cover how a status maps to a notification. A fourth field of 2 gives state 1, 1
    // gives state 2 and 7 gives state 3. Just the ended rows get a timeout: 60000 ms when the
    // first flag says successful, 20000 ms otherwise. The third flag decides whether there is a
    // close action. A click needs success and a target folder; it shows the file, or the folder
    // when the file name is empty.
    const Case cases[] = {
        {"running, abortable",
         {false, true, true, 2, 40, L"40 %", L"/home/u/in/report.pdf", L"/home/u/in"},
         1,
         0,
         L"report.pdf",
         true,
         nullptr},
        {"ended, successful",
         {true, false, false, 1, 100, L"done", L"/home/u/in/report.pdf", L"/home/u/in"},
         2,
         60000,
         L"report.pdf",
         false,
         L"/home/u/in/report.pdf"},
        {"ended, successful, no file name",
         {true, false, false, 1, 100, L"done", L"", L"/home/u/in"},
         2,
         60000,
         L"report.pdf",
         false,
         L"/home/u/in"},
        {"ended, not successful",
         {false, false, false, 1, 60, L"stopped", L"/x/a.txt", L"/home/u/in"},
         2,
         20000,
         L"report.pdf",
         false,
         nullptr},
        {"successful without a target folder",
         {true, false, false, 1, 100, L"done", L"/x/a.txt", L""},
         2,
         60000,
         L"report.pdf",
         false,
         nullptr},
        {"failed",
         {false, false, true, 7, 10, L"error", L"/x/a.txt", L"/home/u/in"},
         3,
         0,
         L"report.pdf",
         true,
         nullptr},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // Emptied for each row, so that the comparison after the click sees exactly the one path
        // this row opened.
        filesShown.clear();
        connector->UpdateStatus(entry.status);
        ASSERT_FALSE(shownCopies.empty());
        const TrayNotificationData& shown = shownCopies.back();
        // One shared record serves all updates; a second one would appear to the user as another
        // notification.
        EXPECT_EQ(shownRecords.back(), shownRecords.front());
        EXPECT_EQ(shown.infoTitle, L"<IDS_BUDDY_SEND_FILE>");
        EXPECT_EQ(shown.text, entry.status.text);
        EXPECT_EQ(shown.progress, entry.status.percent);
        // Just the two lowest bits are required; the test leaves the other flags open.
        EXPECT_EQ(shown.flags & 3u, 3u);
        EXPECT_EQ(shown.kind, 4);
        EXPECT_EQ(shown.state, entry.state);
        EXPECT_EQ(shown.timeoutMilliseconds, entry.timeout);
        EXPECT_EQ(shown.detailText, entry.detail);
        EXPECT_EQ(shown.extraFlag, entry.status.extraFlag);
        EXPECT_EQ(static_cast<bool>(shown.closeHandler), entry.closeAction);
        EXPECT_EQ(static_cast<bool>(shown.clickHandler), entry.click != nullptr);
        if (shown.clickHandler)
        {
            shown.clickHandler();
            EXPECT_EQ(filesShown, std::vector<std::wstring>{entry.click});
        }
    }
}

TEST_F(SendFileConnectorTest, ClosingARunningTransferAsksAndAnIdleUserContinues)
{
    auto connector = Attached();
    connector->UpdateStatus({false, false, true, 2, 5, L"5 %", L"/x/big.iso", L"/in"});
    // The handler is copied out of the notification, so it can still be called at the end, when
    // the connector no longer exists.
    const auto closeHandler = connector->GetNotification()->closeHandler;
    ASSERT_TRUE(closeHandler);

    // Nobody answers: after 19 seconds the question still waits, at 20 it
    // answers "continue" and the transfer goes on.
    int waitedTooShort = -2;
    nextScript = [&](RecordingBox& box)
    {
        // The count-down is set to 20 seconds, so 19 must leave the box unanswered and the next
        // second must press its button. The answer in between is stored because the box keeps just
        // the last one.
        box.Wait(19);
        waitedTooShort = box.answer;
        box.Wait(1);
    };
    closeHandler();
    EXPECT_TRUE(boxes.empty());  // only on the main thread
    RunMainQueue();
    ASSERT_EQ(boxes.size(), 1u);
    // The reference stays valid when a second box is added, because the vector holds pointers and
    // the box itself does not move.
    const RecordingBox& question = *boxes[0];
    EXPECT_EQ(question.title, L"<IDS_SEND_FILE_CAPTION>");
    EXPECT_EQ(question.message, L"<IDS_SENDFILE_ABORT_TRANSFER_QUESTION>");
    EXPECT_EQ(question.buttons,
              (std::map<int, std::wstring>{{0, L"IDS_CONTINUE"}, {1, L"IDS_ABORT"}}));
    EXPECT_EQ(question.focus, 0);
    EXPECT_EQ(waitedTooShort, klshared::IMessageBox::kNoAnswer);
    // Button 0 is IDS_CONTINUE, which is both the focused button and the one the count-down
    // presses, so neither an idle user nor a hasty Enter stops the transfer.
    EXPECT_EQ(question.answer, 0);
    EXPECT_EQ(module->aborts, 0);

    // The second button aborts.
    nextScript = [](RecordingBox& box) { box.Press(1); };
    // The same handler may be used again: each call posts a new question with a box of its own.
    closeHandler();
    RunMainQueue();
    EXPECT_EQ(module->aborts, 1);

    // Closed after the connector is gone: logged, nothing asked.
    kltest::LogFileCapture log(klhelper::LogLevelError);
    // The handler keeps just a weak pointer to the connector. It finds the pointer expired during
    // the call itself, so nothing is posted and the queue stays empty.
    connector.reset();
    closeHandler();
    EXPECT_TRUE(mainQueue.empty());
    EXPECT_TRUE(
        log.Contains("CSendFileModuleConnector::AbortSendFileCallback: weak pointer has expired!"));
}

TEST_F(SendFileConnectorTest, QuestionsMapTheirButtonsThroughTheChoiceTable)
{
    const auto connector = Attached();
    // Button numbers and choices differ: 0, the cancel button, becomes choice 3, while 1 and 2
    // keep their numbers. The values -1 and 3 belong to no button and become 0, the undecided
    // choice.
    const struct
    {
        int button;
        int choice;
    } table[] = {{0, 3}, {1, 1}, {2, 2}, {-1, 0}, {3, 0}};
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.button);
        // Both check box states are tried with each button, since the state is passed back
        // whatever the choice is, even for an undecided one.
        for (const bool checked : {false, true})
        {
            // The script refers to the loop variables. That works because both questions below are
            // asked and answered before the iteration ends.
            nextScript = [&](RecordingBox& box)
            {
                box.Press(row.button);
                box.checked = checked;
            };
            // Unlike errors, questions are not queued: the box is shown within the call, and the
            // caller gets the answer as the return value. The main queue is therefore never run
            // here.
            const auto conflict = connector->AskFileAlreadyExists(L"a.txt", 3);
            EXPECT_EQ(conflict.first, row.choice);
            EXPECT_EQ(conflict.second, checked);
            const auto offer = connector->AskReceiveOfferedFiles(L"a.txt", 2, L"Alice");
            EXPECT_EQ(offer.first, row.choice);
            EXPECT_EQ(offer.second, checked);
        }
    }

    // Each pass creates two boxes, the conflict first and the offer second, so indexes 0 and 1 are
    // the pair from the first pass.
    const RecordingBox& conflict = *boxes[0];
    EXPECT_EQ(conflict.title, L"<IDS_SEND_FILE_CAPTION>");
    // The message joins two translated texts around the file name, which stands indented on a line
    // of its own. The brackets show that the name is inserted and not translated.
    EXPECT_EQ(conflict.message, L"<IDS_FS_ALREADY_EXIST>\n\ta.txt\n\n<IDS_FS_HOWTO_PROCEED>");
    EXPECT_EQ(conflict.buttons, (std::map<int, std::wstring>{{0, L"IDS_FS_CANCEL_FILETRANSFER"},
                                                             {1, L"IDS_FS_SKIP_FILES"},
                                                             {2, L"IDS_FS_OVERWRITE_FILES"}}));
    EXPECT_EQ(conflict.focus, 0);
    // The count passed to the question, 3, fills the placeholder of the check box text.
    EXPECT_EQ(conflict.checkTitle, L"Apply to all 3 conflicts");

    const RecordingBox& offer = *boxes[1];
    // The arguments appear in another order than in the call: partner name first, then the count,
    // then the file.
    EXPECT_EQ(offer.message, L"Alice offers 2 files, the first a.txt\n\n<IDS_FS_HOWTO_PROCEED>");
    EXPECT_EQ(offer.buttons,
              (std::map<int, std::wstring>{
                  {0, L"IDS_FS_CANCEL_FILETRANSFER"}, {1, L"IDS_DENY"}, {2, L"IDS_FT_ALLOW"}}));
    EXPECT_EQ(offer.focus, 0);
    EXPECT_EQ(offer.checkTitle, L"<IDS_SENDFILE_MORE_FILES_NOASK>");

    // A single conflicting file has no check box.
    nextScript = nullptr;
    // The script was cleared just before, because it refers to loop variables that no longer
    // exist. The box then reports no answer, which becomes 0. With a count of 1 there is nothing
    // further to apply the choice to, so the check box title stays unset.
    EXPECT_EQ(connector->AskFileAlreadyExists(L"b.txt", 1).first, 0);
    EXPECT_TRUE(boxes.back()->checkTitle.empty());
}

TEST_F(SendFileConnectorTest, ErrorsAreShownOnTheMainThreadAndEveryBoxClosesWithTheConnector)
{
    auto connector = Attached();
    connector->DisplayError(L"disk full");
    // Not even the box is created before the main queue runs; the call itself just posts.
    EXPECT_TRUE(boxes.empty());
    RunMainQueue();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->title, L"<IDS_SEND_FILE_CAPTION>");
    EXPECT_EQ(boxes[0]->message, L"disk full");
    EXPECT_EQ(boxes[0]->buttons, (std::map<int, std::wstring>{{0, L"IDS_OK"}}));
    EXPECT_EQ(boxes[0]->focus, 0);
    EXPECT_EQ(boxes[0]->icon, 2);
    EXPECT_EQ(boxes[0]->shown, 1);

    // No script is set, so the question returns at once without an answer. It serves to give the
    // connector a second box besides the error box.
    connector->AskFileAlreadyExists(L"a", 1);
    connector->CloseAllDialogs();
    // Both boxes have already returned from ShowModal, yet they are closed: the connector keeps
    // track of its boxes beyond their display.
    EXPECT_EQ(boxes[0]->closes, 1);
    EXPECT_EQ(boxes[1]->closes, 1);
    connector.reset();
    // The count rises from 1 to 2 because the connector's destruction closes the boxes again,
    // including those CloseAllDialogs has already closed. Closing a box twice must therefore be
    // harmless.
    EXPECT_EQ(boxes[0]->closes, 2);
    EXPECT_EQ(boxes[1]->closes, 2);
}

TEST_F(SendFileConnectorTest, WithoutBoxesQuestionsAnswerAsAClosedBoxAndSaySo)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    SendFileConnectorEnvironment environment = Environment();
    // Replaced before the connector is created, so it never sees a factory that delivers boxes.
    environment.createBox = []() -> std::shared_ptr<klshared::IMessageBox> { return nullptr; };
    const auto connector = CreateSendFileModuleConnector(kSession, environment);
    // The missing box yields the undecided choice and an unchecked state, the same as a box that
    // is closed without pressing a button.
    EXPECT_EQ(connector->AskReceiveOfferedFiles(L"a", 1, L"b"),
              std::make_pair(ISendFileModuleUIReceiver::ReceiveUndecided, false));
    EXPECT_EQ(connector->AskFileAlreadyExists(L"a", 2),
              std::make_pair(ISendFileModuleUIReceiver::ConflictUndecided, false));
    // Each of the two questions logs its own warning, hence two entries.
    EXPECT_EQ(log.CountContaining("no message box can be shown"), 2u);
}

}  // namespace
}  // namespace klgui
