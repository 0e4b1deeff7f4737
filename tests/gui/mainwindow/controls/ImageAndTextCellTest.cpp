#include "gui/mainwindow/controls/ImageAndTextCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gui/mainwindow/colors/KLColor.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"

namespace klplatform
{
inline std::ostream& operator<<(std::ostream& out, const WindowFrame& frame)
{
    return out << "{" << frame.x << ", " << frame.y << ", " << frame.width << ", " << frame.height
               << "}";
}
}  // namespace klplatform

namespace klgui
{
namespace imageandtextcelltest
{
namespace
{

using klplatform::WindowFrame;

const CellImagePtr kBuddy = CellImage::Named({"buddy", 24, 24});
const CellImagePtr kBuddyHighlight = CellImage::Named({"buddy_white", 24, 24});
const CellImagePtr kGroup = CellImage::Named({"group", 16, 16});
const CellImagePtr kGroupHighlight = CellImage::Named({"group_white", 16, 16});
const CellImagePtr kArrow = CellImage::Named({"arrow", 16, 28});
const CellImagePtr kArrowHighlight = CellImage::Named({"arrow_white", 16, 28});

// A row of 300 by 28 points at the table's bottom.
constexpr WindowFrame kRow{0, 0, 300, 28};

ImageAndTextCell FullCell(const std::string& title)
{
    ImageAndTextCell cell;
    cell.SetTitle(title);
    cell.SetBuddyImage(kBuddy);
    cell.SetHighlightBuddyImage(kBuddyHighlight);
    cell.SetGroupImage(kGroup);
    cell.SetGroupHighlightImage(kGroupHighlight);
    cell.SetMouseOverImage(kArrow);
    cell.SetMouseOverHighlightImage(kArrowHighlight);
    return cell;
}

std::string NameOf(const CellImagePtr& image)
{
    return image ? image->named.name : "none";
}

TEST(ImageAndTextCellTest, ArrowAndItsBorderFollowSuppressionMouseOverAndHighlight)
{
    struct Case
    {
        const char* what;
        bool suppressed;
        bool mouseOver;
        bool selected;
        bool drawnHighlighted;
        const char* arrow;
        const char* border;
    };
    const std::string arrowBorder = KLColorBuddyListArrowBorderColor;
    const std::vector<Case> cases = {
        {"plain row", false, false, false, false, "none", ""},
        {"under the pointer", false, true, false, false, "arrow", arrowBorder.c_str()},
        {"selected in the key window", false, false, true, true, "arrow_white", "SystemWhiteColor"},
        {"selected, pointer over, key window", false, true, true, true, "arrow_white",
         "SystemWhiteColor"},
        // The window is not key: drawn as not highlighted, the plain arrow.
        {"selected in another window", false, false, true, false, "arrow", arrowBorder.c_str()},
        {"suppressed under the pointer", true, true, false, false, "none", ""},
        {"suppressed and selected", true, false, true, true, "none", ""},
        {"suppressed, selected elsewhere", true, false, true, false, "none", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ImageAndTextCell cell = FullCell("Carl");
        cell.SetArrowSuppressed(c.suppressed);
        cell.SetMouseOver(c.mouseOver);
        cell.SetHighlighted(c.selected);
        EXPECT_EQ(c.arrow, NameOf(cell.MouseOverArrowImage(c.drawnHighlighted)));
        EXPECT_EQ(c.border, cell.MouseOverArrowBorderColor(c.drawnHighlighted).value_or(""));
        // No arrow, no square for it.
        const WindowFrame arrowFrame = cell.RectListWithFrame(kRow, c.drawnHighlighted).arrowFrame;
        EXPECT_EQ(std::string(c.arrow) != "none", arrowFrame.width > 0) << arrowFrame;
    }
}

TEST(ImageAndTextCellTest, HighlightedOnlyInTheKeyWindowExceptForTheSeparatorCell)
{
    const auto window = klplatform::HeadlessWindow::Create("Rows");
    const auto other = klplatform::HeadlessWindow::Create("Elsewhere");
    ImageAndTextCell cell;
    ImageAndTextSeparatorCell separator;
    klplatform::MakeKeyAndOrderFront(window->GetNumber());
    EXPECT_FALSE(cell.DrawHighlightedForWindow(window.get())) << "not selected";
    EXPECT_FALSE(separator.DrawHighlightedForWindow(window.get()));

    cell.SetHighlighted(true);
    separator.SetHighlighted(true);
    EXPECT_TRUE(cell.DrawHighlightedForWindow(window.get()));
    EXPECT_FALSE(cell.DrawHighlightedForWindow(nullptr));
    klplatform::MakeKeyAndOrderFront(other->GetNumber());
    EXPECT_FALSE(cell.DrawHighlightedForWindow(window.get()));
    EXPECT_TRUE(separator.DrawHighlightedForWindow(window.get())) << "whatever the window";
    EXPECT_TRUE(separator.DrawHighlightedForWindow(nullptr));
    klplatform::MakeKeyAndOrderFront(0);
}

TEST(ImageAndTextCellTest, RowLayoutPlacesPicturesLabelGroupPictureAndArrow)
{
    // Seven points a character; the label is one 17-point line, 5 points
    // up in a 28-point row.
    struct Case
    {
        const char* what;
        bool buddy;
        bool group;
        bool mouseOver;
        const char* title;
        WindowFrame image;
        WindowFrame group_;
        WindowFrame label;
        WindowFrame arrow;
    };
    const std::string longTitle(50, 'x');
    const std::vector<Case> cases = {
        {"label alone", false, false, false, "Carl", {}, {}, {5, 5, 290, 17}, {}},
        {"leading picture", true, false, false, "Carl", {5, 0, 24, 28}, {}, {34, 5, 261, 17}, {}},
        {"arrow under the pointer",
         false,
         false,
         true,
         "Carl",
         {},
         {},
         {5, 5, 262, 17},
         {267, 0, 28, 28}},
        // "Friends" is 49 points: the group picture 5 points after it.
        {"group picture after the text",
         false,
         true,
         false,
         "Friends",
         {},
         {59, 0, 16, 28},
         {5, 5, 274, 17},
         {}},
        {"long label: group picture at the right edge",
         false,
         true,
         false,
         longTitle.c_str(),
         {},
         {279, 0, 16, 28},
         {5, 5, 274, 17},
         {}},
        {"everything",
         true,
         true,
         true,
         "Friends",
         {5, 0, 24, 28},
         {88, 0, 16, 28},
         {34, 5, 217, 17},
         {267, 0, 28, 28}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ImageAndTextCell cell;
        cell.SetTitle(c.title);
        cell.SetBuddyImage(c.buddy ? kBuddy : nullptr);
        cell.SetGroupImage(c.group ? kGroup : nullptr);
        cell.SetMouseOverImage(kArrow);
        cell.SetMouseOver(c.mouseOver);
        const auto rects = cell.RectListWithFrame(kRow, false);
        EXPECT_EQ(c.image, rects.imageFrame) << rects.imageFrame;
        EXPECT_EQ(c.group_, rects.groupFrame) << rects.groupFrame;
        EXPECT_EQ(c.label, rects.labelFrame) << rects.labelFrame;
        EXPECT_EQ(c.arrow, rects.arrowFrame) << rects.arrowFrame;
        EXPECT_EQ(c.image, cell.ImageBoundsWithCellFrame(kRow));
        EXPECT_EQ(c.label, cell.TextBoundsWithCellFrame(kRow));
    }

    // Drawn highlighted, the highlight pictures count: without them no
    // place is kept, though the plain ones are set.
    ImageAndTextCell plainOnly;
    plainOnly.SetTitle("Carl");
    plainOnly.SetBuddyImage(kBuddy);
    plainOnly.SetGroupImage(kGroup);
    const auto highlighted = plainOnly.RectListWithFrame(kRow, true);
    EXPECT_EQ(WindowFrame{}, highlighted.imageFrame);
    EXPECT_EQ(WindowFrame{}, highlighted.groupFrame);
    EXPECT_EQ((WindowFrame{5, 5, 290, 17}), highlighted.labelFrame);
}

TEST(ImageAndTextCellTest, PopupSquareAndEditFrameAndCellSize)
{
    EXPECT_EQ((WindowFrame{288, 106, 16, 16}),
              ImageAndTextCell::PopupButtonFrameWithCellFrame({10, 100, 300, 28}));

    // Editing covers the label and all right of it, not the picture.
    ImageAndTextCell cell = FullCell("Carl");
    std::vector<WindowFrame> sessions;
    const auto record = [&sessions](const WindowFrame& frame) { sessions.push_back(frame); };
    cell.EditWithFrame({0, 40, 300, 28}, record);
    cell.SelectWithFrame({0, 40, 300, 28}, record, 0, 4);
    ASSERT_EQ(2u, sessions.size());
    EXPECT_EQ((WindowFrame{34, 45, 266, 17}), sessions[0]) << sessions[0];
    EXPECT_EQ(sessions[0], sessions[1]);

    // Three points wider than the text cell, plus the picture's width.
    ImageAndTextCell text;
    text.SetTitle("Carl");
    TextFieldCell plain;
    plain.SetTitle("Carl");
    EXPECT_EQ(plain.CellSize().first + 3, text.CellSize().first);
    EXPECT_EQ(plain.CellSize().second, text.CellSize().second);
    text.SetBuddyImage(kBuddy);
    EXPECT_EQ(plain.CellSize().first + 3 + 24, text.CellSize().first);
}

TEST(ImageAndTextCellTest, GroupCellOnlyWithoutLeadingPictureAndWithATitle)
{
    ImageAndTextCell cell;
    EXPECT_FALSE(cell.IsGroupCell()) << "no title";
    cell.SetTitle("Friends");
    EXPECT_TRUE(cell.IsGroupCell());
    cell.SetBuddyImage(kBuddy);
    EXPECT_FALSE(cell.IsGroupCell()) << "a leading picture";

    // An entry's row keeps the group picture's place but does not draw it.
    cell.SetGroupImage(kGroup);
    const auto window = klplatform::HeadlessWindow::Create("Rows");
    const auto view = std::make_shared<klplatform::HeadlessView>();
    window->GetContentView()->AddSubview(view);
    EXPECT_GT(cell.RectListWithFrame(kRow, false).groupFrame.width, 0);
    const auto drawing = cell.DrawWithFrame(kRow, *view);
    EXPECT_TRUE(drawing.leading);
    EXPECT_FALSE(drawing.group);
    cell.SetBuddyImage(nullptr);
    EXPECT_TRUE(cell.DrawWithFrame(kRow, *view).group);
}

TEST(ImageAndTextCellTest, CopyHoldsThePicturesAndFlagsOfItsOwn)
{
    ImageAndTextCell cell = FullCell("Carl");
    cell.SetArrowSuppressed(true);
    cell.SetMouseOver(true);
    ImageAndTextSeparatorCell separator;
    separator.SetDrawsTopSeparator(true);
    ImageAndTextCell copy = cell;
    ImageAndTextSeparatorCell separatorCopy = separator;
    EXPECT_EQ(kBuddy, copy.GetBuddyImage());
    EXPECT_EQ(kBuddyHighlight, copy.GetHighlightBuddyImage());
    EXPECT_EQ(kGroup, copy.GetGroupImage());
    EXPECT_EQ(kGroupHighlight, copy.GetGroupHighlightImage());
    EXPECT_EQ(kArrow, copy.GetMouseOverImage());
    EXPECT_EQ(kArrowHighlight, copy.GetMouseOverHighlightImage());
    EXPECT_TRUE(copy.IsArrowSuppressed());
    EXPECT_TRUE(copy.IsMouseOver());
    EXPECT_TRUE(separatorCopy.DrawsTopSeparator());
    copy.SetBuddyImage(nullptr);
    EXPECT_EQ(kBuddy, cell.GetBuddyImage()) << "the original keeps its picture";
}

// A cell drawn in a 300-point wide view at (100, 200) of a window at (40,
// 60) on the screen, the row 40 points up the view.
class CellDrawingTest : public ::testing::Test
{
protected:
    CellDrawingTest()
    {
        window->SetFrame({40, 60, 500, 400});
        view->SetFrame({100, 200, 300, 120});
        window->GetContentView()->AddSubview(view);
        klplatform::MakeKeyAndOrderFront(window->GetNumber());
    }
    ~CellDrawingTest() override
    {
        klplatform::MakeKeyAndOrderFront(0);
        klplatform::SetPointerLocation({});
    }
    // The pointer at a point of the view.
    void PointAt(double x, double y) { klplatform::SetPointerLocation({140 + x, 260 + y}); }

    const WindowFrame row{0, 40, 300, 28};
    std::shared_ptr<klplatform::HeadlessWindow> window = klplatform::HeadlessWindow::Create("Rows");
    std::shared_ptr<klplatform::HeadlessView> view = std::make_shared<klplatform::HeadlessView>();
};

TEST_F(CellDrawingTest, MouseOverFillsTheRowAndShowsTheArrowFramedWhileThePointerIsOnIt)
{
    ImageAndTextCell cell = FullCell("Carl");
    auto drawing = cell.DrawWithFrame(row, *view);
    EXPECT_EQ("", drawing.rowFill);
    EXPECT_FALSE(drawing.arrow);
    EXPECT_FALSE(drawing.mouseOver);
    EXPECT_EQ("buddy", drawing.leading.name);
    // In the row's coordinates, centred: 2 points up in 28.
    EXPECT_EQ((WindowFrame{5, 2, 24, 24}), drawing.leading.frame) << drawing.leading.frame;
    EXPECT_EQ((WindowFrame{34, 5, 245, 17}), drawing.labelFrame) << drawing.labelFrame;
    EXPECT_EQ("Carl", drawing.label);
    EXPECT_EQ("", drawing.labelColour);

    cell.SetMouseOver(true);
    PointAt(10, 50);
    drawing = cell.DrawWithFrame(row, *view);
    EXPECT_TRUE(drawing.mouseOver);
    EXPECT_EQ(KLColorBuddyListMouseOverFillColor, drawing.rowFill);
    EXPECT_EQ(KLColorBuddyListMouseOverBorderColor, drawing.rowBorder);
    EXPECT_EQ("arrow", drawing.arrow.name);
    EXPECT_EQ((WindowFrame{279, 0, 16, 28}), drawing.arrow.frame) << drawing.arrow.frame;
    EXPECT_EQ("", drawing.arrowFrameColour) << "the pointer is not on the arrow";

    // On the pop-up square (278..294 across, 46..62 up the view).
    PointAt(280, 50);
    drawing = cell.DrawWithFrame(row, *view);
    EXPECT_EQ(KLColorBuddyListArrowBorderColor, drawing.arrowFrameColour);
    EXPECT_EQ((WindowFrame{278, 6, 16, 16}), drawing.arrowFrame) << drawing.arrowFrame;
    PointAt(280, 70);
    EXPECT_EQ("", cell.DrawWithFrame(row, *view).arrowFrameColour) << "above the row";
}

TEST_F(CellDrawingTest, SelectedRowIsWhiteWithHighlightPicturesOnlyInTheKeyWindow)
{
    ImageAndTextCell cell = FullCell("Carl");
    cell.SetHighlighted(true);
    cell.SetMouseOver(true);
    auto drawing = cell.DrawWithFrame(row, *view);
    EXPECT_EQ("", drawing.rowFill) << "a selected row is not filled";
    EXPECT_EQ("SystemWhiteColor", drawing.labelColour);
    EXPECT_EQ("buddy_white", drawing.leading.name);
    EXPECT_EQ("arrow_white", drawing.arrow.name);

    // Another window is key: the plain pictures and the plain arrow.
    const auto other = klplatform::HeadlessWindow::Create("Elsewhere");
    klplatform::MakeKeyAndOrderFront(other->GetNumber());
    drawing = cell.DrawWithFrame(row, *view);
    EXPECT_EQ("", drawing.labelColour);
    EXPECT_EQ("buddy", drawing.leading.name);
    EXPECT_EQ("arrow", drawing.arrow.name);

    // A group row: the group picture after its label.
    ImageAndTextCell group;
    group.SetTitle("Friends");
    group.SetGroupImage(kGroup);
    drawing = group.DrawWithFrame(row, *view);
    EXPECT_FALSE(drawing.leading);
    EXPECT_EQ("group", drawing.group.name);
    EXPECT_EQ((WindowFrame{59, 6, 16, 16}), drawing.group.frame) << drawing.group.frame;

    ImageAndTextSeparatorCell separator;
    separator.SetTitle("Friends");
    EXPECT_EQ("", separator.DrawWithFrame(row, *view).topSeparator);
    separator.SetDrawsTopSeparator(true);
    EXPECT_EQ("SystemLightGrayColor", separator.DrawWithFrame(row, *view).topSeparator);
}

}  // namespace
}  // namespace imageandtextcelltest
}  // namespace klgui
