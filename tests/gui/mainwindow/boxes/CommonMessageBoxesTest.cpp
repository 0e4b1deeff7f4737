#include "gui/mainwindow/boxes/CommonMessageBoxes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/FeatureNotSupportedCommand.h"
#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/ManualTimerSource.h"

namespace klgui
{
namespace
{

using Window = std::shared_ptr<klplatform::HeadlessWindow>;

std::string NoticeText(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

// The most recent window shown with that message among those made since
// `first` (numbers are handed out in order).
Window ShownWithMessage(std::int64_t first, const std::string& message)
{
    Window found;
    for (std::int64_t number = first; number < first + 200; ++number)
    {
        const auto window = klplatform::HeadlessWindow::Find(std::to_string(number));
        if (window && window->IsVisible() && window->GetLabel("Message") == message)
        {
            found = window;
        }
    }
    return found;
}

class CommonMessageBoxesTest : public ::testing::Test
{
protected:
    CommonMessageBoxesTest() { MessageBoxEnvironment::Set({nullptr, m_timers}); }
    ~CommonMessageBoxesTest() override { MessageBoxEnvironment::Set({}); }

    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    const std::int64_t m_first = klplatform::HeadlessWindow::Create("probe")->GetNumber();
};

TEST_F(CommonMessageBoxesTest, AnOkNoticeWithoutATitleIsTitledByItsKindAndClosesWithItsHandler)
{
    auto handler = std::make_shared<CKLMessageBoxHandlerGUI>();
    ShowOkMessageBox(*handler, L"ok notice text", L"", 0, 0);
    const Window window = ShownWithMessage(m_first, "ok notice text");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetTitle(), NoticeText(L"IDS_INFORMATION"));
    EXPECT_EQ(window->GetButtonTitles(), std::vector<std::string>{NoticeText(L"IDS_OK")});
    // The owner goes away (a session object ends): its notices close.
    handler.reset();
    EXPECT_FALSE(window->IsVisible());
}

TEST_F(CommonMessageBoxesTest, TheFeatureNotice)
{
    struct Case
    {
        const char* name;
        std::function<void(klhelper::BCommand&)> add;
        std::string message;
    };
    const Case cases[] = {
        {"1 gives the standard text",
         [](klhelper::BCommand& c)
         {
             c.AddParamUInt(klhelper::featurenotsupported::kParamTextKind,
                            klhelper::featurenotsupported::kStandardText);
             c.AddParam(klhelper::featurenotsupported::kParamText, std::wstring(L"own text"));
         },
         NoticeText(L"IDS_FEATURE_NOT_SUPPORTED_BY_PARTNER")},
        {"2 gives the command's text",
         [](klhelper::BCommand& c)
         {
             c.AddParamUInt(klhelper::featurenotsupported::kParamTextKind, 2);
             c.AddParam(klhelper::featurenotsupported::kParamText,
                        std::wstring(L"the partner's own text"));
         },
         "the partner's own text"},
        {"none gives the command's text",
         [](klhelper::BCommand& c)
         { c.AddParam(klhelper::featurenotsupported::kParamText, std::wstring(L"only a text")); },
         "only a text"},
        {"nothing gives an empty text", [](klhelper::BCommand&) {}, ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        CKLMessageBoxHandlerGUI handler;
        klhelper::BCommand command(47);
        test.add(command);
        ShowFeatureNotSupportedMessageBox(handler, command);
        const Window window = ShownWithMessage(m_first, test.message);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->GetTitle(), NoticeText(L"IDS_FEATURE_NOT_SUPPORTED_CAPTION"));
        EXPECT_EQ(window->GetButtonTitles(), std::vector<std::string>{NoticeText(L"IDS_OK")});
    }
}

TEST_F(CommonMessageBoxesTest, AQuestionIsTrueOnlyForTheFirstButton)
{
    struct Case
    {
        const char* name;
        // Acts on the shown question; empty closes it from elsewhere.
        std::string press;
        bool expected;
    };
    const Case cases[] = {
        {"first button", NoticeText(L"IDS_BUTTON_SWITCH"), true},
        {"second button", NoticeText(L"IDS_CANCEL"), false},
        {"closed without a button", "", false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        kltest::MainThreadTestLoop main;
        SetMainThreadCall(main.call);
        MessageBoxEnvironment::Set({main.loop.get(), m_timers});
        main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
        const std::string message = std::string("question: ") + test.name;
        bool answer = !test.expected;
        const int status = main.RunWith(
            [&]
            {
                main.loop->Post(
                    [&]
                    {
                        const Window window = ShownWithMessage(m_first, message);
                        ASSERT_TRUE(window);
                        if (!test.press.empty())
                        {
                            EXPECT_TRUE(window->Press(test.press));
                        }
                        else
                        {
                            // The program ends under the question: it
                            // closes without a button.
                            main.loop->Stop(0);
                        }
                    });
                answer = ShowQuestionMessageBox(klhelper::Utf8ToWString(message), L"Q", 45, 2);
                main.loop->Stop(0);
            });
        SetMainThreadCall(nullptr);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(answer, test.expected);
    }
}

}  // namespace
}  // namespace klgui
