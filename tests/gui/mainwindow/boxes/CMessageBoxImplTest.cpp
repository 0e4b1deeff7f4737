#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/boxes/CMessageBoxController.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klgui
{
namespace
{

using Button = klshared::IMessageBox::MessageBoxButton;

class CMessageBoxImplTest : public ::testing::Test
{
protected:
    CMessageBoxImplTest() { MessageBoxEnvironment::Set({nullptr, m_timers}); }
    ~CMessageBoxImplTest() override { MessageBoxEnvironment::Set({}); }

    static std::shared_ptr<klplatform::HeadlessWindow> WindowOf(const CMessageBoxImpl& box)
    {
        const auto controller = box.GetContent()->GetController();
        return controller ? controller->GetWindow() : nullptr;
    }
    // Shows the box with a result callback that records its answers.
    void ShowRecorded(CMessageBoxImpl& box)
    {
        box.ShowWithCallback([this](Button button, bool timedOut)
                             { m_results.emplace_back(button, timedOut); });
    }

    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::vector<std::pair<Button, bool>> m_results;
};

TEST_F(CMessageBoxImplTest, TheDefaultBoxHasOneOKButtonAndNoTexts)
{
    const auto box = std::make_shared<CMessageBoxImpl>();
    EXPECT_FALSE(box->IsVisible());
    ShowRecorded(*box);
    ASSERT_TRUE(box->IsVisible());
    const auto window = WindowOf(*box);
    EXPECT_EQ(window->GetTitle(), klhelper::WStringToUtf8(TranslateStringID(L"IDS_INFORMATION")));
    EXPECT_EQ(window->GetLabel("Message"), "");
    EXPECT_EQ(window->GetButtonTitles(),
              std::vector<std::string>{klhelper::WStringToUtf8(TranslateStringID(L"IDS_OK"))});
    EXPECT_EQ(window->GetLevel(), CMessageBoxController::kFloatingWindowLevel);
    EXPECT_TRUE(window->PressKey("\r"));
    EXPECT_EQ(m_results, (std::vector<std::pair<Button, bool>>{{0, false}}));
    EXPECT_FALSE(box->IsVisible());
}

TEST_F(CMessageBoxImplTest, ButtonTypesOfZeroAreSkippedAndCancelTakesEscape)
{
    const auto box = std::make_shared<CMessageBoxImpl>(L"T", L"M", 34, 2, 0, 0, 0, 1);
    int pressed = -1;
    box->SetButton2(TranslateStringID(L"IDS_CANCEL"), [&pressed] { pressed = 1; });
    ShowRecorded(*box);
    const auto window = WindowOf(*box);
    // Printed from left to right: the default button is rightmost.
    EXPECT_EQ(window->GetButtonTitles(),
              (std::vector<std::string>{klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANCEL")),
                                        klhelper::WStringToUtf8(TranslateStringID(L"IDS_JOIN"))}));
    EXPECT_TRUE(window->PressKey("\x1b"));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(m_results, (std::vector<std::pair<Button, bool>>{{1, false}}));
}

TEST_F(CMessageBoxImplTest, CloseAndDestructionAnswerMinusOneOnce)
{
    {
        auto box = std::make_shared<CMessageBoxImpl>(L"T", L"M", 1, 0, 0, 0, 0, 1);
        ShowRecorded(*box);
        box->Close();
        box->Close();
        EXPECT_FALSE(box->IsVisible());
    }
    {
        auto box = std::make_shared<CMessageBoxImpl>(L"T", L"M", 1, 0, 0, 0, 0, 1);
        ShowRecorded(*box);
    }
    EXPECT_EQ(m_results, (std::vector<std::pair<Button, bool>>{{-1, false}, {-1, false}}));
}

TEST_F(CMessageBoxImplTest, ACountDownTitlesItsButtonThenPressesIt)
{
    const auto box = std::make_shared<CMessageBoxImpl>(L"T", L"M", 1, 2, 0, 0, 3, 1);
    int timerButtonRuns = 0;
    box->SetButton2(L"T", [&timerButtonRuns] { ++timerButtonRuns; });
    ShowRecorded(*box);
    const auto window = WindowOf(*box);
    for (const char* title : {"T (3)", "T (2)", "T (1)", "T (0)"})
    {
        SCOPED_TRACE(title);
        EXPECT_EQ(window->GetButtonTitles().front(), title);
        EXPECT_TRUE(m_results.empty());
        m_timers->Advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(timerButtonRuns, 1);
    // The window itself never reports a time-out.
    EXPECT_EQ(m_results, (std::vector<std::pair<Button, bool>>{{1, false}}));
    EXPECT_EQ(m_timers->Pending(), 0u);
}

TEST_F(CMessageBoxImplTest, APressStopsTheCountDown)
{
    const auto box = std::make_shared<CMessageBoxImpl>(L"T", L"M", 1, 2, 0, 0, 3, 1);
    ShowRecorded(*box);
    m_timers->Advance(std::chrono::seconds(1));
    EXPECT_TRUE(WindowOf(*box)->PressKey("\r"));
    m_timers->Advance(std::chrono::seconds(10));
    EXPECT_EQ(m_results, (std::vector<std::pair<Button, bool>>{{0, false}}));
}

TEST_F(CMessageBoxImplTest, NoCountDownWithZeroSeconds)
{
    const auto box = std::make_shared<CMessageBoxImpl>(L"T", L"M", 1, 2, 0, 0, 0, 1);
    ShowRecorded(*box);
    EXPECT_EQ(m_timers->Pending(), 0u);
    box->Close();
}

TEST_F(CMessageBoxImplTest, TheWindowIsSizedToTheTextAndTheButtons)
{
    const double w = klplatform::TextMetrics::kCharacterWidth;
    const struct
    {
        std::wstring message;
        double textWidth, textHeight, windowWidth;
    } cases[] = {
        {L"Short", 90, 69, 483},
        // A line break with a natural width below 500 is not wrapped.
        {L"a\n" + std::wstring(60, L'x'), 60 * w, 69, 60 * w + 118},
        // Wider: wrapped at 365 points (52 characters of 7 points).
        {L"a\n" + std::wstring(86, L'x'), 52 * w, 69, 483},
        // Without a line break the text wraps at 365 points too.
        {std::wstring(200, L'y'), 52 * w, 4 * 17, 483},
        {std::wstring(52 * 5, L'z'), 52 * w, 5 * 17, 483},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message.size());
        const auto box = std::make_shared<CMessageBoxImpl>(L"T", c.message, 1, 0, 0, 0, 0, 1);
        box->Show();
        const auto controller = box->GetContent()->GetController();
        const auto text = controller->GetTextFrame();
        EXPECT_EQ(text.width, c.textWidth);
        EXPECT_EQ(text.height, std::max(c.textHeight, 69.0));
        EXPECT_EQ(text.y, CMessageBoxController::kTextBottom);
        const auto frame = controller->GetWindow()->GetFrame();
        EXPECT_EQ(frame.width, c.windowWidth);
        EXPECT_EQ(frame.height, 86 + text.height + 20);
        box->Close();
    }
}

TEST_F(CMessageBoxImplTest, ABlockingBoxAsksTheDesktopProcessesWhileShown)
{
    const auto endpoint = std::make_shared<kltest::RecordingIpcEndpoint>(2, 1 | 4);
    kltest::ScopedIpcEndpoint scope(endpoint);
    const auto box = std::make_shared<CMessageBoxImpl>(L"T", L"M", 1, 0, 0, 0, 0, 1);
    box->SetBlockRemoteInput(true);
    box->Show();
    const auto number = static_cast<std::uint32_t>(box->GetWindowId());
    box->Close();
    const auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command.GetParamUChar(1).second, 1);
    EXPECT_EQ(sent[1].command.GetParamUChar(1).second, 0);
    for (const auto& one : sent)
    {
        EXPECT_EQ(one.command.GetCommandType(), 38);
        EXPECT_EQ(one.mask, 4u);
        EXPECT_EQ(one.command.GetParamUInt(2).second, number);
    }
}

TEST_F(CMessageBoxImplTest, TheSuppressionCheckBoxShowsAndStoresItsKey)
{
    kltest::GuiSettingsFixture settings;
    ::KLUserDefaults::SetUserSettingsResolverFactory(
        [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
    ::KLUserDefaults::ResetKLUserDefaults();
    const std::wstring key = L"CtrlLeftMouseMeansRightMouse";
    settings.Set(key, true);

    CMessageBoxImpl hidden(L"T", L"M", L"", 1, 2);
    EXPECT_TRUE(hidden.GetContent()->IsSuppressionHidden());

    CMessageBoxImpl box(L"T", L"M", key, 1, 2);
    EXPECT_FALSE(box.GetContent()->IsSuppressionHidden());
    EXPECT_EQ(box.GetContent()->GetSuppressionState(), 1);
    box.GetContent()->SetSuppressionState(0);
    EXPECT_FALSE(settings.Settings().GetBool(key));

    ::KLUserDefaults::ResetKLUserDefaults();
    ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
}

TEST_F(CMessageBoxImplTest, ABoxFromAnotherThreadCompletesWhileAModalBoxRuns)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    MessageBoxEnvironment::Set({main.loop.get(), m_timers});
    // A generous limit: a dead lock stops the loop instead of hanging.
    main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });

    const auto modal = std::make_shared<CMessageBoxImpl>(L"A", L"modal", 1, 0, 0, 0, 0, 1);
    Button modalResult = -2;
    std::atomic<bool> otherDone{false};
    std::thread other;
    const int status = main.RunWith(
        [&]
        {
            other = std::thread(
                [&]
                {
                    const auto box =
                        std::make_shared<CMessageBoxImpl>(L"B", L"other", 1, 0, 0, 0, 0, 1);
                    box->Show();
                    box->Close();
                    otherDone = true;
                    modal->Close();
                });
            modalResult = modal->ShowModal();
            main.loop->Stop(0);
        });
    other.join();
    SetMainThreadCall(nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(otherDone);
    EXPECT_EQ(modalResult, -1);
}

// A box asked for from another thread once the main thread has shut down
// (a login that fails during the quit) is not shown: the show fails, and
// the result callback that keeps the box alive while it is shown is let go,
// so that the box does not outlive the process's end.
TEST_F(CMessageBoxImplTest, AShowAfterTheMainThreadShutDownLetsTheBoxGo)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    MessageBoxEnvironment::Set({main.loop.get(), m_timers});
    main.call->Close();
    std::weak_ptr<CMessageBoxImpl> gone;
    bool failed = false;
    std::thread other(
        [&]
        {
            auto box = std::make_shared<CMessageBoxImpl>(L"T", L"too late", 1, 0, 0, 0, 0, 1);
            gone = box;
            std::shared_ptr<CMessageBoxImpl> keep = box;
            try
            {
                box->ShowWithCallback([keep](Button, bool) {});
            }
            catch (...)
            {
                failed = true;
            }
        });
    other.join();
    SetMainThreadCall(nullptr);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(gone.expired());
}

