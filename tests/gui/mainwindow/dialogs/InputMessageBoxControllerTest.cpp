#include "gui/mainwindow/dialogs/InputMessageBoxController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"

namespace klgui
{
namespace
{

std::string DialogText(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

class InputMessageBoxControllerTest : public ::testing::Test
{
protected:
    InputMessageBoxControllerTest()
    {
        SetMainThreadCall(m_main.call);
        MessageBoxEnvironment::Set({m_main.loop.get(), nullptr});
        m_main.loop->PostDelayed(std::chrono::seconds(20), [this] { m_main.loop->Stop(1); });
    }
    ~InputMessageBoxControllerTest() override
    {
        MessageBoxEnvironment::Set({});
        SetMainThreadCall(nullptr);
    }

    kltest::MainThreadTestLoop m_main;
};

TEST_F(InputMessageBoxControllerTest, OKAnswersTheTypedTextAndCancelDoesNot)
{
    struct Case
    {
        const char* name;
        const wchar_t* button;
        int code;
    };
    const Case cases[] = {{"OK", L"IDS_OK", DialogBaseWindowController::kCodeOK},
                          {"Cancel", L"IDS_CANCEL", DialogBaseWindowController::kCodeCancel}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const auto dialog = std::make_shared<InputMessageBoxController>(L"Title", L"Folder name:");
        const auto& window = dialog->GetWindow();
        EXPECT_EQ(window->GetTitle(), "Title");
        EXPECT_EQ(window->GetLabel("Prompt").value_or("?"), "Folder name:");
        int code = -1;
        const int status = m_main.RunWith(
            [&]
            {
                m_main.loop->Post(
                    [&]
                    {
                        dialog->SetResultText(L"New folder");
                        EXPECT_EQ(window->GetLabel("Text").value_or("?"), "New folder");
                        EXPECT_TRUE(window->Press(DialogText(test.button)));
                    });
                code = dialog->RunModal();
                m_main.loop->Stop(0);
            });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(code, test.code);
        EXPECT_EQ(dialog->GetResultText(), L"New folder");
    }
}

TEST_F(InputMessageBoxControllerTest, AskingIsASheetOnTheCallersWindowAndCancelGivesNoText)
{
    const auto parent = klplatform::HeadlessWindow::Create("parent of the input dialog");
    parent->Show();
    std::wstring answer = L"?";
    std::shared_ptr<klplatform::HeadlessWindow> sheet;
    const int status = m_main.RunWith(
        [&]
        {
            m_main.loop->Post(
                [&]
                {
                    // The dialog's window is the next one made.
                    sheet =
                        klplatform::HeadlessWindow::Find(std::to_string(parent->GetNumber() + 1));
                    ASSERT_TRUE(sheet);
                    EXPECT_EQ(sheet->GetSheetParent(), parent->GetNumber());
                    EXPECT_EQ(sheet->GetLabel("Prompt").value_or("?"), "Name:");
                    EXPECT_TRUE(sheet->PressKey("\x1b"));
                });
            answer = InputMessageBoxController::AskForText(parent->GetNumber(), L"Name:");
            m_main.loop->Stop(0);
        });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(answer, L"");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->GetSheetParent(), 0);
    EXPECT_FALSE(sheet->IsVisible());
}

}  // namespace
}  // namespace klgui
