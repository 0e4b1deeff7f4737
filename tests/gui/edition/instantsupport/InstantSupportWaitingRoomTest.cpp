#include "gui/edition/instantsupport/InstantSupportWaitingRoom.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/edition/MainWindowFixture.h"

namespace
{

std::string StandardMessage()
{
    return klhelper::WStringToUtf8(TranslateStringID(L"IDS_INSTANT_SUPPORT_WAITING_ROOM_MESSAGE"));
}

class InstantSupportWaitingRoomTest : public ::testing::Test
{
protected:
    InstantSupportWaitingRoomTest() { SetMainThreadCall(m_main.call); }
    ~InstantSupportWaitingRoomTest() override { SetMainThreadCall(nullptr); }

    std::shared_ptr<klgui::InstantSupportWaitingRoom> Make(const std::wstring& text,
                                                           bool useStandardText)
    {
        return std::make_shared<klgui::InstantSupportWaitingRoom>(text, useStandardText,
                                                                  [this] { ++m_aborts; });
    }

    kltest::MainThreadTestLoop m_main;
    int m_aborts = 0;
};

TEST_F(InstantSupportWaitingRoomTest, TheCustomTextShowsOnlyWhenGivenAndNotSuppressed)
{
    ASSERT_FALSE(StandardMessage().empty());
    struct TextCase
    {
        std::wstring text;
        bool useStandardText;
        std::string shown;
    };
    const TextCase cases[] = {
        {L"Your supporter is on the way", false, "Your supporter is on the way"},
        {L"Your supporter is on the way", true, StandardMessage()},
        {L"", false, StandardMessage()},
        {L"", true, StandardMessage()},
    };
    for (const TextCase& text : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(text.text) + (text.useStandardText ? " +" : " -"));
        const auto room = Make(text.text, text.useStandardText);
        room->Show(0);
        const auto window = room->GetWindowController()->GetWindow();
        EXPECT_TRUE(window->IsVisible());
        EXPECT_EQ(text.shown, window->GetLabel("Status").value_or(""));
    }
}

TEST_F(InstantSupportWaitingRoomTest, ClosingAbortsTheAttemptOnceAndReleasingDoesNot)
{
    auto room = Make(L"", false);
    room->Show(0);
    const auto window = room->GetWindowController()->GetWindow();
    window->PerformClose();
    window->PerformClose();
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(1, m_aborts);

    // The login releasing its window after it ended closes it without abort.
    auto second = Make(L"", false);
    second->Show(0);
    const auto secondWindow = second->GetWindowController()->GetWindow();
    second.reset();
    EXPECT_FALSE(secondWindow->IsVisible());
    EXPECT_EQ(1, m_aborts);
}

TEST_F(InstantSupportWaitingRoomTest, AWindowShownFromTheLoginsThreadAppearsOnTheMainThread)
{
    const auto room = klgui::CInstantSupportInfoWindow::Create(L"Queue position 2", false);
    EXPECT_TRUE(room->GetState());
    std::thread login([&room] { room->Show(0); });
    login.join();
    const auto window = std::static_pointer_cast<klgui::InstantSupportWaitingRoom>(room)
                            ->GetWindowController()
                            ->GetWindow();
    EXPECT_FALSE(window->IsVisible());
    m_main.RunWith([this] { m_main.loop->Stop(0); });
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ("Queue position 2", window->GetLabel("Status").value_or(""));
}

TEST_F(InstantSupportWaitingRoomTest, TheMainWindowLogicGivesLoginsThisWaitingRoom)
{
    klgui::CInstantSupportInfoWindow::SetFactory(nullptr);
    EXPECT_EQ(klgui::CInstantSupportInfoWindow::CreateInstalled(L"text", false), nullptr);
    {
        kltest::MainWindowFixture fixture(false);
        const auto room = klgui::CInstantSupportInfoWindow::CreateInstalled(L"text", true);
        ASSERT_NE(std::dynamic_pointer_cast<klgui::InstantSupportWaitingRoom>(room), nullptr);
        EXPECT_TRUE(room->GetState());
        EXPECT_EQ(room->GetText(), L"text");
        EXPECT_TRUE(room->UsesStandardText());
    }
    klgui::CInstantSupportInfoWindow::SetFactory(nullptr);
}

}  // namespace
