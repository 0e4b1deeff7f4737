#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/menus/WindowMenu.h"

namespace klplatform
{

class HeadlessContentView;
class HeadlessView;
class ProgressView;
class WindowPicture;
struct KeyInput;
struct PointerInput;
struct ViewAction;
struct ViewBitmap;
struct ViewDescription;
struct ViewProgress;
struct WindowState;

// A rectangle in screen points, origin bottom left.
struct WindowFrame
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const WindowFrame& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// The one screen of the headless layer: a laptop's until a desktop view
// names the screen its windows really are on. Any thread.
WindowFrame MainScreenFrame();
// A desktop view sets its screen's size before it shows a window; the
// origin stays at 0, 0.
void SetMainScreenSize(double width, double height);
// What of the main screen no window's frame may cover, in points from each
// edge (MainScreenVisibleFrame): the menu bar along the top until a desktop
// view names what its desktop keeps (its panels, and the title bar and menu
// bar that its window takes beyond the frame). Kept when the size changes.
struct ScreenEdges
{
    double top = 22;
    double bottom = 0;
    double left = 0;
    double right = 0;
};
ScreenEdges MainScreenReservedEdges();
void SetMainScreenReservedEdges(const ScreenEdges& edges);

// How a window is drawn around its views. The default is an ordinary
// window; an overlay is borderless, see-through, without a shadow and on
// every desktop space, where it stays put while the user switches spaces.
struct WindowAppearance
{
    bool borderless = false;
    bool opaque = true;
    bool hasShadow = true;
    bool onAllSpaces = false;
    // The opacity of the window's white background colour (1: none shows
    // through).
    double backgroundAlpha = 1.0;
    // The mouse passes through the window to the windows below it (an
    // overlay while nothing is drawn on it).
    bool ignoresMouseEvents = false;

    bool operator==(const WindowAppearance& other) const
    {
        return borderless == other.borderless && opaque == other.opaque &&
               hasShadow == other.hasShadow && onAllSpaces == other.onAllSpaces &&
               backgroundAlpha == other.backgroundAlpha &&
               ignoresMouseEvents == other.ignoresMouseEvents;
    }
    bool operator!=(const WindowAppearance& other) const { return !(*this == other); }
    // "borderless, see-through, white 0.1, no shadow, on all spaces, mouse
    // passes through": what
    // differs from an ordinary window; empty for one.
    std::string Describe() const;
};

// Text measure of the headless layer: every character is as wide as every
// other, so layouts come out the same on every machine.
struct TextMetrics
{
    static constexpr double kCharacterWidth = 7.0;
    static constexpr double kLineHeight = 17.0;
    // The width of the widest line and the height of all lines of `text`
    // when lines are broken at `maximumWidth` (0: only at line breaks).
    static std::pair<double, double> Measure(const std::wstring& text, double maximumWidth);
};

// A window of the headless layer: a number, a title, labelled values and
// buttons, its visibility, level and frame, and whether it is a sheet on
// another window. A shown window prints its title, values and buttons on
// the terminal (WindowPrinter.h), and prints again whenever one of them
// changes while it is shown. What a person does to it (a press, a click,
// typing, raw input, a choice in a menu or table) counts as the person's
// input for the idle time (InputIdleTime.h).
//
// Threads: the setters and getters from any thread (one mutex); button
// actions run on the thread that presses (the main thread in the program),
// outside the mutex, so an action may change or close the window. Always
// owned by a shared pointer (the registry keeps a weak one).
class HeadlessWindow : public std::enable_shared_from_this<HeadlessWindow>
{
public:
    using Action = std::function<void()>;

    struct Button
    {
        std::string title;
        // "\r" for Return, "\x1b" for Escape, empty for none.
        std::string keyEquivalent;
        bool enabled = true;
        Action action;
    };

