#pragma once

#include <cstdint>
#include <memory>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"

namespace klgui
{

// The whiteboard's commands of a session (type 60, class 4). Every command
// carries:
//   254  1 byte, 4 (session command class)
//   245  u32 1, addressed to the participant in 247
//   247  8 bytes, the receiving participant
//   1    u32 1, the format version; a command without it is not drawn
//   248  on arrival: the sending participant
// A draw command adds its kind (2) and its values (3 to 12, see
// WhiteboardDrawCommands.h); a control command has no kind (see
// WhiteboardControlCommand.h). All integers are little-endian.
namespace whiteboard_command
{
constexpr std::uint8_t kCommandType = 60;
constexpr std::uint8_t kCommandClass = 4;
constexpr std::uint32_t kAddressOneParticipant = 1;
constexpr std::uint32_t kFormatVersion = 1;

constexpr std::uint8_t kParamVersion = 1;
constexpr std::uint8_t kParamKind = 2;
// Lists of the points' x and y coordinates, in point order: per element
// its u32 length (4) and the signed value, with no count in front.
constexpr std::uint8_t kParamXList = 3;
constexpr std::uint8_t kParamYList = 4;
constexpr std::uint8_t kParamPhase = 5;
constexpr std::uint8_t kParamFont = 6;
constexpr std::uint8_t kParamFontSize = 7;
constexpr std::uint8_t kParamThickness = 8;
// The colour, or the fill colour of a rectangle or ellipse.
constexpr std::uint8_t kParamColour = 9;
// The outline colour of a rectangle or ellipse.
constexpr std::uint8_t kParamSecondaryColour = 10;
// One byte; any non-zero byte is true.
constexpr std::uint8_t kParamAlternation = 11;
// UTF-16LE ending in two zero bytes.
constexpr std::uint8_t kParamText = 12;
// Control commands.
constexpr std::uint8_t kParamWhiteboardState = 13;
constexpr std::uint8_t kParamDeselectTool = 14;

// The kinds (parameter 2): the number of the tool that draws the shape.
constexpr std::int32_t kKindLine = 1;
constexpr std::int32_t kKindMarker = 2;
constexpr std::int32_t kKindEraser = 3;
constexpr std::int32_t kKindRectangle = 4;
constexpr std::int32_t kKindEllipse = 5;
constexpr std::int32_t kKindText = 6;
constexpr std::int32_t kKindTextBubble = 7;

// The phases of a shape's commands.
constexpr std::int32_t kPhaseStart = 0;
constexpr std::int32_t kPhaseContinue = 1;
constexpr std::int32_t kPhaseEnd = 2;

// A colour index that means no colour.
constexpr std::int32_t kNoColour = -1;

// A new type-60 command to `target` with the common parameters and the
// format version: the start of every draw and control command.
std::shared_ptr<klhelper::BCommand> NewCommand(const klhelper::ParticipantIdentifier& target);
}  // namespace whiteboard_command

// One drawing step of a whiteboard shape. A shape is drawn by a run of
// commands of one originator that differ in their phase: 0 starts it, 1
// continues or updates it, 2 ends it. Commands are not changed after they
// were made and may be shared between threads.
class IWhiteboardCommand
{
public:
    // What GetType answers: the classes counted from 0 (not the kinds).
    enum Type : int
    {
        kTypeLine = 0,
        kTypeMarker = 1,
        kTypeRectangle = 2,
        kTypeEllipse = 3,
        kTypeEraser = 4,
        kTypeText = 5,
        kTypeTextBubble = 6
    };

    virtual ~IWhiteboardCommand() = default;

    virtual int GetType() const = 0;
    // A new type-60 command addressed to `target`.
    virtual std::shared_ptr<klhelper::BCommand> Serialize(
        const klhelper::ParticipantIdentifier& target) const = 0;

    // True for a command made here; for a received one only when its
    // format version is 1.
    bool IsValid() const { return m_valid; }
    // The participant that drew a received command (its parameter 248, or
    // the invalid identifier); the zero identifier on a command made here.
    const klhelper::ParticipantIdentifier& GetOriginator() const { return m_originator; }

protected:
    // A command made here: valid, from the zero identifier.
    IWhiteboardCommand() = default;
    // A received command: the originator and the version read; `command`
    // may be null, which gives an invalid command.
    explicit IWhiteboardCommand(const klhelper::BCommand* command);

    // The common parameters of every type-60 command, with its version.
    static std::shared_ptr<klhelper::BCommand> NewCommandHeader(
        const klhelper::ParticipantIdentifier& target)
    {
        return whiteboard_command::NewCommand(target);
    }

private:
    klhelper::ParticipantIdentifier m_originator;
    bool m_valid = true;
};

using WhiteboardCommandPtr = std::shared_ptr<const IWhiteboardCommand>;

}  // namespace klgui
