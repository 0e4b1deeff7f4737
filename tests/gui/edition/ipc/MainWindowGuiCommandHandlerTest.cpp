/*
 * Drives the handler for the main window's control command through a linked interface, the way a
 * request from another process would arrive. The fixture's helper builds a request, sends it and
 * lets the link settle, and a second helper reads back the visibility answers. The effects are
 * then read from the window controller, from the process-wide ad handler or from those answers.
 * Request IDs count up with each request sent, so an answer can be matched to the request that
 * caused it.
 */
#include "gui/edition/ipc/MainWindowGuiCommandHandler.h"

#include <gtest/gtest.h>

#include "core/wire/ipc/IpcControlCommands.h"
#include "gui/mainwindow/ads/CAdHandler.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/edition/MainWindowFixture.h"
#include "tests/gui/support/FakeAdDisplayPoint.h"
#include "tests/gui/support/LinkedInterface.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using namespace klhelper::ipclink;

class MainWindowGuiCommandHandlerTest : public ::testing::Test
{
protected:
    MainWindowGuiCommandHandlerTest()
    {
        // Main-thread work runs where it is posted; the window layer is
        // headless.
        m_handler = MainWindowGuiCommandHandler::Create(m_main.m_mainWindow, m_interface.link,
                                                        [](std::function<void()> work) { work(); });
    }

    // Uses up one request ID per call, starting at 701, whether or not the request gets an answer.
    // Tests that compare answers by ID therefore depend on the number and order of these calls.
    void SendMainWindowRequest(std::optional<std::uint32_t> subRequest, std::uint32_t mask = 0)
    {
        BCommand request(Control_MainWindowCreated, ClassControl, nullptr);
        request.AddParamUInt(BCommand::kParamCommandId, ++m_requestID);
        // Without a sub-request the parameter is left out altogether. That is a request of its
        // own, which shows the window, and not the same as sending a 0.
        if (subRequest)
        {
            request.AddParamUInt(klhelper::ipccontrol::mainwindow::kRequest, *subRequest);
        }
        // A mask of 0 is not sent, so the handler sees a request that names no target.
        if (mask != 0)
        {
            request.AddParamUInt(klhelper::ipccontrol::mainwindow::kAnswerMask, mask);
        }
        m_interface.Send(request);
        m_interface.Settle();
    }

    // The answers to sub-request 2: (request ID, visible, target mask).
    std::vector<std::tuple<std::uint32_t, std::uint8_t, std::uint32_t>> VisibilityAnswers() const
    {
        std::vector<std::tuple<std::uint32_t, std::uint8_t, std::uint32_t>> answers;
        for (const BCommand& answer : m_interface.Sent(Control_MainWindowCreated))
        {
            answers.emplace_back(
                answer.GetParamUInt(BCommand::kParamRequestId).second,
                answer.GetParamUChar(klhelper::ipccontrol::mainwindow::kVisible).second,
                answer.GetParamUInt(ParamTargetMask).second);
        }
        return answers;
    }

    // Members are destroyed in reverse order, so the handler goes before the link and the main
    // window it was created with.
    kltest::MainWindowFixture m_main;
    kltest::LinkedInterface m_interface;
    std::shared_ptr<MainWindowGuiCommandHandler> m_handler;
    std::uint32_t m_requestID = 700;
};

TEST_F(MainWindowGuiCommandHandlerTest, ShowsAnswersItsVisibilityAndMinimises)
{
    const auto window = m_main.m_controller->GetWindow();
    ASSERT_FALSE(window->IsVisible());
    // This is request 701, sent while the window is still hidden, so its answer has to carry
    // visible 0.
    SendMainWindowRequest(2, ProcessTypeDesktop);

    SendMainWindowRequest(std::nullopt);
    EXPECT_TRUE(window->IsVisible());
    // Request 702 has shown the window, so this one, 703, is answered with visible 1. It names two
    // targets to check that the whole mask comes back.
    SendMainWindowRequest(2, ProcessTypeDesktop | ProcessTypeExternalApi);

    SendMainWindowRequest(5);
    EXPECT_TRUE(m_main.m_controller->IsMiniaturized());

    // Only sub-request 2 is answered, to the mask it names.
    ASSERT_TRUE(kltest::WaitUntil([this] { return VisibilityAnswers().size() >= 2; }));
    using Answer = std::tuple<std::uint32_t, std::uint8_t, std::uint32_t>;
    // Comparing the whole list also catches an extra answer: 702 and 704 must not appear in it.
    EXPECT_EQ(VisibilityAnswers(),
              (std::vector<Answer>{{701, 0, ProcessTypeDesktop},
                                   {703, 1, ProcessTypeDesktop | ProcessTypeExternalApi}}));
}

