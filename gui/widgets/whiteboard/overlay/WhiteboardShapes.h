#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace klgui
{

// A point of the overlay in points, origin bottom left.
struct WhiteboardPoint
{
    double x = 0;
    double y = 0;

    bool operator==(const WhiteboardPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const WhiteboardPoint& other) const { return !(*this == other); }
};

// A rectangle of the overlay; width and height may be negative (an ellipse
// dragged up and left).
struct WhiteboardRect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The smallest rectangle holding both (of non-negative sizes).
WhiteboardRect UniteWhiteboardRects(const WhiteboardRect& a, const WhiteboardRect& b);

// A colour of a shape: red, green, blue and its opacity (0: clear).
struct WhiteboardColor
{
    unsigned red = 0;
    unsigned green = 0;
    unsigned blue = 0;
    double alpha = 1.0;

    static WhiteboardColor FromHexRGB(unsigned rgb)
    {
        return {(rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu, 1.0};
    }
    static WhiteboardColor Clear() { return {0, 0, 0, 0.0}; }
    WhiteboardColor WithAlpha(double a) const { return {red, green, blue, a}; }
    unsigned HexRGB() const { return (red << 16) | (green << 8) | blue; }
    bool operator==(const WhiteboardColor& other) const
    {
        return red == other.red && green == other.green && blue == other.blue &&
               alpha == other.alpha;
    }
};

// A font: the empty name is the system font.
struct WhiteboardFont
{
    std::string name;
    double size = 0;
};

// The box of a text in that font, width and height in points.
std::pair<double, double> WhiteboardTextSize(const std::wstring& text, const WhiteboardFont& font);

// What a shape is drawn as: filled and stroked polygons (a stroke's path
// is open and never filled), and texts at a point. The overlay's picture
// rasterises these (WhiteboardRaster.h).
struct WhiteboardPolygon
{
    std::vector<WhiteboardPoint> points;
    bool closed = false;
    double lineWidth = 1;
    std::optional<WhiteboardColor> lineColor;
    std::optional<WhiteboardColor> fillColor;
    // Drawn with the clear operation: it erases what lies below.
    bool erase = false;
};
struct WhiteboardTextRun
{
    // The bottom left corner of the text's box.
    WhiteboardPoint origin;
    std::wstring text;
    WhiteboardFont font;
    WhiteboardColor color;
};
// Drawn in this order; each polygon first stroked, then filled.
struct WhiteboardDrawingList
{
    std::vector<std::variant<WhiteboardPolygon, WhiteboardTextRun>> items;
};

// Every shape of the overlay. Main thread.
class WhiteboardDrawing
{
public:
    virtual ~WhiteboardDrawing() = default;

    // Adds what the shape draws, in drawing order.
    virtual void DrawOnWhiteboard(WhiteboardDrawingList& list) const = 0;
    // The rectangle to redraw around the shape.
    virtual WhiteboardRect OutlineRect() const = 0;
    // Every point the shape draws on lies in this rectangle.
    virtual WhiteboardRect DrawnRect() const = 0;
    virtual bool IsText() const = 0;
    bool IsChangeable() const { return m_changeable; }
    void SetChangeable(bool changeable) { m_changeable = changeable; }
    // One line for the overlay's printed form: kind, points and colours.
    virtual std::string Describe() const = 0;

private:
    bool m_changeable = true;
};

// A stroke or erasure; the base of rectangle and ellipse. Round caps, bevel
// joins.
class WhiteboardBezierPath : public WhiteboardDrawing
{
public:
    std::optional<WhiteboardColor> fillColor;
    std::optional<WhiteboardColor> lineColor;
    WhiteboardPoint startPoint;
    bool inverted = false;
    double lineWidth = 1;

    // A path of the same class, attributes and flags, without elements.
    virtual std::shared_ptr<WhiteboardBezierPath> Copy() const;

    void MoveTo(WhiteboardPoint point);
    void LineTo(WhiteboardPoint point);
    void ClosePath();
    const std::vector<WhiteboardPoint>& GetPoints() const { return m_points; }
    bool IsClosed() const { return m_closed; }
    // The points' bounds (zero without points).
    WhiteboardRect Bounds() const;

    void DrawOnWhiteboard(WhiteboardDrawingList& list) const override;
    // Bounds grown by 25 points on every side.
    WhiteboardRect OutlineRect() const override;
    // Bounds grown by half the line's width.
    WhiteboardRect DrawnRect() const override;
    bool IsText() const override { return false; }
    std::string Describe() const override;

protected:
    virtual const char* Kind() const { return "stroke"; }
    void CopyAttributesTo(WhiteboardBezierPath& copy) const;

private:
    void AddPoint(WhiteboardPoint point);

    std::vector<WhiteboardPoint> m_points;
    bool m_closed = false;
    // Kept as the points come, so that a long stroke's line and bounds cost
    // nothing per added point: " x,y" for every point, and the bounds.
    std::string m_pointsText;
    WhiteboardRect m_bounds;
};

class WhiteboardRectangle : public WhiteboardBezierPath
{
public:
    // A copy of `rectangle` holding the one closed rectangle from `start`
    // to `span`.
    static std::shared_ptr<WhiteboardRectangle> RectangleWithRectangle(
        const WhiteboardRectangle& rectangle, WhiteboardPoint start, WhiteboardPoint span);
    void UpdateWithStartPoint(WhiteboardPoint start, WhiteboardPoint span);
    std::shared_ptr<WhiteboardBezierPath> Copy() const override;

protected:
    const char* Kind() const override { return "rectangle"; }
};

class WhiteboardEllipse : public WhiteboardBezierPath
{
public:
    // A new ellipse in the rectangle at `start` of size span − start, with
    // the colours and width of `ellipse`.
    static std::shared_ptr<WhiteboardEllipse> EllipseWithEllipse(const WhiteboardEllipse& ellipse,
                                                                 WhiteboardPoint start,
                                                                 WhiteboardPoint span);
    std::shared_ptr<WhiteboardBezierPath> Copy() const override;
    // The rectangle the oval was made in.
    const WhiteboardRect& GetOvalRect() const { return m_oval; }
    // The oval by its rectangle, not its many points.
    std::string Describe() const override;

protected:
    const char* Kind() const override { return "ellipse"; }

private:
    WhiteboardRect m_oval;
};

class WhiteboardText : public WhiteboardDrawing
{
public:
    WhiteboardText(WhiteboardFont font, WhiteboardColor color, WhiteboardPoint startPoint);

    virtual void SetString(const std::wstring& text);
    const std::wstring& GetString() const { return m_text; }
    const WhiteboardFont& GetFont() const { return m_font; }
    const WhiteboardColor& GetColor() const { return m_color; }
    WhiteboardPoint GetStartPoint() const { return m_startPoint; }
    // The size of the text's box in points.
    std::pair<double, double> TextSize() const;

    void DrawOnWhiteboard(WhiteboardDrawingList& list) const override;
    WhiteboardRect OutlineRect() const override { return {}; }
    // The text's box, with the cursor while it is typed.
    WhiteboardRect DrawnRect() const override;
    bool IsText() const override { return true; }
    std::string Describe() const override;

protected:
    // The text at `origin`; while changeable with "|" appended.
    void DrawAtPoint(WhiteboardPoint origin, WhiteboardDrawingList& list) const;
    virtual const char* Kind() const { return "text"; }

    WhiteboardFont m_font;
    WhiteboardColor m_color;
    WhiteboardPoint m_startPoint;
    std::wstring m_text;
};

class WhiteboardTextBubble : public WhiteboardText
{
public:
    WhiteboardTextBubble(WhiteboardFont font, WhiteboardColor color, WhiteboardPoint startPoint);

    void SetString(const std::wstring& text) override;
    // The tip of the tail; none while the bubble has no tail.
    std::optional<WhiteboardPoint> endPoint;

    const std::shared_ptr<WhiteboardBezierPath>& GetBubblePath() const { return m_bubblePath; }
    // The text's box centred on the start point.
    WhiteboardRect StringBoundingRect() const;
    WhiteboardRect BubbleBoundingRect() const;
    // The tail towards the end point; empty without one or when the tip
    // is the bubble's centre (no direction for the tail).
    std::shared_ptr<WhiteboardBezierPath> PathForOutgrowthOfBubble() const;

    void DrawOnWhiteboard(WhiteboardDrawingList& list) const override;
    WhiteboardRect DrawnRect() const override;
    std::string Describe() const override;

protected:
    const char* Kind() const override { return "bubble"; }

private:
    std::shared_ptr<WhiteboardBezierPath> m_bubblePath;
};

}  // namespace klgui