TEST_F(CMessageBoxImplTest, AModalBoxAnswersThePressedButton)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    MessageBoxEnvironment::Set({main.loop.get(), m_timers});
    const auto box = std::make_shared<CMessageBoxImpl>(L"A", L"modal", 1, 2, 0, 0, 0, 1);
    Button result = -2;
    main.RunWith(
        [&]
        {
            bool pressed = false;
            main.loop->Post(
                [&box, &pressed]
                {
                    const auto window = WindowOf(*box);
                    pressed =
                        window &&
                        window->Press(klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANCEL")));
                    if (!pressed)
                    {
                        box->Close();
                    }
                });
            result = box->ShowModal();
            EXPECT_TRUE(pressed);
            main.loop->Stop(0);
        });
    SetMainThreadCall(nullptr);
    EXPECT_EQ(result, 1);
}

// A box closed before it was shown (a close request or the shutdown that
// came first) is never shown: its window could not close again.
TEST_F(CMessageBoxImplTest, AClosedBoxIsNotShownAgain)
{
    const auto modal = std::make_shared<CMessageBoxImpl>(L"T", L"closed first", 1, 0, 0, 0, 0, 1);
    modal->Close();
    EXPECT_EQ(modal->ShowModal(), -1);
    EXPECT_FALSE(modal->IsVisible());

    const auto plain = std::make_shared<CMessageBoxImpl>(L"T", L"closed first", 1, 0, 0, 0, 0, 1);
    plain->Close();
    ShowRecorded(*plain);
    EXPECT_FALSE(plain->IsVisible());
    EXPECT_EQ(WindowOf(*plain), nullptr);
}