    // A new window with the next window number, registered by that number.
    static std::shared_ptr<HeadlessWindow> Create(std::string title);
    // The registered window of that number or, failing that, the first one
    // shown under that title; empty when none.
    static std::shared_ptr<HeadlessWindow> Find(const std::string& numberOrTitle);
    // The registered window of that number; empty when none. A lookup, where
    // Find walks every window.
    static std::shared_ptr<HeadlessWindow> FindByNumber(std::int64_t number);
    // Every registered window, shown or not, in the order of their numbers.
    static std::vector<std::shared_ptr<HeadlessWindow>> All();
    // True while this thread prints a window's lines (under that window's
    // mutex): a view's line may end an object whose end changes what every
    // window shows (a session whose last owner was the line's lookup closes
    // its panel), and such a change must wait for the loop rather than ask
    // the windows, the printing one among them, at once.
    static bool IsPrintingOnThisThread();

    explicit HeadlessWindow(std::int64_t number, std::string title);
    ~HeadlessWindow();
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    std::int64_t GetNumber() const { return m_number; }
    std::string GetTitle() const;
    void SetTitle(std::string title);

    // Labels print in the order first set; an empty value still prints.
    void SetLabel(const std::string& name, const std::string& value);
    // The value of that label, else of the first view that prints a line of
    // that label.
    std::optional<std::string> GetLabel(const std::string& name) const;
    // Whether a view prints a line without a label that reads `text` (a
    // check box's "[x] Save credentials").
    bool PrintsLine(const std::string& text) const;
    void RemoveLabel(const std::string& name);

    // A text field the user can type into: it prints as a label of that
    // name, and every edit stores the new text, then runs the handler.
    void AddTextField(const std::string& name, std::function<void(const std::string&)> onEdit);
    // A field for a secret (a password): it takes edits as a text field
    // does, but prints only whether it holds text ("****"), never the text.
    void AddSecureTextField(const std::string& name,
                            std::function<void(const std::string&)> onEdit);
    // The user types `text` into the field (replacing what it held), or
    // chooses the item titled `text` in the pop-up of that name; false when
    // the window has no such field, or the pop-up no such item.
    bool EditTextField(const std::string& name, const std::string& text);
    // The names of the window's text fields, then of its pop-ups, in the
    // order they print.
    std::vector<std::string> GetTextFieldNames() const;

    // What the window shows as a picture (a remote screen): the handler
    // writes it as an image file. Without a handler, a window that shows an
    // account picture (PixelPictureView) is drawn by the model itself, as a
    // PNG file of its background and account pictures (WindowSnapshot.h),
    // in either view. False without either, or when writing fails.
    void SetSnapshotHandler(std::function<bool(const std::string& path)> handler);
    // A handler that says why it wrote no picture (a folder that is not
    // there, a full disk), in words for the person who asked.
    using ExplainingSnapshotHandler =
        std::function<bool(const std::string& path, std::string& why)>;
    void SetSnapshotHandler(ExplainingSnapshotHandler handler);
    bool WriteSnapshot(const std::string& path);
    // As WriteSnapshot; false with the reason (empty when a handler gave
    // none).
    bool WriteSnapshot(const std::string& path, std::string& why);

    // Text typed on the keyboard while the window has the focus (a remote
    // screen takes it as key strokes for the partner). False without a
    // handler or when it refuses the text.
    void SetTextInputHandler(std::function<bool(const std::string& text)> handler);
    bool TypeText(const std::string& text);

    // A selection in the window's tables (rows printed as labels
    // "<table> <n>", such as a file list): the user selects the row of that
    // number or name in `table`, alone or, with `add`, besides the rows
    // selected before. The handler keeps and shows the selection (a row
    // prints " (selected)"); false without a handler or when it knows no
    // such table or row. It runs on the thread that selects, outside the
    // mutex.
    using SelectHandler =
        std::function<bool(const std::string& table, const std::string& row, bool add)>;
    void SetSelectHandler(SelectHandler handler);
    bool Select(const std::string& table, const std::string& row, bool add);
    // A double-click on a row of the window's tables (the row by number or
    // name, as for a selection): the handler opens it (a folder of a file
    // list browses into it); false without a handler or when it knows no
    // such table or row. It runs on the thread that opens, outside the
    // mutex.
    using OpenHandler = std::function<bool(const std::string& table, const std::string& row)>;
    void SetOpenHandler(OpenHandler handler);
    bool Open(const std::string& table, const std::string& row);
    // A request of the page the window shows (an embedded web view): the
    // method ("GET" or "POST"), the path or address and the body; the
    // handler starts it and shows the answer. False without a handler or
    // when it refused the request.
    using PageRequestHandler = std::function<bool(
        const std::string& method, const std::string& path, const std::string& body)>;
    void SetPageRequestHandler(PageRequestHandler handler);
    bool SendPageRequest(const std::string& method, const std::string& path,
                         const std::string& body);

