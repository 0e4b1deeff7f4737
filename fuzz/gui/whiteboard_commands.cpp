// Whiteboard commands (type 60) as the partner's side sends them: a run of
// whole command records, each read as a draw command of the class its kind
// names and as a control command, and read by every draw command class
// whatever its kind. A read command written again reads back as the same
// command, and a command is valid only with the format version 1.
#include <cstdint>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/widgets/whiteboard/commands/WhiteboardControlCommand.h"
#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"

namespace whiteboard_commands_fuzz
{

using klgui::IWhiteboardCommand;

const klhelper::ParticipantIdentifier kFuzzTarget(0x0A0B0C0D0E0F1011);

std::string WireFormOf(const IWhiteboardCommand& command)
{
    const klhelper::ByteArrayTuple wire = command.Serialize(kFuzzTarget)->Serialize();
    return std::string(reinterpret_cast<const char*>(wire.Data()), wire.Length());
}

bool TextHasZero(const IWhiteboardCommand& command)
{
    if (const auto* text = dynamic_cast<const klgui::CDrawTextCommand*>(&command))
    {
        return text->GetText().find(L'\0') != std::wstring::npos;
    }
    if (const auto* bubble = dynamic_cast<const klgui::CDrawTextBubbleCommand*>(&command))
    {
        return bubble->GetText().find(L'\0') != std::wstring::npos;
    }
    return false;
}

void CheckDrawCommand(const klhelper::BCommand& received, const IWhiteboardCommand& command)
{
    const auto version = received.GetParamUInt(1);
    klfuzz::Require(command.IsValid() == (version.first == 4 && version.second == 1));
    klfuzz::Require(command.GetOriginator() == received.GetParticipantIdentifier());
    if (TextHasZero(command))
    {
        return;
    }
    const std::string written = WireFormOf(command);
    const auto again = klgui::ParseWhiteboardDrawCommand(*command.Serialize(kFuzzTarget));
    klfuzz::Require(again != nullptr && again->GetType() == command.GetType() && again->IsValid());
    klfuzz::Require(WireFormOf(*again) == written);
}

}  // namespace whiteboard_commands_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace whiteboard_commands_fuzz;
    klfuzz::SilenceLoggingOnce();
    klfuzz::ForEachCommandRecord(
        data, size, 16,
        [](const klhelper::BCommand& command)
        {
            const std::int32_t kind = klgui::GetWhiteboardCommandKind(command);
            const auto parsed = klgui::ParseWhiteboardDrawCommand(command);
            klfuzz::Require((parsed != nullptr) ==
                            (command.GetCommandType() == 60 && kind >= 1 && kind <= 7));
            if (parsed)
            {
                CheckDrawCommand(command, *parsed);
            }
            CheckDrawCommand(command, klgui::CDrawLineCommand(command));
            CheckDrawCommand(command, klgui::CDrawMarkerCommand(command));
            CheckDrawCommand(command, klgui::CDrawRectCommand(command));
            CheckDrawCommand(command, klgui::CDrawEllipseCommand(command));
            CheckDrawCommand(command, klgui::CEraserCommand(command));
            CheckDrawCommand(command, klgui::CDrawTextCommand(command));
            CheckDrawCommand(command, klgui::CDrawTextBubbleCommand(command));

            const klgui::WhiteboardControl control = klgui::ReadWhiteboardControlCommand(command);
            if (control.action == klgui::WhiteboardControl::Action::kTakeState)
            {
                klfuzz::Require(command.GetParamInt(13).first == 4);
            }
        });
    return 0;
}