// The pictures of the views of that kind below `node`, depth first.
void CollectPictures(const klplatform::ViewDescription& node, std::vector<std::string>& pictures)
{
    if (node.kind == klplatform::ViewKind::Image)
    {
        pictures.push_back(node.picture.normal);
    }
    for (const auto& child : node.children)
    {
        CollectPictures(child, pictures);
    }
}

TEST_F(CMessageBoxImplTest, TheIconShowsTheKindOfTheBoxBesideItsText)
{
    const struct
    {
        int icon;
        const char* picture;
    } cases[] = {
        {0, "messagebox_information"}, {1, "messagebox_information"},
        {2, "messagebox_critical"},    {3, "messagebox_warning"},
        {4, "messagebox_information"}, {99, "messagebox_information"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.icon);
        const auto box = std::make_shared<CMessageBoxImpl>(L"T", L"Text", 1, 0, 0, 0, 0, 1);
        box->SetIcon(c.icon);
        box->Show();
        const auto window = WindowOf(*box);
        const auto content = window->GetContentView()->DescribeTree();
        std::vector<std::string> pictures;
        CollectPictures(content, pictures);
        EXPECT_EQ(pictures, std::vector<std::string>{c.picture});
        // The icon stands left of the text, and both inside the window.
        const auto text = box->GetContent()->GetController()->GetTextFrame();
        const auto frame = window->GetFrame();
        EXPECT_GE(text.x, CMessageBoxController::kIconLeft + CMessageBoxController::kIconSize);
        EXPECT_LE(text.x + text.width, frame.width);
        box->Close();
    }
}

