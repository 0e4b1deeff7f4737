// Chat commands of a session as the partner's side sends them: a run of
// whole command records, each read as the chat widget reads a received
// line and shown by a widget that knows no participant. Whatever arrives,
// the line shows with a header and the text the command holds, a line
// built from what was read reads back the same, and the history shows the
// text cut to its line limit with every directional control closed inside
// the text's own isolate.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/widgets/chat/ChatCommand.h"
#include "gui/widgets/chat/IKLWidgetChat.h"
#include "gui/widgets/shared/ChatShownText.h"

namespace session_chat_command_fuzz
{

// The chat without a platform part: it keeps what it would show.
class ShownLines : public klgui::IKLWidgetChat
{
public:
    klgui::WidgetType GetType() const override { return klgui::kWidgetTypeChat; }
    void SetView(const std::weak_ptr<klgui::IKLWidgetView>&) override {}
    std::shared_ptr<klgui::IKLWidgetView> GetView() const override { return nullptr; }
    void UpdateParticipantList() override {}
    void SelectChatPartner(const klhelper::ParticipantIdentifier&) override {}
    void PrintMessage(const std::wstring& text, const std::wstring& header, int colour) override
    {
        texts.push_back(text);
        headers.push_back(header);
        colours.push_back(colour);
    }

    std::vector<std::wstring> texts;
    std::vector<std::wstring> headers;
    std::vector<int> colours;
};

// Whether every isolate and embedding the text opens is closed in it, and
// nothing closes an isolate it did not open: what follows keeps its order.
bool IsClosed(const std::wstring& text)
{
    std::vector<wchar_t> open;
    for (const wchar_t c : text)
    {
        if ((c >= L'\u202A' && c <= L'\u202E' && c != L'\u202C') ||
            (c >= L'\u2066' && c <= L'\u2068'))
        {
            open.push_back(c);
        }
        else if (c == L'\u202C' && !open.empty() && open.back() < L'\u2066')
        {
            open.pop_back();
        }
        else if (c == L'\u2069')
        {
            while (!open.empty() && open.back() < L'\u2066')
            {
                open.pop_back();
            }
            if (open.empty())
            {
                return false;
            }
            open.pop_back();
        }
    }
    return open.empty();
}

// The line as the history shows it: within the limit, closed.
void RequireShownWithinBounds(const std::wstring& text)
{
    for (std::size_t start = 0; start <= text.size();)
    {
        const std::size_t end = text.find(L'\n', start);
        const std::wstring line = text.substr(start, end - start);
        const std::wstring shown =
            klhelper::Utf8ToWString(klgui::ShownChatPiece(klhelper::WStringToUtf8(line)));
        klfuzz::Require(IsClosed(shown));
        const std::wstring cut =
            klgui::CutChatLine(klhelper::Utf8ToWString(klhelper::WStringToUtf8(line)));
        klfuzz::Require(cut.size() <= klgui::kMaxShownChatLineCharacters + 1);
        if (end == std::wstring::npos)
        {
            break;
        }
        start = end + 1;
    }
}

}  // namespace session_chat_command_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using session_chat_command_fuzz::ShownLines;
    klfuzz::SilenceLoggingOnce();
    ShownLines chat;
    klfuzz::ForEachCommandRecord(
        data, size, 16,
        [&chat](const klhelper::BCommand& command)
        {
            const klgui::ReceivedChatLine line = klgui::ReadChatCommand(command);
            chat.ReceivedChatMessage(command);
            klfuzz::Require(chat.texts.back() == line.text);
            klfuzz::Require(!chat.headers.back().empty());
            klfuzz::Require(chat.colours.back() == ShownLines::kReceivedColour);
            session_chat_command_fuzz::RequireShownWithinBounds(line.text);
            if (line.text.find(L'\0') == std::wstring::npos)
            {
                const klgui::ReceivedChatLine again = klgui::ReadChatCommand(
                    klgui::BuildChatToParticipant(line.receiver, line.kind, line.text));
                klfuzz::Require(again.kind == line.kind && again.receiver == line.receiver &&
                                again.text == line.text);
            }
        });
    return 0;
}
