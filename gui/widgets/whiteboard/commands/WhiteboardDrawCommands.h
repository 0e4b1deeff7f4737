#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/system/CPoint.h"
#include "gui/widgets/whiteboard/commands/IWhiteboardCommand.h"

namespace klgui
{

// The seven draw commands. Each has a constructor for a command made here
// (the values in the order the generator has them) and one for a received
// type-60 command, which never throws for bad content: a value that is
// missing or of another width keeps the class's default, malformed point
// lists are logged and keep the points at (0, 0), and a command of another
// kind keeps every default.
//
// Parameters written, beside the common ones of IWhiteboardCommand.h:
//   line, marker   2 kind, 3/4 start and end, 5 phase, 8 thickness, 9 colour
//   eraser         2 kind, 3/4 start and end, 5 phase, 8 thickness
//   rect, ellipse  2 kind, 3/4 start and end, 5 phase, 8 thickness,
//                  9 fill colour, 10 outline colour
//   text           2 kind, 3/4 position, 5 phase, 6 font, 7 font size,
//                  9 colour, 11 alternation, 12 text
//   text bubble    as text, with 3/4 start and tail tip
// Colours, thicknesses, fonts and font sizes are indices into the
// renderer's tables; colour -1 is no colour.

// What a pen and a marker stroke's segment hold; the two differ in their
// kind and in the colour table the renderer looks the colour up in.
// Defaults of a received one: points 0, phase 1, colour 5, thickness 0.
class WhiteboardSegmentCommand : public IWhiteboardCommand
{
public:
    CPoint GetStartPoint() const { return m_start; }
    CPoint GetEndPoint() const { return m_end; }
    int GetPhase() const { return m_phase; }
    int GetColour() const { return m_colour; }
    int GetThickness() const { return m_thickness; }

protected:
    WhiteboardSegmentCommand(int phase, CPoint start, CPoint end, int colour, int thickness);
    // A received command, read when it is valid and of `kind`; a malformed
    // point list is logged under `className`.
    WhiteboardSegmentCommand(const klhelper::BCommand* command, std::int32_t kind,
                             const wchar_t* className);
    std::shared_ptr<klhelper::BCommand> SerializeAs(const klhelper::ParticipantIdentifier& target,
                                                    std::int32_t kind) const;

private:
    CPoint m_start;
    CPoint m_end;
    int m_phase = whiteboard_command::kPhaseContinue;
    int m_colour = 5;
    int m_thickness = 0;
};

// A pen stroke's segment (colour from the pen table).
class CDrawLineCommand : public WhiteboardSegmentCommand
{
public:
    CDrawLineCommand(int phase, CPoint start, CPoint end, int colour, int thickness);
    explicit CDrawLineCommand(const klhelper::BCommand& command);
    explicit CDrawLineCommand(const std::shared_ptr<const klhelper::BCommand>& command);

    int GetType() const override { return kTypeLine; }
    std::shared_ptr<klhelper::BCommand> Serialize(
        const klhelper::ParticipantIdentifier& target) const override;
};

// A marker stroke's segment (colour from the marker table).
class CDrawMarkerCommand : public WhiteboardSegmentCommand
{
public:
    CDrawMarkerCommand(int phase, CPoint start, CPoint end, int colour, int thickness);
    explicit CDrawMarkerCommand(const klhelper::BCommand& command);
    explicit CDrawMarkerCommand(const std::shared_ptr<const klhelper::BCommand>& command);

    int GetType() const override { return kTypeMarker; }
    std::shared_ptr<klhelper::BCommand> Serialize(
        const klhelper::ParticipantIdentifier& target) const override;
};

// What a rectangle and an ellipse hold: the box from the corner where the
// drag began (start) to the current one (end), filled with the primary
// colour and outlined in the secondary. Defaults of a received one: points
// 0, primary 7, secondary 0, thickness 0, phase 1.
class WhiteboardBoxCommand : public IWhiteboardCommand
{
public:
    CPoint GetStartPoint() const { return m_start; }
    CPoint GetEndPoint() const { return m_end; }
    int GetPrimaryColour() const { return m_primaryColour; }
    int GetSecondaryColour() const { return m_secondaryColour; }
    int GetThickness() const { return m_thickness; }
    int GetPhase() const { return m_phase; }

protected:
    WhiteboardBoxCommand(CPoint start, CPoint end, int primaryColour, int secondaryColour,
                         int thickness, int phase);
    WhiteboardBoxCommand(const klhelper::BCommand* command, std::int32_t kind,
                         const wchar_t* className);
    std::shared_ptr<klhelper::BCommand> SerializeAs(const klhelper::ParticipantIdentifier& target,
                                                    std::int32_t kind) const;

private:
    CPoint m_start;
    CPoint m_end;
    int m_primaryColour = 7;
    int m_secondaryColour = 0;
    int m_thickness = 0;
    int m_phase = whiteboard_command::kPhaseContinue;
};

// A rectangle over the box.
class CDrawRectCommand : public WhiteboardBoxCommand
{
public:
    CDrawRectCommand(CPoint start, CPoint end, int primaryColour, int secondaryColour,
                     int thickness, int phase);
    explicit CDrawRectCommand(const klhelper::BCommand& command);
    explicit CDrawRectCommand(const std::shared_ptr<const klhelper::BCommand>& command);