// A box is told from the window it stands over by its title: its caption,
// or where it has none of its own (none, or the product's name that the
// main window carries) the kind its icon and buttons tell.
TEST_F(CMessageBoxImplTest, TheWindowIsTitledByItsCaptionOrItsKind)
{
    const auto text = [](const wchar_t* id)
    { return klhelper::WStringToUtf8(TranslateStringID(id)); };
    const struct
    {
        const char* name;
        std::wstring caption;
        int icon;
        int secondButton;
        std::string title;
    } cases[] = {
        {"its own caption", L"Remote support", 0, 0, "Remote support"},
        {"its own caption over a question", L"Switch sides", 3, 2, "Switch sides"},
        {"no caption", L"", 0, 0, text(L"IDS_INFORMATION")},
        {"the product's name", TranslateStringID(L"IDS_KOLMARINTH_TITLE"), 1, 0,
         text(L"IDS_INFORMATION")},
        {"the product's name, critical", TranslateStringID(L"IDS_KOLMARINTH_TITLE"), 2, 0,
         text(L"IDS_ERROR")},
        {"no caption, warning", L"", 3, 2, text(L"IDS_WARNING")},
        {"the product's name, a question", TranslateStringID(L"IDS_KOLMARINTH_TITLE"), 0, 2,
         text(L"IDS_CONFIRMATION")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto box =
            std::make_shared<CMessageBoxImpl>(c.caption, L"Text", 1, c.secondButton, 0, 0, 0, 1);
        box->SetIcon(c.icon);
        box->Show();
        const auto window = WindowOf(*box);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->GetTitle(), c.title);
        EXPECT_NE(window->GetTitle(), text(L"IDS_KOLMARINTH_TITLE"));
        box->Close();
    }
}