TEST_F(MainWindowGuiCommandHandlerTest, TheInAppMessageRequestSwitchesPlacesOneAndFive)
{
    // The process-wide handler, with one message for each of the places 1,
    // 5, 6 and 7, in that order.
    klgui::CAdHandler::Release();
    // The factory has to be in place before the list is processed, so that the messages get fake
    // display points instead of real ones.
    klgui::CAdHandler::SetDisplayFactory(
        [](int id, const std::wstring& address, int place)
        { return std::make_shared<kltest::FakeAdDisplayPoint>(id, address, place); });
    const auto ads = klgui::CAdHandler::GetInstance();
    ads->ProcessListAnswer(
        R"({"validHours": 24, "loadTimeout_msec": 0, "ads": [)"
        R"({"dp": 1, "url": "http://127.0.0.1/1"}, {"dp": 5, "url": "http://127.0.0.1/5"},)"
        R"({"dp": 6, "url": "http://127.0.0.1/6"}, {"dp": 7, "url": "http://127.0.0.1/7"}]})");
    klgui::CAdHandler::SetDisplayFactory(nullptr);
    // The IDs follow the order of the list: ids[0] belongs to place 1, ids[1] to place 5, ids[2]
    // to place 6 and ids[3] to place 7.
    const auto ids = ads->GetMessageIDs();
    ASSERT_EQ(ids.size(), 4u);
    // Sets the starting point, with place 1 showing the message of place 7 and place 5 its own.
    // The request must then turn both around: place 1 goes from ids[3] to ids[0], and place 5 from
    // ids[1] to ids[2].
    ads->OnTrigger(1, 1);
    ASSERT_EQ(ads->GetMessageForPlace(1, false), ids[3]) << "place 1 served by place 7";
    ASSERT_EQ(ads->GetMessageForPlace(5, false), ids[1]);

    SendMainWindowRequest(1);

    EXPECT_EQ(ads->GetMessageForPlace(1, false), ids[0]);
    EXPECT_EQ(ads->GetMessageForPlace(5, false), ids[2]) << "place 5 served by place 6";
    // The handler is shared by the whole process, so it is shut down and released here to keep
    // these messages out of later tests.
    ads->Shutdown();
    klgui::CAdHandler::Release();
}

TEST_F(MainWindowGuiCommandHandlerTest, WithoutTheMainWindowNothingIsShownButVisibilityIsAnswered)
{
    // Fetched before the shutdown, so that the check at the end still has the window to look at.
    const auto window = m_main.m_controller->GetWindow();
    SetMainWindow(nullptr);
    m_main.m_mainWindow->Shutdown();
    // Replaces the fixture's handler by one whose weak pointer is empty from the start, which
    // stands for a main window that is already gone.
    m_handler = MainWindowGuiCommandHandler::Create(std::weak_ptr<CMainWindow>(), m_interface.link,
                                                    [](std::function<void()> work) { work(); });
    SendMainWindowRequest(std::nullopt);
    SendMainWindowRequest(2, ProcessTypeDesktop);
    EXPECT_FALSE(window->IsVisible());
    // The ASSERT also guards the next line, as front() on an empty list is undefined.
    ASSERT_TRUE(kltest::WaitUntil([this] { return !VisibilityAnswers().empty(); }));
    EXPECT_EQ(std::get<1>(VisibilityAnswers().front()), 0);
}

}  // namespace
}  // namespace klgui