    // Raw mouse and key input (WindowInput.h) for a window that passes it
    // on (a remote screen hands it to the partner). False when the window is
    // hidden, has no handler or the handler refused it. The handlers run on
    // the thread that sends, outside the mutex.
    void SetPointerInputHandler(std::function<bool(const PointerInput&)> handler);
    bool SendPointerInput(const PointerInput& input);
    void SetKeyInputHandler(std::function<bool(const KeyInput&)> handler);
    bool SendKeyInput(const KeyInput& input);

    // The picture the window shows live (a remote screen), for the views
    // that draw it; empty when none.
    void SetPicture(std::shared_ptr<WindowPicture> picture);
    std::shared_ptr<WindowPicture> GetPicture() const;
    // The size the picture is shown at (a scaled remote screen); 0 × 0, the
    // start, shows it at one to one. The views follow: scaled, a view shows
    // it in that size with its aspect kept (PictureFit). The points of the
    // raw mouse input stay the picture's pixels from its bottom left either
    // way; a view that scales maps its points back before it hands them on.
    // A click (Click) is a point of the view, as the view size has it.
    void SetPictureViewSize(double width, double height);

    // What a person did to the view of that identity (ViewDescription.h) in a
    // desktop view: the view takes it (HeadlessView::Act) on the calling
    // thread, outside every lock. False when the window is hidden, the view
    // is gone, hidden or disabled, or did not take it.
    bool ActOnView(std::uint64_t viewID, const ViewAction& action);
    // A person moved the keyboard focus in a desktop view to the view of
    // that identity (0: to something that is no view of the tree, such as a
    // field of the record): it becomes the first responder (none for 0).
    // False, and nothing changes, when the window is hidden or the view is
    // gone, hidden or disabled. Any thread.
    bool FocusView(std::uint64_t viewID);

    // Prints the window's current state now, shown or not.
    void Print();
    // Everything the window shows, in one piece (WindowView.h).
    WindowState GetState() const;

    // Replaces the button list (buttons print in this order).
    void SetButtons(std::vector<Button> buttons);
    // Where a desktop view puts the buttons in a window laid out by frames
    // (origin bottom left), and how they follow the window's size (the
    // views' autoresizing flags); by default a strip along the bottom edge.
    void SetButtonsFrame(const WindowFrame& frame, int autoresizingMask = 0);
    std::vector<std::string> GetButtonTitles() const;
    void SetButtonEnabled(const std::string& title, bool enabled);
    // Marks the button of that title unavailable with its reason: the
    // window shows it although it cannot act (its feature is missing here).
    // It is disabled, prints "[<title> (unavailable: <reason>)]", shows the
    // reason as its tool tip and answers a press with it. The mark stays
    // with the title across SetButtons; an empty reason takes it off.
    void SetButtonUnavailable(const std::string& title, std::string reason);
    // Why the button of that title cannot act; empty when it can or there
    // is none.
    std::string GetButtonUnavailableReason(const std::string& title) const;
    // Whether the button of that title is enabled and available; empty when
    // there is none.
    std::optional<bool> IsButtonEnabled(const std::string& title) const;
    // Runs the enabled button's action; false when there is no such button.
    bool Press(const std::string& buttonTitle);
    // Runs the action of the enabled button with that key equivalent.
    bool PressKey(const std::string& keyEquivalent);
    // Escape, as a person presses it on the window: the button with that
    // key; else a box's only button (its one answer); else the close of the
    // title bar, except in a main window (one with a menu bar) and a window
    // of a live picture, whose keys are the partner's. False when the
    // window keeps standing.
    bool PressEscape();