// The shown views of that kind, depth first.
void CollectShown(const klplatform::ViewDescription& node, klplatform::ViewKind kind,
                  std::vector<const klplatform::ViewDescription*>& found)
{
    if (node.hidden)
    {
        return;
    }
    if (node.kind == kind)
    {
        found.push_back(&node);
    }
    for (const auto& child : node.children)
    {
        CollectShown(child, kind, found);
    }
}

// An account's picture handed in takes the icon's place, before the window
// opens or while it is open; without one the icon is back.
TEST_F(CMessageBoxImplTest, AnAccountPictureTakesTheIconsPlace)
{
    auto pixels = std::make_shared<klplatform::PicturePixels>();
    pixels->width = 64;
    pixels->height = 64;
    pixels->argb.assign(64 * 64, 0xff2080c0u);
    const auto box = std::make_shared<CMessageBoxImpl>(L"T", L"Text", 1, 0, 0, 0, 0, 1);
    box->SetIcon(4);
    box->GetContent()->SetAccountPicture(
        MessageBoxContent::AccountPicture{"anna@loopback.test", "ApplicationIcon", pixels});
    box->Show();
    const auto window = WindowOf(*box);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetLabel("Picture anna@loopback.test"), "64x64");
    const auto shownOfKind = [&window](klplatform::ViewKind kind)
    {
        const auto content = window->GetContentView()->DescribeTree();
        std::vector<const klplatform::ViewDescription*> found;
        CollectShown(content, kind, found);
        std::vector<
            std::pair<klplatform::WindowFrame, std::shared_ptr<const klplatform::PicturePixels>>>
            shown;
        for (const auto* view : found)
        {
            shown.emplace_back(view->frame.value_or(klplatform::WindowFrame{}), view->pixels);
        }
        return shown;
    };
    auto pictures = shownOfKind(klplatform::ViewKind::PixelPicture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].second, pixels);
    const auto text = box->GetContent()->GetController()->GetTextFrame();
    // Where the icon stands: left of the text, level with its top.
    EXPECT_EQ(pictures[0].first,
              (klplatform::WindowFrame{CMessageBoxController::kIconLeft,
                                       text.y + text.height - CMessageBoxController::kIconSize,
                                       CMessageBoxController::kIconSize,
                                       CMessageBoxController::kIconSize}));
    EXPECT_TRUE(shownOfKind(klplatform::ViewKind::Image).empty()) << "the icon is hidden";

    box->GetContent()->SetAccountPicture(
        MessageBoxContent::AccountPicture{"anna@loopback.test", "ApplicationIcon", nullptr});
    EXPECT_EQ(window->GetLabel("Picture anna@loopback.test"), "placeholder");
    box->GetContent()->SetAccountPicture(std::nullopt);
    EXPECT_FALSE(window->GetLabel("Picture anna@loopback.test"));
    EXPECT_TRUE(shownOfKind(klplatform::ViewKind::PixelPicture).empty());
    EXPECT_EQ(shownOfKind(klplatform::ViewKind::Image).size(), 1u);
    box->Close();
    // A picture that comes after the box closed changes nothing.
    box->GetContent()->SetAccountPicture(
        MessageBoxContent::AccountPicture{"anna@loopback.test", "", pixels});
}

TEST_F(CMessageBoxImplTest, ThePersonTicksTheCheckBoxesAndTheBoxKeepsTheirStates)
{
    kltest::GuiSettingsFixture settings;
    const auto box = std::make_shared<CMessageBoxImpl>(L"T", L"Text", 1, 0, 0, 0, 0, 1);
    box->SetSuppressionKey(L"TestBoxSuppressed");
    box->SetSuppressionButton(L"Never again", false);
    box->Show();
    const auto window = WindowOf(*box);
    EXPECT_TRUE(window->PrintsLine("[ ] Never again"));
    ASSERT_TRUE(window->GetContentView()->PressText("Never again"));
    EXPECT_TRUE(window->PrintsLine("[x] Never again"));
    EXPECT_EQ(box->GetContent()->GetSuppressionState(), 1);
    ASSERT_TRUE(window->GetContentView()->PressText("Never again"));
    EXPECT_EQ(box->GetContent()->GetSuppressionState(), 0);
    box->Close();
}

}  // namespace
}  // namespace klgui
