#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klgui
{

// A picture a cell shows: one of the catalogue's by name and size, or
// pixels of its own (an account picture) drawn at a size in points. Held by
// shared pointers, as cells hold their pictures; null is no picture.
struct CellImage
{
    klplatform::ImageRef named;
    std::shared_ptr<const klplatform::PicturePixels> pixels;
    double width = 0;
    double height = 0;

    static std::shared_ptr<const CellImage> Named(const klplatform::ImageRef& picture);
    // Null for pixels that are not a whole picture.
    static std::shared_ptr<const CellImage> WithPixels(
        std::shared_ptr<const klplatform::PicturePixels> pixels, double width, double height);
};
using CellImagePtr = std::shared_ptr<const CellImage>;

// The plain text cell below the picture cells: a one-line title, whether
// the row it draws is highlighted (selected), its size by the window
// layer's text measure, and in-place editing in a frame. Rectangles have
// their origin at the bottom left. Main thread.
class TextFieldCell
{
public:
    // Starts the platform's editing or selection session in the frame.
    using Session = std::function<void(const klplatform::WindowFrame& frame)>;

    virtual ~TextFieldCell() = default;

    void SetTitle(std::string title) { m_title = std::move(title); }
    const std::string& GetTitle() const { return m_title; }
    void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }
    bool IsHighlighted() const { return m_highlighted; }

    // The title's size on one line.
    virtual std::pair<double, double> CellSize() const;
    // The title's size in the bounds' width (the title does not wrap).
    std::pair<double, double> CellSizeForBounds(const klplatform::WindowFrame& bounds) const;
    // Where the title is drawn in the bounds: all of them.
    klplatform::WindowFrame TitleRectForBounds(const klplatform::WindowFrame& bounds) const
    {
        return bounds;
    }
    virtual void EditWithFrame(const klplatform::WindowFrame& frame, const Session& session) const;
    virtual void SelectWithFrame(const klplatform::WindowFrame& frame, const Session& session,
                                 std::size_t start, std::size_t length) const;

private:
    std::string m_title;
    bool m_highlighted = false;
};

// The text cell of contact-list rows: a leading picture (the contact's or
// entry's), the label, a group's picture right after the label, and while
// the pointer is over the row a filled, framed row background and a pop-up
// arrow at the right end. Whatever fills the rows sets the pictures and the
// mouse-over state; drawing gives what the window layer's row shows
// (TableCellDrawing). A copy holds the same pictures and flags. Main
// thread.
class ImageAndTextCell : public TextFieldCell
{
public:
    // The space left and right of the cell's content, and between the
    // leading picture and the label or the label and the group picture.
    static constexpr double kInset = 5;
    static constexpr double kGap = 5;
    // The pop-up square around the arrow.
    static constexpr double kPopupSize = 16;

    // The four places of a row's content (zero when not there).
    struct RectList
    {
        klplatform::WindowFrame imageFrame;
        klplatform::WindowFrame groupFrame;
        klplatform::WindowFrame labelFrame;
        klplatform::WindowFrame arrowFrame;
    };

    void SetBuddyImage(CellImagePtr image) { m_buddyImage = std::move(image); }
    const CellImagePtr& GetBuddyImage() const { return m_buddyImage; }
    void SetHighlightBuddyImage(CellImagePtr image) { m_highlightBuddyImage = std::move(image); }
    const CellImagePtr& GetHighlightBuddyImage() const { return m_highlightBuddyImage; }
    void SetGroupImage(CellImagePtr image) { m_groupImage = std::move(image); }
    const CellImagePtr& GetGroupImage() const { return m_groupImage; }
    void SetGroupHighlightImage(CellImagePtr image) { m_groupHighlightImage = std::move(image); }
    const CellImagePtr& GetGroupHighlightImage() const { return m_groupHighlightImage; }
    void SetMouseOverImage(CellImagePtr image) { m_mouseOverImage = std::move(image); }
    const CellImagePtr& GetMouseOverImage() const { return m_mouseOverImage; }
    void SetMouseOverHighlightImage(CellImagePtr image)
    {
        m_mouseOverHighlightImage = std::move(image);
    }
    const CellImagePtr& GetMouseOverHighlightImage() const { return m_mouseOverHighlightImage; }
    // No arrow and no arrow border at all.
    void SetArrowSuppressed(bool suppressed) { m_arrowSuppressed = suppressed; }
    bool IsArrowSuppressed() const { return m_arrowSuppressed; }
    // Set by the view while the pointer is over the row.
    void SetMouseOver(bool mouseOver) { m_mouseOver = mouseOver; }
    bool IsMouseOver() const { return m_mouseOver; }