    // The menu bar: menus print after the buttons, in this order, each
    // submenu after its menu (WindowMenu.h). Dynamic submenus are rebuilt
    // (outside the mutex) when the menus are set, when the window is shown
    // or printed through Print, and before a choice. Menus that show as the
    // ones before (ShowSameMenus) take their place without a print.
    void SetMenus(std::vector<WindowMenu> menus);
    std::vector<WindowMenu> GetMenus() const;
    // The menu bar as a person opens it now: the dynamic submenus rebuilt,
    // the Windows menu last.
    std::vector<WindowMenu> MenusAsOpened();
    // A window with a menu bar ends it with the application's Windows menu
    // (WindowsMenu.h), which prints, shows and is chosen from as the others
    // do. The list of windows changed: the menu is built anew from it,
    // outside the mutex, and the window prints when it changed. Any thread.
    void RefreshWindowsMenu();
    // Runs the action of the entry at `path` (menu title, then entry
    // titles); false, with the reason, for a missing or disabled step or an
    // entry without action. The action runs outside the mutex.
    bool ChooseMenuEntry(const std::vector<std::string>& path, std::string& why);

    void Show();
    void Hide();
    // For a window whose first values come in over several turns of the
    // main loop (the main window: its status, light and ID): after the next
    // Show on the main loop, the printer gets the window once it has been
    // still for kFirstPrintStill, at most kFirstPrintLimit after the Show;
    // every later change prints at once. Desktop views draw every change at
    // once. Off the main loop's thread (tests without a loop) it prints as
    // any window. Any thread.
    static constexpr std::chrono::milliseconds kFirstPrintStill{60};
    static constexpr std::chrono::milliseconds kFirstPrintLimit{400};
    void HoldFirstPrintUntilStill();
    // The title bar's close button: runs the close handler when one is set
    // (the handler decides, usually hiding the window), else hides it.
    void SetCloseHandler(Action handler);
    void PerformClose();
    // A mouse click into the window's content at (x, y), in points from the
    // window's bottom left corner: runs the click handler (outside the
    // mutex, so it may close the window). False when the window is hidden
    // or has no handler.
    void SetClickHandler(std::function<void(double x, double y)> handler);
    bool Click(double x, double y);
    bool IsVisible() const;
    void SetLevel(int level);
    int GetLevel() const;
    // A window that differs from an ordinary one prints its appearance as
    // "Appearance: …".
    void SetAppearance(const WindowAppearance& appearance);
    WindowAppearance GetAppearance() const;
    void SetFrame(const WindowFrame& frame);
    WindowFrame GetFrame() const;
    // A window in full screen covers the whole screen: it prints "Full
    // screen: on" after its appearance (nothing while it is not), and a
    // desktop view shows it full screen. Its owner sets the frame it takes
    // there; the window only keeps the state.
    void SetFullScreen(bool fullScreen);
    bool IsFullScreen() const;
    // Centres the window's frame on the screen.
    void Center();

    // Attached as a sheet to the parent's number (0: none).
    void SetSheetParent(std::int64_t parentNumber);
    std::int64_t GetSheetParent() const;

    // Child windows (by number) stay ordered above this window and move with
    // it; each is kept once, in the order they were added.
    void AddChildWindow(std::int64_t childNumber);
    void RemoveChildWindow(std::int64_t childNumber);
    std::vector<std::int64_t> GetChildWindows() const;

    // Docking (a side-panel widget in its control panel): a docked window
    // is drawn and printed inside its panel's window, in the panel's order
    // (SetDockedWindows), not as a window of its own. 0 undocks it.
    //
    // A shown docked window prints no block of its own: each of its changes
    // reprints its panel, which prints after its own lines, for every shown
    // docked window, a line "Docked: <title>" and the docked window's lines
    // below it, indented by two more blanks (a window docked in a docked
    // window one step further). It stays a shown window for Find and the
    // verbs, but is no window of its own for the desktop views, the Windows
    // menu or the on-screen list; its panel's GetState carries it. Undocked
    // while shown, it prints on its own again. A panel that is gone (or
    // none of that number) leaves the window printing on its own. A panel
    // docked, at any depth, in this window is refused (false, nothing
    // changes), as would be a window docked in itself.
    bool SetDockPanel(std::int64_t panelNumber);
    std::int64_t GetDockPanel() const;
    // The panel's docked windows by number, top to bottom; docked windows
    // it leaves out print and draw after these, by number. The panel
    // prints again when the order changed.
    void SetDockedWindows(std::vector<std::int64_t> numbers);
    std::vector<std::int64_t> GetDockedWindows() const;
    // A person dropped the docked window `dragged` at `y` points below the
    // top edge of the panel's window (a header dragged in a desktop view,
    // or the verb "drop"): the handler moves it. It runs outside the mutex;
    // false without a handler or when it refused the drop.
    using DropHandler = std::function<bool(std::int64_t dragged, double y)>;
    void SetDropHandler(DropHandler handler);
    bool Drop(std::int64_t dragged, double y);

