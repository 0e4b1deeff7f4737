#include "gui/edition/ipc/MainWindowGuiCommandHandler.h"

#include <gtest/gtest.h>

#include "gui/mainwindow/CAdHandler.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/edition/MainWindowFixture.h"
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

    void SendMainWindowRequest(std::optional<std::uint32_t> subRequest, std::uint32_t mask = 0)
    {
        BCommand request(Control_MainWindowCreated, ClassControl, nullptr);
        request.AddParamUInt(BCommand::kParamCommandId, ++m_requestID);
        if (subRequest)
        {
            request.AddParamUInt(1, *subRequest);
        }
        if (mask != 0)
        {
            request.AddParamUInt(2, mask);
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
            answers.emplace_back(answer.GetParamUInt(BCommand::kParamRequestId).second,
                                 answer.GetParamUChar(3).second,
                                 answer.GetParamUInt(ParamTargetMask).second);
        }
        return answers;
    }

    kltest::MainWindowFixture m_main;
    kltest::LinkedInterface m_interface;
    std::shared_ptr<MainWindowGuiCommandHandler> m_handler;
    std::uint32_t m_requestID = 700;
};

TEST_F(MainWindowGuiCommandHandlerTest, ShowsAnswersItsVisibilityAndMinimises)
{
    const auto window = m_main.m_controller->GetWindow();
    ASSERT_FALSE(window->IsVisible());
    SendMainWindowRequest(2, ProcessTypeDesktop);

    SendMainWindowRequest(std::nullopt);
    EXPECT_TRUE(window->IsVisible());
    SendMainWindowRequest(2, ProcessTypeDesktop | ProcessTypeExternalApi);

    SendMainWindowRequest(5);
    EXPECT_TRUE(m_main.m_controller->IsMiniaturized());

    // Only sub-request 2 is answered, to the mask it names.
    ASSERT_TRUE(kltest::WaitUntil([this] { return VisibilityAnswers().size() >= 2; }));
    using Answer = std::tuple<std::uint32_t, std::uint8_t, std::uint32_t>;
    EXPECT_EQ(VisibilityAnswers(),
              (std::vector<Answer>{{701, 0, ProcessTypeDesktop},
                                   {703, 1, ProcessTypeDesktop | ProcessTypeExternalApi}}));
}

TEST_F(MainWindowGuiCommandHandlerTest, TheInAppMessageRequestEvaluatesBothTriggers)
{
    const auto before = CAdHandler::GetInstance()->GetTriggers().size();
    SendMainWindowRequest(1);
    const auto triggers = CAdHandler::GetInstance()->GetTriggers();
    ASSERT_EQ(triggers.size(), before + 2);
    EXPECT_EQ(triggers[before], std::make_pair(1, 0));
    EXPECT_EQ(triggers[before + 1], std::make_pair(5, 1));
}

TEST_F(MainWindowGuiCommandHandlerTest, WithoutTheMainWindowNothingIsShownButVisibilityIsAnswered)
{
    const auto window = m_main.m_controller->GetWindow();
    SetMainWindow(nullptr);
    m_main.m_mainWindow->Shutdown();
    m_handler = MainWindowGuiCommandHandler::Create(std::weak_ptr<CMainWindow>(), m_interface.link,
                                                    [](std::function<void()> work) { work(); });
    SendMainWindowRequest(std::nullopt);
    SendMainWindowRequest(2, ProcessTypeDesktop);
    EXPECT_FALSE(window->IsVisible());
    ASSERT_TRUE(kltest::WaitUntil([this] { return !VisibilityAnswers().empty(); }));
    EXPECT_EQ(std::get<1>(VisibilityAnswers().front()), 0);
}

}  // namespace
}  // namespace klgui