    // Not with a leading picture; otherwise whenever there is a title.
    bool IsGroupCell() const;
    // Highlighted, in the key window.
    virtual bool DrawHighlightedForWindow(const klplatform::HeadlessWindow* window) const;
    CellImagePtr LeadingImage(bool highlighted) const;
    CellImagePtr GroupImage(bool highlighted) const;
    // The arrow of a row under the pointer, or of a highlighted row drawn
    // as not highlighted (its window is not key); the highlighted arrow of a
    // row drawn highlighted; none when suppressed.
    CellImagePtr MouseOverArrowImage(bool highlighted) const;
    // The arrow border's colour by name under the same rules (white on a
    // row drawn highlighted); none when there is no border.
    std::optional<std::string> MouseOverArrowBorderColor(bool highlighted) const;

    RectList RectListWithFrame(const klplatform::WindowFrame& frame, bool drawHighlighted) const;
    klplatform::WindowFrame ImageBoundsWithCellFrame(const klplatform::WindowFrame& frame) const;
    klplatform::WindowFrame TextBoundsWithCellFrame(const klplatform::WindowFrame& frame) const;
    // The pop-up square, centred in the right-hand square of the row.
    static klplatform::WindowFrame PopupButtonFrameWithCellFrame(
        const klplatform::WindowFrame& frame);

    // What the row shows for a cell in `frame` (the view's coordinates) of
    // `view`: its window decides the highlight, its width the row's fill,
    // the pointer's place whether the pop-up square is stroked. The
    // drawing's frames are the row's: the frame's y becomes 0.
    virtual klplatform::TableCellDrawing DrawWithFrame(const klplatform::WindowFrame& frame,
                                                       const klplatform::HeadlessView& view) const;

    // Editing and selecting cover the label and what lies right of it, not
    // the pictures before it.
    void EditWithFrame(const klplatform::WindowFrame& frame, const Session& session) const override;
    void SelectWithFrame(const klplatform::WindowFrame& frame, const Session& session,
                         std::size_t start, std::size_t length) const override;
    // Three points wider than the text cell, and the leading picture's
    // width wider still.
    std::pair<double, double> CellSize() const override;

private:
    klplatform::WindowFrame EditFrame(const klplatform::WindowFrame& frame) const;

    CellImagePtr m_buddyImage;
    CellImagePtr m_highlightBuddyImage;
    CellImagePtr m_groupImage;
    CellImagePtr m_groupHighlightImage;
    CellImagePtr m_mouseOverImage;
    CellImagePtr m_mouseOverHighlightImage;
    bool m_arrowSuppressed = false;
    bool m_mouseOver = false;
};

// The same cell that can draw a one-point separator line across the top of
// its row. It counts as highlighted whenever it is, whatever the window.
class ImageAndTextSeparatorCell : public ImageAndTextCell
{
public:
    void SetDrawsTopSeparator(bool draws) { m_drawsTopSeparator = draws; }
    bool DrawsTopSeparator() const { return m_drawsTopSeparator; }

    bool DrawHighlightedForWindow(const klplatform::HeadlessWindow* window) const override;
    klplatform::TableCellDrawing DrawWithFrame(const klplatform::WindowFrame& frame,
                                               const klplatform::HeadlessView& view) const override;

private:
    bool m_drawsTopSeparator = false;
};

}  // namespace klgui
