// Chat commands of a session as the partner's side sends them: a run of
// whole command records, each read as the chat widget reads a received
// line and shown by a widget that knows no participant. Whatever arrives,
// the line shows with a header and the text the command holds, and a line
// built from what was read reads back the same.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/widgets/chat/ChatCommand.h"
#include "gui/widgets/chat/IKLWidgetChat.h"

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
