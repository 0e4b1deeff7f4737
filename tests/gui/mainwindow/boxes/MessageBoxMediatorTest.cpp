#include "gui/mainwindow/boxes/MessageBoxMediator.h"

#include <gtest/gtest.h>

#include "app/text/TranslateStringID.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klgui
{
namespace
{

TEST(MessageBoxMediatorTest, PlaceholdersAreFilledOnceFromLeftToRight)
{
    const std::wstring tag = L"@@CUSTOM_DISPLAY_NAME@@";
    const struct
    {
        std::vector<std::wstring> replacements;
        std::wstring text;
        std::wstring result;
    } cases[] = {
        {{L"a", L"b"}, L"%s and %s", L"a and b"},
        {{L"a"}, L"%s and %s", L"a and %s"},
        {{L"a", L"b", L"c"}, L"%s", L"a"},
        {{}, L"100%s", L"100%s"},
        // Inserted text is never searched again.
        {{L"x%sy", L"b"}, L"%s|%s", L"x%sy|b"},
        {{L"@@CUSTOM_DISPLAY_NAME@@", L"12", L"Ann"}, L"%s " + tag, L"@@CUSTOM_DISPLAY_NAME@@ Ann"},
        // A tag takes an account number and a fallback name.
        {{L"12", L"Ann"}, L"Hello " + tag + L"!", L"Hello Ann!"},
        {{L"12", L""}, tag, L"<unknown user>"},
        {{L"nope", L"Bob"}, tag, L"Bob"},
        {{L"12"}, tag, tag},
        {{L"1", L"A", L"2", L"B"}, tag + L"+" + tag, L"A+B"},
        // Plain placeholders take their entries first.
        {{L"p", L"1", L"A"}, tag + L" %s", L"A p"},
        // An unknown tag stays, and every later one with it.
        {{L"1", L"A", L"2", L"B"}, tag + L" @@OTHER@@ " + tag, L"A @@OTHER@@ " + tag},
        {{L"1", L"A"}, L"@@OTHER@@ " + tag, L"@@OTHER@@ " + tag},
        {{L"x"}, L"", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(MessageBoxMediator::ReplacePlaceholders(c.replacements, c.text), c.result);
    }
}

TEST(MessageBoxMediatorTest, ButtonTypesGiveTheirTranslatedTitles)
{
    const struct
    {
        int type;
        const wchar_t* id;
    } cases[] = {{1, L"IDS_OK"},
                 {2, L"IDS_CANCEL"},
                 {21, L"IDS_BUDDY_CHAT_MENU_CONNECT"},
                 {33, L"IDS_BUTTON_ACTIVATE"},
                 {41, L"IDS_BUTTON_CLOSE_AND_REMOVE"},
                 {46, L"IDS_ACCEPT"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(MessageBoxMediator::TitleForButtonType(c.type), TranslateStringID(c.id));
    }
    for (const int unknown : {0, 28, 47, -1})
    {
        EXPECT_EQ(MessageBoxMediator::TitleForButtonType(unknown), L"Undefined");
    }
}

TEST(MessageBoxMediatorTest, RemoteInputIsBlockedOverAShownWindowOnly)
{
    const auto endpoint = std::make_shared<kltest::RecordingIpcEndpoint>(2, 1 | 4);
    kltest::ScopedIpcEndpoint scope(endpoint);
    MessageBoxMediator::BlockRemoteInput(0);
    MessageBoxMediator::UnblockRemoteInput(-3);
    EXPECT_TRUE(endpoint->TakeSent().empty());

    MessageBoxMediator::BlockRemoteInput(17);
    MessageBoxMediator::UnblockRemoteInput(17);
    const auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index)
    {
        SCOPED_TRACE(index);
        const auto& command = sent[index].command;
        EXPECT_EQ(sent[index].mask, 4u);
        EXPECT_EQ(command.GetCommandType(), 38);
        EXPECT_EQ(command.GetParamUChar(254).second, 1);
        EXPECT_EQ(command.GetParamUChar(1), std::make_pair(1u, std::uint8_t(index == 0 ? 1 : 0)));
        EXPECT_EQ(command.GetParamUInt(2), std::make_pair(4u, 17u));
    }
}

}  // namespace
}  // namespace klgui