    // How often the window printed; tests read it.
    int GetPrintCount() const;

    // The root of the window's view tree (HeadlessView.h), made with the
    // window's content size on first use. Its shown views print after the
    // labels; a click reaches the topmost view under the point before the
    // click handler.
    std::shared_ptr<HeadlessContentView> GetContentView();
    // A view of the tree changed: the window prints again when shown.
    void ViewsChanged();
    // Only the pixels of the view of identity `view` changed and it prints
    // as before (a video layer's next frame): the desktop views hear of
    // that view alone, through the panel the window is docked in, if any.
    void ViewBitmapChanged(std::uint64_t view, const std::shared_ptr<const ViewBitmap>& bitmap);
    // Only the part done of that progress view of the window's tree changed
    // (a level meter's next level): the window prints again when its line
    // changed, and the desktop views hear of that view alone, through the
    // panel the window is docked in, if any.
    void ViewProgressChanged(const std::shared_ptr<const ProgressView>& meter);

    // The keyboard focus: a view of this window's tree, or none. A view in
    // another window or in none is refused (false, nothing changes). While
    // the view is in the window it prints as "Focus: <view>", the view named
    // as its own line names it ("Button Apply"), else by kind and name; a
    // view that left the window is no longer the focus.
    bool MakeFirstResponder(const std::shared_ptr<HeadlessView>& view);
    std::shared_ptr<HeadlessView> GetFirstResponder() const;
    // The view that takes the focus when the window is shown without one.
    void SetInitialFirstResponder(const std::shared_ptr<HeadlessView>& view);
    std::shared_ptr<HeadlessView> GetInitialFirstResponder() const;
    // Links the window's key views (HeadlessContentView::KeyViews) into a
    // loop: each one's next key view is the one after it, the last one's the
    // first; views left out lose theirs.
    void RecalculateKeyViewLoop();

    // A transient window (a popover) closes when the user acts outside it
    // (CloseTransientWindowsOutside).
    void SetTransient(bool transient);
    bool IsTransient() const;

