/*
 * Lays out and describes the rows of a list as pictures, a label and an arrow, without painting
 * anything itself. DrawWithFrame first settles whether the row counts as highlighted, then passes
 * that answer to the picture choosers and to RectListWithFrame, so the places and the pictures
 * match. Layout is done in the view's coordinates, and frames are moved into the row's own just
 * before they go into the drawing. Two notions of highlight run through the code: the cell's own
 * flag, and the flag as drawn, which may also depend on the window. The separator cell changes
 * only the second one and adds a line on top.
 */
#include "gui/mainwindow/controls/ImageAndTextCell.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text/TextConversion.h"
#include "gui/mainwindow/colors/KLColor.h"
#include "platform/application/windows/WindowStack.h"

namespace klgui
{
namespace
{

using klplatform::WindowFrame;

// The fixed colours of the platform a cell draws with besides the named
// ones of the interface.
constexpr const char* kCellWhiteColour = "SystemWhiteColor";
constexpr const char* kCellLightGreyColour = "SystemLightGrayColor";

// Cuts `amount` from the left (or right) of `rest` and answers it; never
// more than `rest` holds.
WindowFrame CellCutLeft(WindowFrame& rest, double amount)
{
    // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when
    // its bounds are reversed. A negative amount cuts nothing.
    const double width = std::clamp(amount, 0.0, std::max(0.0, rest.width));
    const WindowFrame slice{rest.x, rest.y, width, rest.height};
    rest.x += width;
    rest.width -= width;
    return slice;
}

WindowFrame CellCutRight(WindowFrame& rest, double amount)
{
    const double width = std::clamp(amount, 0.0, std::max(0.0, rest.width));
    // The width shrinks first, so the new right edge of the rest is the left edge of the slice.
    // Cutting 22 from x 5, width 190 leaves width 168 and gives a slice at x 173.
    rest.width -= width;
    return {rest.x + rest.width, rest.y, width, rest.height};
}

// The smallest frame on whole points around `frame`.
WindowFrame CellIntegralFrame(const WindowFrame& frame)
{
    const double left = std::floor(frame.x);
    const double bottom = std::floor(frame.y);
    // The far edge is rounded up, not the width. For x 4.6 and width 10 the edge 14.6 becomes 15
    // and the width 11; a width rounded alone would stop at 14 and clip the content.
    return {left, bottom, std::ceil(frame.x + frame.width) - left,
            std::ceil(frame.y + frame.height) - bottom};
}

bool CellFrameContains(const WindowFrame& frame, const klplatform::ViewPoint& point)
{
    return klplatform::FrameContains(frame, point);
}

// A picture at its own size in `target`: at the target's x, raised by half
// of what the cell's height leaves (rounded up), on whole points.
WindowFrame CellPictureFrame(const CellImage& image, const WindowFrame& target, double cellHeight)
{
    // A picture 15 high in a row of 22 is raised by 4 (3.5 rounded up). One taller than the row
    // gets a negative raise and sticks out below and above.
    const double y = target.y + std::ceil((cellHeight - image.height) * 0.5);
    return {std::round(target.x), std::round(y), image.width, image.height};
}

klplatform::TableCellPicture CellDrawnPicture(const CellImage& image, const WindowFrame& frame)
{
    klplatform::TableCellPicture picture;
    picture.name = image.named.name;
    picture.pixels = image.pixels;
    picture.frame = frame;
    return picture;
}

// From the view's coordinates into the row's: the row starts at `rowY`.
WindowFrame CellIntoRow(WindowFrame frame, double rowY)
{
    frame.y -= rowY;
    return frame;
}

}  // namespace

std::shared_ptr<const CellImage> CellImage::Named(const klplatform::ImageRef& picture)
{
    if (!picture)
    {
        return nullptr;
    }
    auto image = std::make_shared<CellImage>();
    image->named = picture;
    image->width = picture.width;
    image->height = picture.height;
    return image;
}

std::shared_ptr<const CellImage> CellImage::WithPixels(
    std::shared_ptr<const klplatform::PicturePixels> pixels, double width, double height)
{
    if (!pixels || !pixels->IsWhole())
    {
        return nullptr;
    }
    auto image = std::make_shared<CellImage>();
    image->pixels = std::move(pixels);
    image->width = width;
    image->height = height;
    return image;
}

std::pair<double, double> TextFieldCell::CellSize() const
{
    return klplatform::TextMetrics::Measure(klhelper::Utf8ToWString(m_title), 0);
}

// Only the width is limited. The height stays that of one line even if the bounds are lower, and a
// negative width counts as 0.
std::pair<double, double> TextFieldCell::CellSizeForBounds(const WindowFrame& bounds) const
{
    auto size = klplatform::TextMetrics::Measure(klhelper::Utf8ToWString(m_title), 0);
    size.first = std::min(size.first, std::max(0.0, bounds.width));
    return size;
}

void TextFieldCell::EditWithFrame(const WindowFrame& frame, const Session& session) const
{
    if (session)
    {
        session(frame);
    }
}

// The range is not used here; the session receives just the frame. An empty session does nothing.
void TextFieldCell::SelectWithFrame(const WindowFrame& frame, const Session& session,
                                    std::size_t /*start*/, std::size_t /*length*/) const
{
    if (session)
    {
        session(frame);
    }
}

bool ImageAndTextCell::IsGroupCell() const
{
    if (m_buddyImage)
    {
        return false;
    }
    return !GetTitle().empty();
}

bool ImageAndTextCell::DrawHighlightedForWindow(const klplatform::HeadlessWindow* window) const
{
    // A null window counts as not highlighted.
    return IsHighlighted() && window && window->GetNumber() == klplatform::KeyWindowNumber();
}

CellImagePtr ImageAndTextCell::LeadingImage(bool highlighted) const
{
    // There is no fallback between the two: a row drawn highlighted without a highlight picture
    // shows no leading picture, and RectListWithFrame then keeps no room for one.
    return highlighted ? m_highlightBuddyImage : m_buddyImage;
}

CellImagePtr ImageAndTextCell::GroupImage(bool highlighted) const
{
    return highlighted ? m_groupHighlightImage : m_groupImage;
}

CellImagePtr ImageAndTextCell::MouseOverArrowImage(bool highlighted) const
{
    if (m_arrowSuppressed)
    {
        return nullptr;
    }
    // A highlighted row drawn as not highlighted (its window is not key)
    // keeps the plain arrow.
    if ((m_mouseOver && !IsHighlighted()) || (IsHighlighted() && !highlighted))
    {
        return m_mouseOverImage;
    }
    return highlighted ? m_mouseOverHighlightImage : nullptr;
}

std::optional<std::string> ImageAndTextCell::MouseOverArrowBorderColor(bool highlighted) const
{
    if (m_arrowSuppressed)
    {
        return std::nullopt;
    }
    if ((m_mouseOver && !IsHighlighted()) || (IsHighlighted() && !highlighted))
    {
        return std::string(KLColorBuddyListArrowBorderColor);
    }
    if (highlighted)
    {
        return std::string(kCellWhiteColour);
    }
    return std::nullopt;
}

// Cuts the row from the outside in: leading picture and gap from the left, then arrow and group
// picture from the right; the label gets what is left. The order matters, as a later cut sees only
// the remaining room. For a frame 200 by 22 at x 0 with a picture 16 wide, the picture starts at
// 5, the label at 26 and the arrow square at 173.
ImageAndTextCell::RectList ImageAndTextCell::RectListWithFrame(const WindowFrame& frame,
                                                               bool drawHighlighted) const
{
    RectList rects;
    WindowFrame rest = frame;
    rest.x += kInset;
    rest.width = std::max(0.0, rest.width - 2 * kInset);

    if (LeadingImage(drawHighlighted))
    {
        // The normal picture's width is used even when the highlight picture is drawn, so with
        // both set the label does not move as the highlight changes.
        rects.imageFrame = CellCutLeft(rest, m_buddyImage ? m_buddyImage->width : 0);
        CellCutLeft(rest, kGap);
    }
    if (MouseOverArrowImage(drawHighlighted))
    {
        // A square as high as the row.
        rects.arrowFrame = CellCutRight(rest, frame.height);
    }
    if (const CellImagePtr group = GroupImage(drawHighlighted))
    {
        rects.groupFrame = CellCutRight(rest, group->width);
        // The title on one line, as wide as it is.
        const double textWidth =
            klplatform::TextMetrics::Measure(klhelper::Utf8ToWString(GetTitle()), 0).first;
        // In the example above, a group picture 12 wide is first cut at x 161, leaving 135. A
        // title 60 wide moves it left by 135 - 60 - 5 = 70 to 91, which is 26 + 60 + 5. A title
        // that fills the room leaves it at the right end.
        if (textWidth < rest.width)
        {
            // The group picture sits a gap after the end of the text.
            rects.groupFrame.x -= rest.width - textWidth - kGap;
        }
    }
    const auto answer =
        CellSizeForBounds({rest.x, rest.y, rest.width, std::numeric_limits<float>::max()});
    // The label takes all the remaining width, not the width of its text. Its y is rounded down,
    // while pictures round their raise up.
    rects.labelFrame = {rest.x, rest.y + std::floor((rest.height - answer.second) * 0.5),
                        rest.width, answer.second};
    return rects;
}

WindowFrame ImageAndTextCell::ImageBoundsWithCellFrame(const WindowFrame& frame) const
{
    return RectListWithFrame(frame, false).imageFrame;
}

WindowFrame ImageAndTextCell::TextBoundsWithCellFrame(const WindowFrame& frame) const
{
    return RectListWithFrame(frame, false).labelFrame;
}

WindowFrame ImageAndTextCell::PopupButtonFrameWithCellFrame(const WindowFrame& frame)
{
    // Centred in the square at the very end of the row, without the inset: for a row 200 by 22 it
    // spans 181 to 197, with 3 points left on each side.
    return {frame.x + frame.width - frame.height + (frame.height - kPopupSize) * 0.5,
            frame.y + (frame.height - kPopupSize) * 0.5, kPopupSize, kPopupSize};
}

klplatform::TableCellDrawing ImageAndTextCell::DrawWithFrame(
    const WindowFrame& frame, const klplatform::HeadlessView& view) const
{
    klplatform::TableCellDrawing drawing;
    const auto window = view.GetWindow();
    const bool highlighted = DrawHighlightedForWindow(window.get());
    const RectList rects = RectListWithFrame(frame, highlighted);

    // Tests the cell's own flag, so a selected row gets no mouse-over fill even when its window is
    // not key.
    if (m_mouseOver && !IsHighlighted())
    {
        // Across the whole row of the view, framed by a 1-point line.
        drawing.rowFill = KLColorBuddyListMouseOverFillColor;
        drawing.rowBorder = KLColorBuddyListMouseOverBorderColor;
    }
    drawing.mouseOver = m_mouseOver;

    if (const CellImagePtr arrow = MouseOverArrowImage(highlighted))
    {
        const WindowFrame popup = PopupButtonFrameWithCellFrame(frame);
        const WindowFrame onScreen = view.GetFrameOnScreen();
        const klplatform::ViewPoint screen = klplatform::PointerLocation();
        // The cell's frame is in the view's coordinates, so the pointer is moved there from the
        // screen before the two are compared.
        const klplatform::ViewPoint pointer{screen.x - onScreen.x, screen.y - onScreen.y};
        const auto colour = MouseOverArrowBorderColor(highlighted);
        if (colour && CellFrameContains(popup, pointer))
        {
            drawing.arrowFrame = CellIntoRow(popup, frame.y);
            drawing.arrowFrameColour = *colour;
        }
        // Right-aligned to the arrow square's right edge, at its y.
        const WindowFrame at{rects.arrowFrame.x + rects.arrowFrame.width - arrow->width,
                             rects.arrowFrame.y, arrow->width, arrow->height};
        drawing.arrow = CellDrawnPicture(*arrow, CellIntoRow(at, frame.y));
    }
    if (const CellImagePtr leading = LeadingImage(highlighted))
    {
        drawing.leading = CellDrawnPicture(
            *leading,
            CellIntoRow(CellPictureFrame(*leading, rects.imageFrame, frame.height), frame.y));
    }
    // RectListWithFrame reserves room for the group picture whenever one is set, but it is drawn
    // only in a row with a title and no leading picture.
    if (const CellImagePtr group = GroupImage(highlighted); group && IsGroupCell())
    {
        drawing.group = CellDrawnPicture(
            *group, CellIntoRow(CellPictureFrame(*group, rects.groupFrame, frame.height), frame.y));
    }
    drawing.label = GetTitle();
    drawing.labelFrame =
        CellIntoRow(TitleRectForBounds(CellIntegralFrame(rects.labelFrame)), frame.y);
    // For other rows the colour is left as TableCellDrawing sets it up.
    if (highlighted)
    {
        drawing.labelColour = kCellWhiteColour;
    }
    return drawing;
}

WindowFrame ImageAndTextCell::EditFrame(const WindowFrame& frame) const
{
    const WindowFrame label = RectListWithFrame(frame, false).labelFrame;
    // Runs to the right edge of the whole frame, over the group picture, the arrow and the inset.
    // With the label at 26 in a row 200 wide, the editor is 174 wide.
    return {label.x, label.y, frame.x + frame.width - label.x, label.height};
}

void ImageAndTextCell::EditWithFrame(const WindowFrame& frame, const Session& session) const
{
    TextFieldCell::EditWithFrame(EditFrame(frame), session);
}

void ImageAndTextCell::SelectWithFrame(const WindowFrame& frame, const Session& session,
                                       std::size_t start, std::size_t length) const
{
    TextFieldCell::SelectWithFrame(EditFrame(frame), session, start, length);
}

std::pair<double, double> ImageAndTextCell::CellSize() const
{
    // A title 60 wide with a picture 16 wide gives 60 + 3 + 16 = 79. Only the normal leading
    // picture counts, not the highlight one.
    auto size = TextFieldCell::CellSize();
    size.first += 3;
    if (m_buddyImage)
    {
        size.first += m_buddyImage->width;
    }
    return size;
}

bool ImageAndTextSeparatorCell::DrawHighlightedForWindow(
    const klplatform::HeadlessWindow* /*window*/) const
{
    // Because this ignores the window, a selected row keeps its highlight pictures, white label
    // and highlight arrow when the window is not key.
    return IsHighlighted();
}

klplatform::TableCellDrawing ImageAndTextSeparatorCell::DrawWithFrame(
    const WindowFrame& frame, const klplatform::HeadlessView& view) const
{
    // The base drawing calls DrawHighlightedForWindow virtually, so it already follows this
    // class's rule; only the line is added here.
    klplatform::TableCellDrawing drawing = ImageAndTextCell::DrawWithFrame(frame, view);
    if (m_drawsTopSeparator)
    {
        drawing.topSeparator = kCellLightGreyColour;
    }
    return drawing;
}

}  // namespace klgui
