#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/system/CPoint.h"
#include "gui/widgets/whiteboard/ICommandRenderer.h"
#include "gui/widgets/whiteboard/overlay/WhiteboardShapes.h"

namespace klgui
{

class KLWidgetWhiteboardMediating;

// Maps each draw command and its phase (0 start, 1 continue, 2 end) onto
// the overlay view's shape operations, with the command's originator as
// the participant, after converting its points through the mediator and
// looking up its colours, widths and fonts. Keeps no drawing state: the
// view keeps the open shape of every participant. Main thread.
class CommandRendererOSX : public ICommandRenderer
{
public:
    // The mediator outlives the renderer (the widget keeps both).
    explicit CommandRendererOSX(KLWidgetWhiteboardMediating* mediator);

    // Draws the command; nothing for an empty or invalid one.
    void Render(const WhiteboardCommandPtr& command) override;
    // The local generator started a text: nothing to do here, the view
    // opens the text with the command.
    void OnTextStarted() override {}

    // The tables: colour index 0 to 19 → 0xRRGGBB (0 outside), thickness
    // index → points (−1 outside), font index → name (empty: the system
    // font), font-size index → points (0 outside).
    static unsigned PenColor(int index);
    static unsigned MarkerColor(int index);
    static double LineWidth(int index);
    static std::string FontName(int index);
    static double FontSize(int index);
    // The pen colour of an index, none for −1.
    static std::optional<WhiteboardColor> OptionalPenColor(int index);

private:
    void RenderStroke(const IWhiteboardCommand& command, int phase, CPoint start, CPoint end,
                      int thickness, int colour, bool marker, bool eraser);
    template <typename Shape>
    void RenderBox(const Shape& command, bool ellipse);
    template <typename Text>
    void RenderText(const Text& command, bool bubble);

    KLWidgetWhiteboardMediating* const m_mediator;
};

}  // namespace klgui