    // A window that remembers its place: a desktop view shows it at its
    // frame and reports each move or resize a person makes to it, which
    // runs `changed` with the frame the window has on the screen now
    // (outside the mutex; the model's own frame stays its owner's). An
    // empty handler forgets the place.
    void SetRemembersPlace(std::function<void(const WindowFrame& frame)> changed);
    void FrameChangedByPerson(const WindowFrame& frame);
    // A desktop view shows the window with its top left corner where its
    // frame's is (inside the screen), not where it likes, and moves it as
    // the frame moves; a window that remembers its place takes the frame's
    // size as well, once, when it is shown.
    void ShowAtFrame();

private:
    // What a panel keeps of one window docked in it: the block it prints,
    // as of the docked window's change of that generation (a change that
    // arrives late never replaces a newer one; a window that left keeps
    // its generation, unshown).
    struct DockedBlock
    {
        std::uint64_t generation = 0;
        bool shown = false;
        std::string title;
        std::vector<std::pair<std::string, std::string>> lines;
    };
    // The docked window of that number printed (or, !shown, left the
    // panel): the panel keeps the block and prints when shown and the block
    // differs from the one it kept (a desktop view is told either way).
    // `only`, when given, is the one view of it that changed.
    void DockedWindowChanged(std::int64_t number, const DockedBlock& block,
                             const ViewProgress* only = nullptr);
    // This window, or a window docked in it, changed only in what a desktop
    // view draws (`only`, when given, the one progress view that changed):
    // the panel this window is docked in hears of it, else the desktop
    // views do.
    void DockedWindowRedrawn(const ViewProgress* only = nullptr);
    // Tells the panel of that number; false when there is none.
    bool TellPanel(std::int64_t panelNumber, const DockedBlock& block,
                   const ViewProgress* only = nullptr) const;
    // The numbers of the shown docked windows in the order they print.
    std::vector<std::int64_t> DockedOrderLocked() const;
    // The states of the windows docked here, of those in `order` that are
    // shown; `placed` are those placed in the panel. Outside the mutex.
    void AddDockedStates(const std::vector<std::int64_t>& order,
                         const std::vector<std::int64_t>& placed,
                         std::vector<WindowState>& docked) const;
    // Panels docked in panels: deeper than this is taken for a loop that
    // docking on two threads at once made, and is not followed.
    static constexpr int kMaximumDockDepth = 8;
    // Runs the dynamic submenus' builders outside the mutex.
    void RebuildMenus();
    // The menus set, then the Windows menu when there are any.
    std::vector<WindowMenu> MenuBarLocked() const;
    // `only`, when given, is the one view whose part done changed: the
    // desktop views hear of it alone (ViewProgressChanged).
    void PrintIfShownLocked(std::unique_lock<std::mutex>& lock, const ViewProgress* only = nullptr);
    std::vector<std::pair<std::string, std::string>> PrintedLinesLocked() const;
    std::string UnavailableReasonLocked(const std::string& title) const;
    bool ActsLocked(const Button& button) const;
    // The views GetState describes from the window's own records: the
    // labelled rows as one stack, the buttons as one row.
    ViewDescription LabelRecordLocked() const;
    ViewDescription ButtonRowLocked() const;

    const std::int64_t m_number;
    mutable std::mutex m_mutex;

    std::string m_title;
    std::vector<std::pair<std::string, std::string>> m_labels;
    std::vector<Button> m_buttons;
    // SetButtonUnavailable's reasons by title.
    std::map<std::string, std::string> m_unavailableButtons;
    std::optional<WindowFrame> m_buttonsFrame;
    int m_buttonsResizing = 0;
    std::vector<WindowMenu> m_menus;
    // Counts SetMenus, so that a rebuild never overwrites newer menus.
    std::uint64_t m_menuGeneration = 0;
    // The Windows menu as last built, and the list's generation it was built
    // from: an older copy built on another thread never replaces it.
    std::optional<WindowMenu> m_windowsMenu;
    std::uint64_t m_windowsMenuGeneration = 0;
    bool m_visible = false;
    int m_level = 0;
    WindowAppearance m_appearance;
    WindowFrame m_frame;
    bool m_fullScreen = false;
    std::int64_t m_sheetParent = 0;
    std::vector<std::int64_t> m_childWindows;
    std::int64_t m_dockPanel = 0;
    std::vector<std::int64_t> m_dockedWindows;
    std::map<std::int64_t, DockedBlock> m_dockedBlocks;
    // Counts this window's blocks told to a panel.
    std::uint64_t m_dockGeneration = 0;
    DropHandler m_dropHandler;
    int m_printCount = 0;
    bool m_transient = false;
    std::function<void(const WindowFrame&)> m_placeChanged;
    bool m_shownAtFrame = false;
    std::weak_ptr<HeadlessView> m_firstResponder;
    std::weak_ptr<HeadlessView> m_initialFirstResponder;
    Action m_closeHandler;
    std::map<std::string, std::function<void(const std::string&)>> m_textFields;
    std::set<std::string> m_secureFields;
    ExplainingSnapshotHandler m_snapshotHandler;
    std::function<bool(const std::string&)> m_textInputHandler;
    SelectHandler m_selectHandler;
    OpenHandler m_openHandler;
    PageRequestHandler m_pageRequestHandler;
    std::function<void(double, double)> m_clickHandler;
    std::shared_ptr<HeadlessContentView> m_contentView;
    std::shared_ptr<WindowPicture> m_picture;
    double m_pictureViewWidth = 0;
    double m_pictureViewHeight = 0;
    std::function<bool(const PointerInput&)> m_pointerInputHandler;
    std::function<bool(const KeyInput&)> m_keyInputHandler;
    // What the window printed last while shown.
    std::vector<std::pair<std::string, std::string>> m_lastPrintedLines;
    // The held first print (HoldFirstPrintUntilStill).
    bool m_holdFirstPrint = false;
    bool m_firstPrintHeld = false;
    std::chrono::steady_clock::time_point m_heldSince;
    std::chrono::steady_clock::time_point m_lastHeldChange;
    void ReleaseFirstPrintWhenStill();
};

// The user clicks into `window` (at `point` of its content, origin bottom
// left) or presses one of its controls (no point): every other shown
// transient window closes through its close button, and `window` itself
// when it is transient and the click lies outside its content. Main thread.
void CloseTransientWindowsOutside(const HeadlessWindow& window,
                                  std::optional<std::pair<double, double>> point);

// What a command line did: it acted, or it did nothing and `refusal` says
// why in one line for the user (no line break).
struct WindowCommandAnswer
{
    bool acted = false;
    std::string refusal;

