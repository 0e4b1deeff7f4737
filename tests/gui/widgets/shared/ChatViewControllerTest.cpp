#include "gui/widgets/shared/ChatViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/widgets/shared/ChatTranscriptView.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace chat_view_controller_test
{

using klgui::ChatTranscriptView;
using klgui::ChatViewController;
using Lines = std::vector<std::string>;

// The history's pieces as they print, "<label>: <text>".
Lines HistoryLines(const ChatViewController& chat)
{
    std::vector<std::pair<std::string, std::string>> printed;
    chat.GetHistoryView()->AppendPrintedLines(printed);
    Lines lines;
    for (const auto& [label, value] : printed)
    {
        lines.push_back(label + ": " + value);
    }
    return lines;
}

// Every run of the history with its colour, row by row ("|" ends a row).
std::string RunsWithColours(const ChatTranscriptView& history)
{
    std::string out;
    const klplatform::ViewDescription scroll = history.DescribeTree();
    for (const auto& row : scroll.children.at(0).children)
    {
        for (const auto& run : row.children)
        {
            out += run.text + "{" + run.textColour + "}";
        }
        out += "|";
    }
    return out;
}

// The chat in a shown window, driven by the lines a person types.
struct ShownChat
{
    ShownChat() : window(klplatform::HeadlessWindow::Create("Chat view test"))
    {
        window->GetContentView()->AddSubview(chat.GetView());
        window->Show();
        chat.SetSendMessageBlock([this](const std::wstring& text) { sent.push_back(text); });
    }
    ~ShownChat() { window->Hide(); }
    std::string Line(const std::string& line)
    {
        const auto answer = klplatform::HandleWindowCommandLine(line);
        return answer.acted ? "" : answer.refusal;
    }

    ChatViewController chat;
    std::shared_ptr<klplatform::HeadlessWindow> window;
    std::vector<std::wstring> sent;
};

TEST(ChatViewControllerTest, HeaderAndMessageShareALineInTheirTwoColours)
{
    ChatViewController chat;
    chat.PrintMessage(L"hello", std::wstring(L"Ann: "));
    chat.PrintMessage(L"no header", std::nullopt);
    chat.PrintMessage(L"\u00e9t\u00e9 \U0001F600", std::wstring(L"Ben: "));

    EXPECT_EQ(chat.GetHistoryText(), "Ann: hello\nno header\nBen: \u00e9t\u00e9 \U0001F600\n");
    EXPECT_EQ(HistoryLines(chat), (Lines{"Heading: Ann: ", "Line: hello", "Line: no header",
                                         "Heading: Ben: ", "Line: \u00e9t\u00e9 \U0001F600"}));
    EXPECT_EQ(RunsWithColours(*chat.GetHistoryView()),
              "Ann: {KLColorChatHeaderColor}hello{KLColorChatMessageColor}|"
              "no header{KLColorChatMessageColor}|"
              "Ben: {KLColorChatHeaderColor}\u00e9t\u00e9 \U0001F600{KLColorChatMessageColor}|");
}

TEST(ChatTranscriptViewTest, LineBreaksStartNewRows)
{
    struct Case
    {
        std::vector<std::string> pieces;
        std::string runs;
    };
    const Case cases[] = {
        {{"a", "b"}, "a{x}b{x}|"},
        {{"a\n", "b"}, "a{x}|b{x}|"},
        {{"a\nb\nc"}, "a{x}|b{x}|c{x}|"},
        // An empty line shows as an empty row.
        {{"a\n", "\n", "b\n"}, "a{x}||b{x}|"},
        {{"\n"}, "|"},
        {{""}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.runs);
        ChatTranscriptView history;
        std::string all;
        for (const auto& piece : c.pieces)
        {
            history.Append(piece, "x", "Line");
            all += piece;
        }
        EXPECT_EQ(RunsWithColours(history), c.runs);
        EXPECT_EQ(history.GetText(), all);
    }
}

TEST(ChatViewControllerTest, SendHandsTheTypedTextOverOnceAndClearsTheField)
{
    ShownChat shown;
    EXPECT_EQ(shown.Line("set Chat view test Message Gr\u00fc\u00df dich"), "");
    EXPECT_EQ(shown.Line("press Chat view test Send"), "");
    EXPECT_EQ(shown.sent, (std::vector<std::wstring>{L"Gr\u00fc\u00df dich"}));
    EXPECT_EQ(shown.chat.GetMessageText(), L"");
    // Nothing typed: a second press sends nothing.
    EXPECT_EQ(shown.Line("press Chat view test Send"), "");
    EXPECT_EQ(shown.sent.size(), 1u);
    // The controller prints nothing itself.
    EXPECT_EQ(shown.chat.GetHistoryText(), "");
}

TEST(ChatViewControllerTest, NothingIsSentWithoutFunctionOrWhileSendingIsOff)
{
    ShownChat shown;
    shown.chat.SetSendMessageBlock(nullptr);
    shown.chat.SetMessageText(L"kept");
    shown.chat.SendMessage();
    EXPECT_EQ(shown.chat.GetMessageText(), L"kept");

    shown.chat.SetSendMessageBlock([&shown](const std::wstring& text)
                                   { shown.sent.push_back(text); });
    shown.chat.SetSendEnabled(false);
    EXPECT_NE(shown.Line("press Chat view test Send"), "");
    EXPECT_NE(shown.Line("set Chat view test Message other"), "");
    EXPECT_TRUE(shown.sent.empty());
    EXPECT_EQ(shown.chat.GetMessageText(), L"kept");

    shown.chat.SetSendEnabled(true);
    EXPECT_EQ(shown.Line("press Chat view test Send"), "");
    EXPECT_EQ(shown.sent, (std::vector<std::wstring>{L"kept"}));
}

}  // namespace chat_view_controller_test
