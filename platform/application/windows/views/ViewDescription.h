#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/PicturePixels.h"

namespace klplatform
{

class WebView;

// The name of a row's label: the labels of the rows of one stack line up in
// one column in a desktop view (a record's rows, an options page's lines).
inline constexpr const char* kRowNameViewName = "row name";

// A progress bar counts its part done in thousandths, and reads it out in
// whole percent of those steps (a part of 0.57 is 570 steps, 57 %): the
// desktop's bar and the printed view both go through these, so they agree.
constexpr int kProgressSteps = 1000;
inline int ProgressSteps(double progress)
{
    return static_cast<int>(std::lround(std::clamp(progress, 0.0, 1.0) * kProgressSteps));
}
inline int ProgressPercent(double progress)
{
    return ProgressSteps(progress) * 100 / kProgressSteps;
}

// What kind of element a view is, as a desktop view draws it. Every view of
// the tree describes itself as one of these (HeadlessView::Describe); a view
// of a kind of its own describes itself as the nearest one.
enum class ViewKind
{
    // Holds other views at their frames (or stacked, when they have none).
    Container,
    // Lays its subviews out one after the other (axis, spacing, alignment).
    Stack,
    // A named value of the window's record (SetLabel, AddTextField,
    // AddSecureTextField): the name before the value; `editable` rows take
    // typed text, `secret` rows show only whether they hold text.
    Row,
    // A text the user reads.
    Text,
    // A picture by name.
    Image,
    // A box filled and framed with named colours.
    ColourBox,
    // A push button: a title (and maybe a picture) on a bezel.
    Button,
    // A button that is only a picture (with its mouse-over, pushed and
    // disabled pictures) and a tool tip.
    ImageButton,
    // A line of text the user types; a secure one shows dots.
    TextField,
    SecureField,
    CheckBox,
    // A button that opens a list of items, one of them chosen.
    PopUp,
    // Segments side by side (`items`), each pressed alone.
    Segments,
    // A window's toolbar: its children are the items; a Segments child is
    // a group of items, a Text child a label item, a Container child a
    // space (`flexible` for a flexible one).
    Toolbar,
    // Columns and rows with a selection.
    Table,
    // Determinate (`progress` 0..1) or spinning (`progress` < 0).
    Progress,
    // Two or more panes side by side (`axis` Horizontal) or above each
    // other, with a divider the user drags.
    Split,
    // Its one child scrolls inside it.
    Scroll,
    // One child per tab (`items` are the tabs' titles), `selected` shown.
    Tabs,
    // The window's live picture (a remote screen) takes this place.
    Picture,
    // The window's own buttons (SetButtons), in the desktop's order.
    ButtonRow,
    // A picture the view draws itself (a video layer): `bitmap`, scaled to
    // the view's frame; the background colour while it has none.
    Bitmap,
    // A picture of its own pixels (`pixels`, an account's picture), drawn
    // over the view's frame; while it has none, the placeholder picture
    // `picture.normal` of the catalogue.
    PixelPicture,
    // The header of a section of a panel: its title (`text`, in
    // `textColour`, which is the flash colour while `flashing`),
    // `expanded`, `sectionHidden`, the section's background `fill`, its
    // buttons as `items` (the toggle first, then Close), each pressed by
    // its index.
    SectionHeader,
    // A web page (`webPage`): the browser engine's view of it where the
    // desktop view has one, else an empty place.
    WebPage,
    // A button whose face is a picture (`picture.normal`, with the tool
    // tip) and that opens a menu of its own, built anew as it opens
    // (MenuButtonView: Press opens, Choose runs an entry by its path).
    MenuButton,
};

enum class TextStyle
{
    Body,
    Title,
    Headline,
    Caption,
    // The own ID of the main window: large and spaced in groups.
    LargeID,
};

enum class ViewAlignment
{
    Leading,
    Centre,
    Trailing,
    // Fills the stack's cross axis.
    Fill,
};

enum class StackAxis
{
    Vertical,
    Horizontal,
};

// The pictures of one element by name, one per state; an empty name falls
// back to `normal`.
struct PictureStates
{
    std::string normal;
    std::string mouseOver;
    std::string pushed;
    std::string disabled;