    explicit operator bool() const { return acted; }
};

// Acts as the user from a line of text. The verbs (one table in
// WindowCommandLine.cpp; <window> is a window's number or its title, and a
// title may hold blanks):
//   press <window> <button>      presses the button (the rest of the line), else
//                                the segment or button view showing that label,
//                                else that tool tip
//   choose <window> <menu> > <entry>[ > <entry>]  chooses a menu entry,
//                                down the submenus
//   close <window>               the title bar's close button
//   drop <panel> <widget> <y>    the window docked in the panel (its number
//                                or title) dropped y points below the
//                                panel's top edge (HeadlessWindow::Drop)
//   click <window> <x> <y>       a click into the content at that point: the
//                                topmost view there, else the click handler
//   move <window> <x> <y>        the pointer moves to that point of the content
//   mouse <window> <action> <x> <y>  raw mouse input at that point of the
//                                content: move, down, up (the left button),
//                                down-right, up-right, down-middle, up-middle
//   wheel <window> <vertical|horizontal> <lines> <x> <y>  a turn of the wheel
//   focus <window> <view>|next|previous  the keyboard focus moves to the view
//                                of that "Focus:" name, or as Tab or Backtab
//                                move it
//   key <window> <down|up> <key> a key goes down or up, with the keys that
//                                "hold" holds (WindowInput.h names the keys)
//   type <window> <text>         the text typed on the keyboard into the window
//   page <window> GET|POST <path> [body]  a request of the page the window shows
//   set <window> <field> <text>  the text (may be empty) typed into the field;
//                                in a pop-up, the item of that title chosen
//   select <window> <table> <row>     selects that row (its number or name) alone
//   select <window> <table> + <row>   selects one more row
//   show <window>                prints the window now, also a hidden one
//   snapshot <window> <file>     writes what the window shows as a picture
//   hold <keys> | hold none      the modifier keys held from now on, for every
//                                window ("shift control"; ModifierKeys.h)
// Every verb but "show" and "hold" acts only on a shown window. A line that does
// nothing answers why: an unknown verb (with the list of verbs), no window
// of that number or title (with the shown windows), a hidden window, no
// such button or field (with the window's buttons or fields), a disabled
// button, a missing or disabled menu entry, or a window that took no click, text or picture. On the
// thread that owns the windows.
WindowCommandAnswer HandleWindowCommandLine(const std::string& line);

// A verb that a layer above adds to the lines (the clipboard's "copy",
// "paste" and "clipboard"): `run` gets the rest of the line, which may be
// empty. A later registration of the same name replaces the earlier one.
// Any thread; the verbs run where HandleWindowCommandLine runs.
void RegisterWindowCommandVerb(const std::string& name, const std::string& usage,
                               std::function<WindowCommandAnswer(const std::string&)> run);

// "<verb> <arguments>" for each verb known now (the built-in ones and those
// registered so far), sorted by name: the usage lines of "--help". Any
// thread.
std::vector<std::string> WindowCommandVerbUsages();

}  // namespace klplatform
