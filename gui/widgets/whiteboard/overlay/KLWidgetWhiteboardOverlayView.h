#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gui/widgets/whiteboard/overlay/WhiteboardShapes.h"

namespace klshared
{
class CBitmapBuffer;
}

namespace klgui
{

struct WhiteboardPixelRect;

// What one operation of the overlay view changed.
struct WhiteboardChange
{
    // Everything: a new size, monitor or state, or a clear.
    bool all = false;
    // The shapes whose printed lines changed.
    std::vector<std::string> keys;
    // What may look different now, in points; none when only a line changed.
    std::optional<WhiteboardRect> area;
    // A stroke that grew by points, from how many it had before: drawn on
    // from there instead of within `area`.
    std::string grownStroke;
    std::size_t pointsBefore = 0;
};

// The whiteboard overlay's content: every shape drawn so far, per monitor,
// in drawing order, with one current shape per participant (the participant
// identifier as text). A shape's key is "<participant>-<n>", n counting up
// per participant across monitors. The renderer starts, grows and ends
// shapes; the overlay window prints them and draws them as its picture.
//
// Threads: the shape operations on the main thread; the dictionaries under
// the view's mutex, so the picture may be read from another thread.
class KLWidgetWhiteboardOverlayView
{
public:
    // The shapes of every monitor, with the participants' numbering: what
    // the view hands out while the overlay is closed and takes back.
    struct State
    {
        std::map<std::string, long> identifiers;
        std::map<int, std::map<std::string, std::shared_ptr<WhiteboardDrawing>>> forms;
        std::map<int, std::vector<std::string>> sortedIdentifiers;
    };

    KLWidgetWhiteboardOverlayView(double width, double height);

    void SetSize(double width, double height);
    double GetWidth() const;
    double GetHeight() const;

    // Called after every change that shows, with what it changed (the window
    // reprints and redraws that).
    void SetChangeHandler(std::function<void(const WhiteboardChange&)> handler);

    void StartPath(WhiteboardPoint point, double lineWidth, WhiteboardColor color,
                   const std::string& participant, bool erase);
    // False when the participant's current shape is no open path.
    bool AppendToPath(WhiteboardPoint point, const std::string& participant);
    void EndPath(WhiteboardPoint point, const std::string& participant);

    void StartRectangle(WhiteboardPoint point, double lineWidth,
                        std::optional<WhiteboardColor> lineColor,
                        std::optional<WhiteboardColor> fillColor, const std::string& participant);
    void ChangeRectangle(WhiteboardPoint point, WhiteboardPoint startPoint,
                         const std::string& participant);
    void EndRectangle(const std::string& participant);

    void StartEllipse(WhiteboardPoint point, double lineWidth,
                      std::optional<WhiteboardColor> lineColor,
                      std::optional<WhiteboardColor> fillColor, const std::string& participant);
    void ChangeEllipse(WhiteboardPoint point, WhiteboardPoint startPoint,
                       const std::string& participant);
    void EndEllipse(const std::string& participant);

    void StartText(WhiteboardPoint point, const WhiteboardFont& font, WhiteboardColor color,
                   const std::string& participant);
    // False when the participant's current shape is no open text.
    bool AppendText(const std::wstring& text, const std::string& participant);
    void EndText(const std::string& participant);

    void StartTextBubble(WhiteboardPoint point, const WhiteboardFont& font, WhiteboardColor color,
                         const std::string& participant);
    bool AppendTextToBubble(const std::wstring& text, const std::string& participant);
    void EndTextBubble(WhiteboardPoint endPoint, const std::string& participant);

    // Removes every shape of every monitor and the numbering.
    void Clear();
    // Ends the typing of every text of every monitor.
    void DeactivateTextInput();

    int GetCurrentMonitor() const;
    void SetCurrentMonitor(int monitor);

    State GetState() const;
    void SetState(State state);

    // The current monitor's shapes in drawing order as lines
    // "<key>: <kind> ..." (WhiteboardDrawing::Describe).
    std::vector<std::string> DescribeShapes() const;
    // What the current monitor's shapes draw, in drawing order.
    WhiteboardDrawingList Draw() const;
    // The current monitor's shapes as a 32-bit picture of the view's size
    // (whole pixels), transparent where nothing is drawn.
    std::shared_ptr<klshared::CBitmapBuffer> Snapshot() const;

    // The keys of the lines DescribeShapes gives, in their order.
    std::vector<std::string> ShapeKeys() const;
    // The line of one shape of the current monitor; empty when none.
    std::string DescribeShape(const std::string& key) const;
    // What the current monitor's shapes that draw on these pixels of a
    // picture of the view's size draw, in drawing order.
    WhiteboardDrawingList DrawOver(const WhiteboardPixelRect& pixels) const;
    // No shape drawn after this one draws on these pixels.
    bool IsTopmostOver(const std::string& key, const WhiteboardPixelRect& pixels) const;
    // The stroke of that key as it is drawn, and whether it is still open;
    // none when the key holds no stroke.
    std::optional<std::pair<WhiteboardPolygon, bool>> Stroke(const std::string& key) const;

private:
    std::string NextIdentifier(const std::string& participant);
    std::string CurrentIdentifier(const std::string& participant) const;
    void SetForm(const std::string& key, std::shared_ptr<WhiteboardDrawing> form);
    std::shared_ptr<WhiteboardDrawing> FormForKey(const std::string& key) const;
    template <typename Shape>
    std::shared_ptr<Shape> CurrentShape(const std::string& participant) const;
    void Changed(WhiteboardChange change);
    // A change of one shape, with the area it drew on before and after.
    void ShapeChanged(const std::string& key, std::optional<WhiteboardRect> before,
                      const std::shared_ptr<WhiteboardDrawing>& after);

    mutable std::recursive_mutex m_mutex;
    double m_width = 0;
    double m_height = 0;
    int m_currentMonitor = 0;
    State m_state;
    std::function<void(const WhiteboardChange&)> m_changeHandler;
};

}  // namespace klgui