    bool operator==(const PictureStates& other) const
    {
        return normal == other.normal && mouseOver == other.mouseOver && pushed == other.pushed &&
               disabled == other.disabled;
    }
};

// One item of a segmented control, pop-up button, tab view or toolbar
// group: what it shows and whether it takes a press. `menu` items open
// below it.
struct ViewItem
{
    std::string title;
    std::string toolTip;
    std::string picture;
    bool enabled = true;
    std::vector<std::string> menu;
    // The title of the menu `menu` is: where the window's menu bar has a
    // menu of that title, the item shows that one, with its entries' marks,
    // enabled states and submenus.
    std::string menuTitle = std::string();
    // A click on the item opens its menu instead of pressing it.
    bool opensMenu = false;
    // An image button's menu entry carries a check mark.
    bool checked = false;

    bool operator==(const ViewItem& other) const
    {
        return title == other.title && toolTip == other.toolTip && picture == other.picture &&
               enabled == other.enabled && menu == other.menu && menuTitle == other.menuTitle &&
               opensMenu == other.opensMenu && checked == other.checked;
    }
};

// The pixels of a Bitmap view: 32 bits a pixel, bytes blue, green, red,
// alpha; rows from the top, `stride` bytes apart. The pixels never change
// once described: a view that draws anew describes a new bitmap, so a
// desktop view may keep and paint this one whenever it likes.
struct ViewBitmap
{
    int width = 0;
    int height = 0;
    int stride = 0;
    // Points into memory that `data` keeps alive.
    std::shared_ptr<const std::uint8_t> data;
};

struct TableColumn
{
    std::string title;
    // A width in points; 0 stretches.
    double width = 0;
    ViewAlignment alignment = ViewAlignment::Leading;

    bool operator==(const TableColumn& other) const
    {
        return title == other.title && width == other.width && alignment == other.alignment;
    }
};

// A picture of a row's picture-and-text cell: a picture of the catalogue
// by name and size, or pixels of its own (an account picture) drawn at that
// size; its frame in the row's coordinates (origin at the row's bottom left
// corner, x from the table's left edge). Neither name nor pixels: none.
struct TableCellPicture
{
    std::string name;
    std::shared_ptr<const PicturePixels> pixels;
    WindowFrame frame;

    explicit operator bool() const { return !name.empty() || pixels; }
    bool operator==(const TableCellPicture& other) const
    {
        return name == other.name && pixels == other.pixels && frame == other.frame;
    }
    bool operator!=(const TableCellPicture& other) const { return !(*this == other); }
};

// What a row's first column draws instead of its first cell's text: a
// leading picture, the label, a picture after the label (a group's) and a
// pop-up arrow at the right end, over the row's fill. Frames are in the
// row's coordinates (TableCellPicture); colours are the catalogue's names,
// empty for none.
struct TableCellDrawing
{
    std::string label;
    WindowFrame labelFrame;
    // The label's colour; empty: the table's text colour.
    std::string labelColour;
    TableCellPicture leading;
    TableCellPicture group;
    TableCellPicture arrow;
    // The 16-point square around the arrow, stroked in `arrowFrameColour`
    // (only while the pointer is on it).
    WindowFrame arrowFrame;
    std::string arrowFrameColour;
    // The whole row filled and framed by a 1-point line (the pointer is
    // over it).
    std::string rowFill;
    std::string rowBorder;
    // A 1-point line across the top of the row.
    std::string topSeparator;
    // The pointer is over the row.
    bool mouseOver = false;

    bool operator==(const TableCellDrawing& other) const
    {
        return label == other.label && labelFrame == other.labelFrame &&
               labelColour == other.labelColour && leading == other.leading &&
               group == other.group && arrow == other.arrow && arrowFrame == other.arrowFrame &&
               arrowFrameColour == other.arrowFrameColour && rowFill == other.rowFill &&
               rowBorder == other.rowBorder && topSeparator == other.topSeparator &&
               mouseOver == other.mouseOver;
    }
};

struct TableRow
{
    // The row's name as the model's `select` and `open` take it.
    std::string key;
    std::vector<std::string> cells;
    // A picture before the first cell (a folder, a file); may be empty.
    std::string picture;
    bool selected = false;
    // How the first column draws (in place of the first cell's text and
    // the picture); none: as text.
    std::optional<TableCellDrawing> cell;
    // Pictures drawn in place of a cell's text, by column (empty or none:
    // the text; the first column has `picture` and `cell` instead): a
    // state's light. The cell's text stays its tool tip and
    // accessible name, and is what the row prints.
    std::vector<std::string> cellPictures;

