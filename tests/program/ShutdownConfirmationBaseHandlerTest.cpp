#include "program/ShutdownConfirmationBaseHandler.h"

#include <gtest/gtest.h>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/records/IMessageBox.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"

namespace
{

class QuitQuestion : public ShutdownConfirmationBaseHandler
{
public:
    bool NeedsConfirmation() override { return true; }
    bool AskForConfirmation() override
    {
        return ShowConfirmationMessageBox(L"IDS_QUIT", L"IDS_QUIT", klshared::IMessageBox::MBBtnOK,
                                          klshared::IMessageBox::MBBtnDeny);
    }
};

// Shows the question on a main loop of its own and presses the button of
// that title once the box is up; the handler's answer.
bool AnswerWith(int buttonType)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    klgui::MessageBoxEnvironment::Set({main.loop.get(), nullptr});
    const std::string title = klhelper::WStringToUtf8(TranslateStringID(L"IDS_QUIT"));
    const std::string button = klhelper::WStringToUtf8(klshared::GetMessageBoxButtonText(
        buttonType, [](const std::wstring& id) { return TranslateStringID(id.c_str()); }));
    std::vector<std::string> buttons;
    bool answer = false;
    main.RunWith(
        [&]
        {
            main.loop->Post(
                [&]
                {
                    for (const auto& window : klplatform::HeadlessWindow::All())
                    {
                        if (window->GetTitle() == title && window->IsVisible())
                        {
                            buttons = window->GetButtonTitles();
                            window->Press(button);
                        }
                    }
                });
            answer = QuitQuestion().AskForConfirmation();
            main.loop->Stop(0);
        });
    klgui::MessageBoxEnvironment::Set({});
    SetMainThreadCall(nullptr);
    EXPECT_EQ(3u, buttons.size());
    return answer;
}

TEST(ShutdownConfirmationBaseHandlerTest, OnlyTheDefaultButtonConfirms)
{
    EXPECT_TRUE(AnswerWith(klshared::IMessageBox::MBBtnOK));
    EXPECT_FALSE(AnswerWith(klshared::IMessageBox::MBBtnDeny));
    EXPECT_FALSE(AnswerWith(klshared::IMessageBox::MBBtnCancel));
}

}  // namespace
