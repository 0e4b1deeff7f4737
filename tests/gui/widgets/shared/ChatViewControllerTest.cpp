#include "gui/widgets/shared/ChatViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text/TextConversion.h"
#include "gui/widgets/shared/ChatShownText.h"
#include "gui/widgets/shared/ChatTranscriptView.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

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

// Repeats `piece` `count` times.
std::string Repeated(const std::string& piece, std::size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
    {
        out += piece;
    }
    return out;
}

// A partner's line of any length shows cut at the limit, at a character,
// with the mark; the line after it is whole. python's strict decoder reads
// what is shown: no UTF-8 sequence (and so no UTF-16 surrogate pair) is cut.
TEST(ChatTranscriptViewTest, LongLinesAreCutAtACharacterWithTheMark)
{
    constexpr std::size_t kLimit = klgui::kMaxShownChatLineCharacters;
    const std::string mark = "\u2026";
    const struct
    {
        const char* name;
        std::string line;
        std::string shown;
    } cases[] = {
        {"a megabyte", std::string(1u << 20, 'x'), std::string(kLimit, 'x') + mark},
        {"one past the limit", std::string(kLimit + 1, 'x'), std::string(kLimit, 'x') + mark},
        {"at the limit", std::string(kLimit, 'x'), std::string(kLimit, 'x')},
        {"two-byte characters", Repeated("\u00e9", kLimit + 1), Repeated("\u00e9", kLimit) + mark},
        // Each a surrogate pair in UTF-16: cut after a whole pair.
        {"characters beyond the first plane", "a" + Repeated("\U0001F600", kLimit),
         "a" + Repeated("\U0001F600", kLimit - 1) + mark},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChatTranscriptView history;
        history.Append("Ann: ", "header", "Heading");
        history.Append(c.line + "\n", "message", "Line");
        history.Append("next line\n", "message", "Line");
        // Compared whole but reported by size: a failure would print megabytes.
        const std::string expected = "Ann: " + c.shown + "\nnext line\n";
        EXPECT_EQ(history.GetText().size(), expected.size());
        EXPECT_TRUE(history.GetText() == expected);
        const klplatform::ViewDescription scroll = history.DescribeTree();
        const auto& rows = scroll.children.at(0).children;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].children.at(1).text.size(), c.shown.size());
        EXPECT_TRUE(rows[0].children.at(1).text == c.shown);
        EXPECT_EQ(rows[1].children.at(0).text, "next line");
        if (kltest::PythonAvailable())
        {
            const auto decoded = kltest::RunPython(
                "import sys\n"
                "text = bytes.fromhex(sys.argv[1]).decode('utf-8')\n"
                "print(len(text), len(text.encode('utf-16-le')) // 2)\n",
                {kltest::ToHex(c.shown)});
            ASSERT_TRUE(decoded.has_value()) << "not UTF-8";
            EXPECT_EQ(decoded->substr(0, decoded->find(' ')),
                      std::to_string(klhelper::Utf8ToWString(c.shown).size()));
        }
    }
}

// FriBidi's own program lays out a line of the history: the sender's piece
// and the message side by side, and the next line joined by U+2028 LINE
// SEPARATOR, as a text view joins the lines of one paragraph. The visual
// order, the directional controls left out, tells what a piece reordered.
std::string VisualOrder(const std::string& logical, const std::string& folder)
{
    const std::string path = folder + "/logical.txt";
    kltest::WriteFile(path, logical);
    const auto laidOut = kltest::RunProcess({"fribidi", "--ltr", "--nopad", "--nobreak", path});
    EXPECT_EQ(laidOut.exitStatus, 0);
    std::wstring visual = klhelper::Utf8ToWString(laidOut.output);
    visual.erase(std::remove_if(visual.begin(), visual.end(),
                                [](wchar_t c)
                                {
                                    return c == L'\n' || c == L'\u200E' || c == L'\u200F' ||
                                           (c >= L'\u202A' && c <= L'\u202E') ||
                                           (c >= L'\u2066' && c <= L'\u2069');
                                }),
                 visual.end());
    return klhelper::WStringToUtf8(visual);
}

// A right-to-left override in a sender's name or a message reverses only
// its own piece: the message beside it and the next line read as written.
TEST(ChatTranscriptViewTest, DirectionalControlsReorderNothingOutsideTheirPiece)
{
    if (!kltest::ToolAvailable("fribidi"))
    {
        GTEST_SKIP() << "fribidi lays out the text (scripts/setup.sh installs it)";
    }
    kltest::TempDir dir;
    const std::string rlo = "\u202E";
    const struct
    {
        const char* name;
        std::string sender;
        std::string message;
        // The two pieces as shown: isolated and closed, or as they were.
        std::string shownSender;
        std::string shownMessage;
        std::string visual;
    } cases[] = {
        {"an override in the message", "Ann: ", "abc" + rlo + "def",
         "Ann: ", "\u2068abc" + rlo + "def\u202C\u2069", "Ann: abcfed\u2028next line"},
        {"an override in the name", "Ann" + rlo + "xy: ", "hello",
         "\u2068Ann" + rlo + "xy: \u202C\u2069", "hello", "Ann :yxhello\u2028next line"},
        {"an isolate and an override left open", "Ann: ", "a\u2067b" + rlo + "cd",
         "Ann: ", "\u2068a\u2067b" + rlo + "cd\u202C\u2069\u2069", "Ann: abdc\u2028next line"},
        // A pop of an isolate the piece never opened would end the wrapper:
        // it is left out.
        {"a stray pop of an isolate", "Ann: ", "\u2069" + rlo + "abc",
         "Ann: ", "\u2068" + rlo + "abc\u202C\u2069", "Ann: cba\u2028next line"},
        {"closed controls of its own", "Ann: ", rlo + "ab\u202C!",
         "Ann: ", "\u2068" + rlo + "ab\u202C!\u2069", "Ann: ba!\u2028next line"},
        {"no controls", "Ann: ", "plain", "Ann: ", "plain", "Ann: plain\u2028next line"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChatTranscriptView history;
        history.Append(c.sender, "header", "Heading");
        history.Append(c.message + "\n", "message", "Line");
        history.Append("next line\n", "message", "Line");
        const klplatform::ViewDescription scroll = history.DescribeTree();
        const auto& rows = scroll.children.at(0).children;
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_EQ(rows[0].children.size(), 2u);
        EXPECT_EQ(rows[0].children[0].text, c.shownSender);
        EXPECT_EQ(rows[0].children[1].text, c.shownMessage);
        EXPECT_EQ(rows[1].children.at(0).text, "next line");
        EXPECT_EQ(VisualOrder(rows[0].children[0].text + rows[0].children[1].text + "\u2028" +
                                  rows[1].children[0].text,
                              dir.Path()),
                  c.visual);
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