    bool operator==(const TableRow& other) const
    {
        return key == other.key && cells == other.cells && picture == other.picture &&
               selected == other.selected && cell == other.cell &&
               cellPictures == other.cellPictures;
    }
};

// Everything a desktop view needs to draw one view and its subviews, read
// from the tree in one piece under its lock. Names of pictures and colours
// are the catalogue's (the desktop view draws them, never prints them); the
// `name` is the model's key for the view and is never shown.
struct ViewDescription
{
    // The view's identity for the whole run (HeadlessWindow::ActOnView).
    std::uint64_t id = 0;
    ViewKind kind = ViewKind::Container;
    std::string name;
    // The frame relative to the superview, origin bottom left; none: the
    // superview stacks the view.
    std::optional<WindowFrame> frame;
    int autoresizingMask = 0;
    bool hidden = false;
    bool enabled = true;
    std::string toolTip;
    // Whether a disabled view says why (its disabled or unavailable reason,
    // which its tool tip shows).
    bool disabledWithReason = false;
    // The view the keyboard focus moves to from this one (0: none).
    std::uint64_t nextKeyView = 0;

    // Text, a button's title, a field's text (for a secret field "****"
    // when it holds text, never the text), a row's value.
    std::string text;
    // The row's name; a check box's or field's label beside it.
    std::string label;
    std::string placeholder;
    TextStyle style = TextStyle::Body;
    // The text's colour by name; empty: the desktop's text colour.
    std::string textColour;
    ViewAlignment alignment = ViewAlignment::Leading;
    // A text wraps its lines; a text field takes several lines.
    bool wraps = false;
    // A text of one line that does not fit its room shows its start and end
    // around an ellipsis (a file's name in a narrow row).
    bool elides = false;
    bool selectable = false;
    bool editable = false;
    bool secret = false;
    // A field whose text acts (a path to share) takes the person's text
    // when they press Return, not at every key.
    bool commitsOnReturn = false;

    // The picture and its size in points (0: its own).
    PictureStates picture;
    double pictureWidth = 0;
    double pictureHeight = 0;
    // The picture covers the whole of its place, whatever size a person
    // gives the window (a background's gradient).
    bool stretches = false;

    // A colour box's or container's fill and border by name; a bar's part
    // done and its track.
    std::string fill;
    std::string border;

    // Buttons: "\r" Return, "\x1b" Escape, else a character with the
    // command key.
    std::string keyEquivalent;
    bool isDefault = false;
    bool isCancel = false;
    bool bordered = true;

    bool checked = false;
    // Segments, pop-up items, tabs, toolbar groups.
    std::vector<ViewItem> items;
    int selected = -1;
    // A toolbar space, or a view in a row of a stack, that takes what is
    // left.
    bool flexible = false;

    std::vector<TableColumn> columns;
    std::vector<TableRow> rows;
    bool multipleSelection = false;
    // The height of a table's rows and of its header, in points.
    double rowHeight = 0;
    double headerHeight = 0;
    int sortColumn = -1;
    bool sortAscending = true;

    double progress = -1;

    // An image button's menu of the window's menu bar, which it opens.
    std::string windowMenu;

    // A section header's state.
    bool expanded = true;
    bool sectionHidden = false;
    bool flashing = false;

    // A Bitmap view's picture; empty before it has one.
    std::shared_ptr<const ViewBitmap> bitmap;
    // A PixelPicture view's pixels; empty while it shows its placeholder.
    std::shared_ptr<const PicturePixels> pixels;
    // A WebPage view's page.
    std::shared_ptr<WebView> webPage;

    StackAxis axis = StackAxis::Vertical;
    double spacing = 8;
    // A split's least extents of its first and last pane along the axis.
    double minimumLeading = 0;
    double minimumTrailing = 0;

    std::vector<ViewDescription> children;
};

// What a person does to one view in a desktop view; the view takes it as
// the matching standard-input verb would (HeadlessView::Act).
struct ViewAction
{
    enum class Kind
    {
        // A click on a button, image button, check box (toggles it) or the
        // item `index` of a segmented control or toolbar group.
        Press,
        // The entry `index` of a pop-up button, or of the menu of the item
        // `item` of a segmented control (`text` is the entry's title).
        Choose,
        // The text typed into a field (replacing what it held).
        Edit,
        // The row `text` of a table, alone or (`add`) besides the others.
        Select,
        // A double click on the row `text` of a table.
        Open,
        // A click on the header of column `index`.
        Sort,
        // The tab `index`.
        ShowTab,
        // The pointer moved over the row `text` of a table (empty: off its
        // rows).
        Hover,
    };
    Kind kind = Kind::Press;
    int index = -1;
    int item = -1;
    std::string text;
    bool add = false;
};

}  // namespace klplatform