    int GetType() const override { return kTypeRectangle; }
    std::shared_ptr<klhelper::BCommand> Serialize(
        const klhelper::ParticipantIdentifier& target) const override;
};

// An ellipse in the box.
class CDrawEllipseCommand : public WhiteboardBoxCommand
{
public:
    CDrawEllipseCommand(CPoint start, CPoint end, int primaryColour, int secondaryColour,
                        int thickness, int phase);
    explicit CDrawEllipseCommand(const klhelper::BCommand& command);
    explicit CDrawEllipseCommand(const std::shared_ptr<const klhelper::BCommand>& command);

    int GetType() const override { return kTypeEllipse; }
    std::shared_ptr<klhelper::BCommand> Serialize(
        const klhelper::ParticipantIdentifier& target) const override;
};

// An erasing stroke's segment. Defaults of a received one: points 0, phase
// 1, thickness 4.
class CEraserCommand : public IWhiteboardCommand
{
public:
    CEraserCommand(int phase, CPoint start, CPoint end, int thickness);
    explicit CEraserCommand(const klhelper::BCommand& command);
    explicit CEraserCommand(const std::shared_ptr<const klhelper::BCommand>& command);

    int GetType() const override { return kTypeEraser; }
    std::shared_ptr<klhelper::BCommand> Serialize(
        const klhelper::ParticipantIdentifier& target) const override;

    int GetPhase() const { return m_phase; }
    CPoint GetStartPoint() const { return m_start; }
    CPoint GetEndPoint() const { return m_end; }
    int GetThickness() const { return m_thickness; }

private:
    void Read(const klhelper::BCommand* command);

    int m_phase = whiteboard_command::kPhaseContinue;
    CPoint m_start;
    CPoint m_end;
    int m_thickness = 4;
};

// A text at a position, with the whole text typed so far. The alternation
// flag flips from update to update and takes no part in drawing. Defaults
// of a received one: position 0, colour 7, phase 1, font 0, font size 1,
// empty text, alternation false.
class CDrawTextCommand : public IWhiteboardCommand
{
public:
    CDrawTextCommand(CPoint position, std::wstring text, int font, int fontSize, int colour,
                     int phase, bool alternation);
    explicit CDrawTextCommand(const klhelper::BCommand& command);
    explicit CDrawTextCommand(const std::shared_ptr<const klhelper::BCommand>& command);

    int GetType() const override { return kTypeText; }
    std::shared_ptr<klhelper::BCommand> Serialize(
        const klhelper::ParticipantIdentifier& target) const override;

    CPoint GetPosition() const { return m_position; }
    int GetColour() const { return m_colour; }
    int GetPhase() const { return m_phase; }
    int GetFont() const { return m_font; }
    int GetFontSize() const { return m_fontSize; }
    const std::wstring& GetText() const { return m_text; }
    bool GetAlternation() const { return m_alternation; }

private:
    void Read(const klhelper::BCommand* command);

    CPoint m_position;
    int m_colour = 7;
    int m_phase = whiteboard_command::kPhaseContinue;
    int m_font = 0;
    int m_fontSize = 1;
    std::wstring m_text;
    bool m_alternation = false;
};

// A text in a speech bubble placed at start, its tail pointing at end.
// Defaults as the text's, with both points 0.
class CDrawTextBubbleCommand : public IWhiteboardCommand
{
public:
    CDrawTextBubbleCommand(CPoint start, CPoint end, std::wstring text, int font, int fontSize,
                           int colour, int phase, bool alternation);
    explicit CDrawTextBubbleCommand(const klhelper::BCommand& command);
    explicit CDrawTextBubbleCommand(const std::shared_ptr<const klhelper::BCommand>& command);

    int GetType() const override { return kTypeTextBubble; }
    std::shared_ptr<klhelper::BCommand> Serialize(
        const klhelper::ParticipantIdentifier& target) const override;

    CPoint GetStartPoint() const { return m_start; }
    CPoint GetEndPoint() const { return m_end; }
    int GetColour() const { return m_colour; }
    int GetPhase() const { return m_phase; }
    int GetFont() const { return m_font; }
    int GetFontSize() const { return m_fontSize; }
    const std::wstring& GetText() const { return m_text; }
    bool GetAlternation() const { return m_alternation; }

private:
    void Read(const klhelper::BCommand* command);

    CPoint m_start;
    CPoint m_end;
    int m_colour = 7;
    int m_phase = whiteboard_command::kPhaseContinue;
    int m_font = 0;
    int m_fontSize = 1;
    std::wstring m_text;
    bool m_alternation = false;
};

// The kind of a type-60 command (parameter 2 of four bytes), or 0 for a
// command without one (a control command).
std::int32_t GetWhiteboardCommandKind(const klhelper::BCommand& command);

// The draw command of a received type-60 command, built by its kind; null
// for a command of another type, a control command or an unknown kind.
std::shared_ptr<IWhiteboardCommand> ParseWhiteboardDrawCommand(const klhelper::BCommand& command);

}  // namespace klgui
