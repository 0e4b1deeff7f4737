#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "gui/mainwindow/boxes/CMessageBoxController.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/widgets/control/LeaveOrEndQuestion.h"
#include "gui/widgets/control/SCollabConfig.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/FakeMessageBoxInterface.h"
#include "tests/support/media/RecordingRemoteAudioReceiver.h"

namespace klgui
{
namespace client_information_boxes_test
{
using klhelper::BCommand;

constexpr std::uint32_t kBoxSession = 6310;
constexpr std::uint32_t kSendsRemoteAudio = 0x20;

class CClientInformationBoxesTest : public kltest::ClientFixture
{
protected:
    CClientInformationBoxesTest() : ClientFixture(kBoxSession), boxes(endpoint)
    {
        boxes.ReceiveLocally();
        MessageBoxEnvironment::Set({nullptr, timers});
        client->SetPseudoSocket(socket);
    }
    ~CClientInformationBoxesTest() override
    {
        client.reset();
        MessageBoxEnvironment::Set({});
    }

    static std::shared_ptr<klplatform::HeadlessWindow> WindowOf(
        const std::shared_ptr<CMessageBoxImpl>& box)
    {
        const auto controller = box ? box->GetContent()->GetController() : nullptr;
        return controller ? controller->GetWindow() : nullptr;
    }
    static std::string Text(const wchar_t* id)
    {
        return klhelper::WStringToUtf8(TranslateStringID(id));
    }

    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
    std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
    // The session closes its boxes when it goes: the interface outlives it.
    kltest::FakeMessageBoxInterface boxes;
};

TEST_F(CClientInformationBoxesTest, RemoteAudioPlaysWhenThePartnerSendsItAndIsExplainedOtherwise)
{
    struct Case
    {
        const char* name;
        std::uint32_t capabilities;
        bool withReceiver;
        bool playing;
        bool boxShown;
    };
    const Case cases[] = {
        {"partner sends, receiver plays", kSendsRemoteAudio, true, true, false},
        {"partner sends, nothing to play with", kSendsRemoteAudio, false, false, false},
        {"partner cannot send", 0x1F, true, false, true},
        {"partner cannot send, no receiver", 0, false, false, true},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        param->incomingSession.partnerCapabilities = each.capabilities;
        auto audio = std::make_shared<kltest::RecordingRemoteAudioReceiver>();
        client->SetRemoteAudioReceiver(each.withReceiver ? audio : nullptr);
        const std::size_t before = boxes.Requests().size();

        client->ShowFeatureNotAvailable();

        EXPECT_EQ(audio->enabled, each.playing);
        ASSERT_EQ(boxes.Requests().size(), before + (each.boxShown ? 1 : 0));
        if (each.boxShown)
        {
            const BCommand box = boxes.Requests().back();
            EXPECT_EQ(box.GetParamString(18).second, L"IDS_FEATURE_NOT_AVAILABLE");
            EXPECT_EQ(box.GetParamString(19).second, L"IDS_FEATURE_NOT_AVAILABLE_INFORMATION");
            EXPECT_EQ(box.GetParamString(24).second, L"IDS_OK");
            EXPECT_EQ(box.GetParamString(25).second, L"IDS_MORE_INFORMATION");
            EXPECT_FALSE(box.HasParam(26));
        }
    }
}

TEST_F(CClientInformationBoxesTest, TheCloseQuestionAnswersTheChosenButtonsValue)
{
    struct Case
    {
        const char* name;
        SCollabConfigCloseDialog dialog;
        std::vector<const wchar_t*> buttons;
        const wchar_t* pressed;
        int value;
    };
    const SCollabConfigCloseDialog leaveOrEnd{
        true, L"IDS_COLLAB_DIALOG_END_MEETING_FOR_EVERYONE", 32, 1, 31, 2};
    const SCollabConfigCloseDialog endOnly{
        true, L"IDS_COLLAB_DIALOG_END_REMOTECONTROL_FOR_EVERYONE", 38, 2, 0, 0};
    const Case cases[] = {
        {"first answer",
         leaveOrEnd,
         {L"IDS_BUTTON_LEAVE_MEETING", L"IDS_CANCEL", L"IDS_BUTTON_END_MEETING"},
         L"IDS_BUTTON_LEAVE_MEETING",
         1},
        {"third answer",
         leaveOrEnd,
         {L"IDS_BUTTON_LEAVE_MEETING", L"IDS_CANCEL", L"IDS_BUTTON_END_MEETING"},
         L"IDS_BUTTON_END_MEETING",
         2},
        {"cancel",
         leaveOrEnd,
         {L"IDS_BUTTON_LEAVE_MEETING", L"IDS_CANCEL", L"IDS_BUTTON_END_MEETING"},
         L"IDS_CANCEL",
         0},
        {"one answer and cancel",
         endOnly,
         {L"IDS_BUTTON_END_REMOTECONTROL", L"IDS_CANCEL"},
         L"IDS_BUTTON_END_REMOTECONTROL",
         2},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        std::vector<int> answers;
        ASSERT_TRUE(client->ShowCloseDialog(each.dialog,
                                            [&answers](int value) { answers.push_back(value); }));
        const auto window = WindowOf(LeaveOrEndQuestion::GetQuestionBox(kBoxSession));
        ASSERT_TRUE(window);
        std::vector<std::string> expected;
        for (const wchar_t* id : each.buttons)
        {
            expected.push_back(Text(id));
        }
        auto titles = window->GetButtonTitles();
        std::sort(titles.begin(), titles.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(titles, expected);

        ASSERT_TRUE(window->Press(Text(each.pressed)));
        EXPECT_EQ(answers, std::vector<int>{each.value});
        EXPECT_FALSE(LeaveOrEndQuestion::IsAsking(kBoxSession));
    }
}

TEST_F(CClientInformationBoxesTest, TheWaitedForCloseQuestionReturnsTheChosenButtonsValue)
{
    struct Case
    {
        const char* name;
        const wchar_t* pressed;
        int value;
    };
    const SCollabConfigCloseDialog dialog{
        true, L"IDS_COLLAB_DIALOG_END_MEETING_FOR_EVERYONE", 32, 1, 31, 2};
    const Case cases[] = {
        {"first answer", L"IDS_BUTTON_LEAVE_MEETING", 1},
        {"third answer", L"IDS_BUTTON_END_MEETING", 2},
        {"cancel", L"IDS_CANCEL", 0},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        kltest::MainThreadTestLoop main;
        SetMainThreadCall(main.call);
        MessageBoxEnvironment::Set({main.loop.get(), timers});
        bool pressed = false;
        int value = -1;
        main.RunWith(
            [&]
            {
                // Runs once the box is up, inside its wait.
                main.loop->Post(
                    [&]
                    {
                        const auto window =
                            WindowOf(LeaveOrEndQuestion::GetQuestionBox(kBoxSession));
                        pressed = window && window->Press(Text(each.pressed));
                        if (!pressed)
                        {
                            client->CloseAllMessageBoxes();
                        }
                    });
                value = client->ShowCloseDialogModal(dialog);
                main.loop->Stop(0);
            });
        SetMainThreadCall(nullptr);
        MessageBoxEnvironment::Set({nullptr, timers});
        EXPECT_TRUE(pressed);
        EXPECT_EQ(value, each.value);
        EXPECT_FALSE(LeaveOrEndQuestion::IsAsking(kBoxSession));
    }
}

TEST_F(CClientInformationBoxesTest, NoWaitedForCloseQuestionWhileOneIsOpen)
{
    const SCollabConfigCloseDialog dialog{true, L"IDS_COLLAB_DIALOG_LEAVE_MEETING", 32, 1, 0, 0};
    std::vector<int> first;
    ASSERT_TRUE(client->ShowCloseDialog(dialog, [&first](int value) { first.push_back(value); }));
    const auto box = LeaveOrEndQuestion::GetQuestionBox(kBoxSession);
    EXPECT_EQ(client->ShowCloseDialogModal(dialog), 0);
    EXPECT_EQ(LeaveOrEndQuestion::GetQuestionBox(kBoxSession), box);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(client->ShowCloseDialogModal({true, L"IDS_COLLAB_DIALOG_LEAVE_MEETING", 0, 1, 0, 0}),
              0);
    client->CloseAllMessageBoxes();
    EXPECT_EQ(first, std::vector<int>{0});
}

TEST_F(CClientInformationBoxesTest, AnOpenCloseQuestionKeepsASecondOneAndTheSessionsEndClosesIt)
{
    const SCollabConfigCloseDialog dialog{true, L"IDS_COLLAB_DIALOG_LEAVE_MEETING", 32, 1, 0, 0};
    std::vector<int> first;
    std::vector<int> second;
    ASSERT_TRUE(client->ShowCloseDialog(dialog, [&first](int value) { first.push_back(value); }));
    const auto box = LeaveOrEndQuestion::GetQuestionBox(kBoxSession);
    EXPECT_FALSE(
        client->ShowCloseDialog(dialog, [&second](int value) { second.push_back(value); }));
    EXPECT_EQ(LeaveOrEndQuestion::GetQuestionBox(kBoxSession), box);

    // The session's boxes close with it: the open question answers Cancel.
    client->CloseAllMessageBoxes();
    EXPECT_EQ(first, std::vector<int>{0});
    EXPECT_TRUE(second.empty());
    EXPECT_FALSE(LeaveOrEndQuestion::IsAsking(kBoxSession));
}

TEST_F(CClientInformationBoxesTest, ACloseQuestionWithoutAFirstAnswerShowsNothing)
{
    bool answered = false;
    EXPECT_FALSE(client->ShowCloseDialog({true, L"IDS_COLLAB_DIALOG_LEAVE_MEETING", 0, 1, 31, 2},
                                         [&answered](int) { answered = true; }));
    EXPECT_FALSE(LeaveOrEndQuestion::IsAsking(kBoxSession));
    EXPECT_FALSE(answered);
}

}  // namespace client_information_boxes_test
}  // namespace klgui
