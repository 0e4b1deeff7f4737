// The view tree as real widgets: every kind of view becomes its widget,
// shows what the model says and hands what a person does back to the view;
// the widgets follow the model in place while the tree keeps its structure.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/qt/window/QtWindowWidget.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/NamedColours.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{
namespace
{

// A view of any kind: it describes itself as `shape` says (the identity,
// frame and flags stay the base's) and records what a person did to it.
class ShapedView final : public HeadlessView
{
public:
    // The shape and the name travel separately: the name goes to the base class, and Describe
    // later puts it over whatever name the shape carries.
    explicit ShapedView(ViewDescription shape, std::string name)
        : HeadlessView("Shaped", std::move(name)), m_shape(std::move(shape))
    {
    }

    void Describe(ViewDescription& description) const override
    {
        // The base fills in the live values first, because the copy of the shape below takes its
        // id, name, frame, flags and next key view from them. SetFrame, SetHidden, SetEnabled and
        // SetNextKeyView therefore work on a ShapedView as on any other view, while kind, text,
        // items and the like come from the shape.
        HeadlessView::Describe(description);
        ViewDescription shaped = m_shape;
        shaped.id = description.id;
        shaped.name = description.name;
        shaped.frame = description.frame;
        shaped.autoresizingMask = description.autoresizingMask;
        shaped.hidden = description.hidden;
        shaped.enabled = description.enabled;
        shaped.nextKeyView = description.nextKeyView;
        // A tool tip in the shape wins. With none there, the one given by SetToolTip shows, which
        // is how the in-place test changes it without reshaping.
        if (shaped.toolTip.empty())
        {
            shaped.toolTip = description.toolTip;
        }
        // Children in a shape are dropped, so a test nests views with AddSubview, as Add does with
        // its parent argument.
        shaped.children.clear();
        description = shaped;
    }

    // The window tells its views of a change only when its printed lines
    // changed: the line holds what the tests change.
    std::optional<std::pair<std::string, std::string>> PrintedLine() const override
    {
        // Reshape changes m_shape under this same lock, so the line is put together from one state
        // of the shape.
        const Lock lock = ViewTreeLock();
        // A disabled view with the text "Ready", no items and the tip "Wait" prints "Ready items=0
        // disabled tip=Wait". Of the items just their number is in the line: a test that changes
        // an item's title and nothing else would leave the line as it was, and the window would
        // not pass the change on.
        return std::make_pair("Shaped " + GetName(),
                              m_shape.text + " items=" + std::to_string(m_shape.items.size()) +
                                  (IsEnabled() ? "" : " disabled") + " tip=" + GetToolTip());
    }

    // The action is recorded and reported as taken, but the shape stays as it is. A widget
    // therefore has to keep showing the old state until a test calls Reshape, which the check box
    // case relies on.
    bool Act(const ViewAction& action) override
    {
        acts.push_back(action);
        return true;
    }

    // Changes the shape the way a model changes itself. The inner block ends the lock before
    // StateChanged, so the notification does not run while this method holds it. The widgets
    // follow at the next flush of the view.
    void Reshape(const std::function<void(ViewDescription&)>& change)
    {
        {
            const Lock lock = ViewTreeLock();
            change(m_shape);
        }
        StateChanged();
    }

    // Grows with each action in the order of arrival. A test that looks at several steps one by
    // one has to clear it in between.
    std::vector<ViewAction> acts;

private:
    // Read and changed under the view tree's lock once the view is in a window.
    ViewDescription m_shape;
};

// Turns an action into one line, so that two lists can be compared as strings and a failure prints
// readable text. A Control-click on the second row of the table case reads "Select index=-1
// item=-1 text=row-b add".
std::string Describe(const ViewAction& action)
{
    // The kind's numeric value is the index into this list, so the names must stand in the order
    // of the enumeration. A kind added there needs its name at the same place here, or the lookup
    // runs past the end or prints a wrong name.
    static const char* const kKinds[] = {"Press", "Choose", "Edit",    "Select",
                                         "Open",  "Sort",   "ShowTab", "Hover"};
    return std::string(kKinds[static_cast<int>(action.kind)]) +
           " index=" + std::to_string(action.index) + " item=" + std::to_string(action.item) +
           " text=" + action.text + (action.add ? " add" : "");
}

std::vector<std::string> Acts(const std::vector<ViewAction>& actions)
{
    std::vector<std::string> described;
    for (const ViewAction& action : actions)
    {
        described.push_back(Describe(action));
    }
    return described;
}

// Every text a person can read in the widget and its children.
std::vector<std::string> VisibleTexts(QWidget* top)
{
    std::vector<std::string> texts;
    const auto add = [&texts](const QString& text)
    {
        // Empty texts are dropped, so a picture button without a label adds nothing to the list.
        if (!text.isEmpty())
        {
            texts.push_back(text.toStdString());
        }
    };
    // findChildren goes down through all levels but leaves out the widget it is asked on, so `top`
    // is added by hand below.
    const QList<QWidget*> children = top->findChildren<QWidget*>();
    std::vector<QWidget*> widgets(children.begin(), children.end());
    widgets.push_back(top);
    // The first type that fits decides. QAbstractButton covers push buttons, tool buttons and
    // check boxes at once, and a widget of none of these types adds nothing itself, though its
    // children are in the list on their own.
    for (QWidget* widget : widgets)
    {
        if (auto* label = qobject_cast<QLabel*>(widget))
        {
            add(label->text());
        }
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        {
            add(button->text());
        }
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        {
            // displayText is what is painted: for a password field that is the row of mask
            // characters and not the typed text.
            add(edit->displayText());
            add(edit->placeholderText());
        }
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
        {
            for (int i = 0; i < combo->count(); ++i)
            {
                add(combo->itemText(i));
            }
        }
        else if (auto* tree = qobject_cast<QTreeWidget*>(widget))
        {
            // The header's title is taken once per column, then the cells below it. Rows nested
            // under another row are not visited.
            for (int c = 0; c < tree->columnCount(); ++c)
            {
                add(tree->headerItem()->text(c));
                for (int r = 0; r < tree->topLevelItemCount(); ++r)
                {
                    add(tree->topLevelItem(r)->text(c));
                }
            }
        }
        else if (auto* tabs = qobject_cast<QTabBar*>(widget))
        {
            for (int i = 0; i < tabs->count(); ++i)
            {
                add(tabs->tabText(i));
            }
        }
        else if (auto* bar = qobject_cast<QMenuBar*>(widget))
        {
            for (QAction* action : bar->actions())
            {
                add(action->text());
            }
        }
        else if (auto* menu = qobject_cast<QMenu*>(widget))
        {
            for (QAction* action : menu->actions())
            {
                add(action->text());
            }
        }
    }
    return texts;
}

// Names that are lookups only: a view's key, pictures and colours.
const std::set<std::string> kLookupNames = {"nodeKey", "picture_connect", "picture_connect_hover",
                                            "picture_folder", "colour_signal"};

// Gives each test one window of 400 by 300 points with an empty content view. A test adds its
// views, calls Shown to get the real widget, looks up single widgets with WidgetOf, and after a
// change in the model calls view->Flush before it looks again.
class QtViewTreeTest : public ::testing::Test
{
protected:
    QtViewTreeTest() : view(std::make_shared<QtWindowView>())
    {
        AddWindowView(view);
        SetWindowPrinting(false);
        // A fixed colour under a name of the tests' own: the pixel and palette checks can compare
        // with QColor(200, 10, 20), and the name itself is in kLookupNames, so it is caught if it
        // shows up as text.
        SetNamedColourOverride("colour_signal", RgbaColour{200, 10, 20, 255});
        // Tests calculate with these numbers: a view 30 high whose frame starts 20 above the
        // bottom has its top at 300 - 20 - 30 = 250 in Qt.
        window->SetFrame({100, 100, 400, 300});
    }
    // The window is hidden and the view flushed while the view is still registered, so the widget
    // is gone before the view is removed. The colour and the printing are shared by the whole
    // process and are put back for the next test.
    ~QtViewTreeTest() override
    {
        SetNamedColourOverride("colour_signal", std::nullopt);
        window->Hide();
        view->Flush();
        RemoveWindowView(view);
        SetWindowPrinting(true);
    }

    // Without a parent the view goes into the window's content. The name is the same for all views
    // made here and is one of kLookupNames, so a widget that shows a view's key as its text fails
    // ExpectNoLookupNameShown.
    std::shared_ptr<ShapedView> Add(const ViewDescription& shape,
                                    const std::shared_ptr<HeadlessView>& parent = nullptr)
    {
        auto shaped = std::make_shared<ShapedView>(shape, "nodeKey");
        (parent ? parent : window->GetContentView())->AddSubview(shaped);
        return shaped;
    }

    // Shows the window, lets the view draw what changed and waits until the widget is exposed,
    // since sizes and pixels mean little before that. It gives null when the view has no widget
    // for the window, which the tests check before they use it.
    QtWindowWidget* Shown()
    {
        window->Show();
        view->Flush();
        auto* widget = static_cast<QtWindowWidget*>(view->WidgetOf(window->GetNumber()));
        if (widget)
        {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
        }
        return widget;
    }

    // Does not flush, so it tells what is there now; after a change in the model the view has to
    // be flushed first. The pointer holds until the structure changes, when the view's widget is
    // made anew. Null means that the window or the view has no widget.
    QWidget* WidgetOf(const std::shared_ptr<HeadlessView>& shaped)
    {
        auto* widget = static_cast<QtWindowWidget*>(view->WidgetOf(window->GetNumber()));
        return widget ? widget->WidgetOfView(shaped->GetID()) : nullptr;
    }

    // Compares whole texts: a lookup name standing alone as a label is found, while one inside a
    // longer sentence is not.
    static void ExpectNoLookupNameShown(QWidget* widget)
    {
        for (const std::string& text : VisibleTexts(widget))
        {
            EXPECT_EQ(kLookupNames.count(text), 0u) << "shown: " << text;
        }
    }

    std::shared_ptr<QtWindowView> view;
    const std::shared_ptr<HeadlessWindow> window = HeadlessWindow::Create("Views");
};

// Without a fill function the kind is set and all other fields keep their defaults, as for the
// plain colour boxes.
ViewDescription Shape(ViewKind kind, const std::function<void(ViewDescription&)>& fill = {})
{
    ViewDescription shape;
    shape.kind = kind;
    if (fill)
    {
        fill(shape);
    }
    return shape;
}

// Index and item are -1 where an action has none. A table's row is named by its key in `text`, so
// selecting row-a is Action(Select, -1, "row-a"), while sorting by the second column is
// Action(Sort, 1).
ViewAction Action(ViewAction::Kind kind, int index = -1, std::string text = {}, int item = -1,
                  bool add = false)
{
    ViewAction action;
    action.kind = kind;
    action.index = index;
    action.item = item;
    action.text = std::move(text);
    action.add = add;
    return action;
}

ViewItem Item(std::string title, std::string toolTip = {}, std::string picture = {},
              bool enabled = true, std::vector<std::string> menu = {})
{
    ViewItem item;
    item.title = std::move(title);
    item.toolTip = std::move(toolTip);
    item.picture = std::move(picture);
    item.enabled = enabled;
    item.menu = std::move(menu);
    return item;
}

// The tables here give their last column the width 0 and fixed widths to the ones before it.
TableColumn Column(std::string title, double width,
                   ViewAlignment alignment = ViewAlignment::Leading)
{
    TableColumn column;
    column.title = std::move(title);
    column.width = width;
    column.alignment = alignment;
    return column;
}

TableRow Row(std::string key, std::vector<std::string> cells, std::string picture, bool selected)
{
    TableRow row;
    row.key = std::move(key);
    row.cells = std::move(cells);
    row.picture = std::move(picture);
    row.selected = selected;
    return row;
}

// Pixels of one colour, opaque.
std::shared_ptr<const PicturePixels> SolidPixels(int side, std::uint32_t rgb)
{
    auto pixels = std::make_shared<PicturePixels>();
    pixels->width = side;
    pixels->height = side;
    // The sides are widened before they are multiplied, so the product is formed as a size and not
    // as an int. The top byte makes the colour opaque: 0x00c800 becomes 0xff00c800, and a side of
    // 48 gives 2304 pixels.
    pixels->argb.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side),
                        0xff000000u | rgb);
    return pixels;
}

// The pointer moves to `at` of a table's rows.
void MovePointerInTable(QTreeWidget* tree, const QPoint& at)
{
    // The event goes to the viewport, where Qt's item views take their pointer events, and no
    // button is held, so it counts as hovering and not as dragging. sendEvent delivers it at once:
    // when this returns, the table has handled the move.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(tree->viewport()->mapToGlobal(at)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
}

WindowMenuEntry Entry(std::string title)
{
    WindowMenuEntry entry;
    entry.title = std::move(title);
    return entry;
}

// One row of the table that EveryKindIsItsWidgetAndAPersonsActReachesTheView runs through. The
// check comes first, on the untouched widget, then the act, and then the recorded actions are
// compared.
struct KindCase
{
    const char* what;
    ViewDescription shape;
    // The widget is of the right type and shows the model's state.
    std::function<void(QWidget*)> check;
    // What a person does to it.
    std::function<void(QWidget*)> act;
    // The full list in order, so an action too many fails as well as a missing one. Kinds that
    // just show something leave it empty.
    std::vector<ViewAction> expected;
};

// An ASSERT inside one of these lambdas ends that lambda and not the test: the loop goes on to the
// act, and the failure is reported all the same.
std::vector<KindCase> KindCases()
{
    using K = ViewAction::Kind;
    return {
        {"push button",
         Shape(ViewKind::Button,
               [](ViewDescription& d)
               {
                   d.text = "Connect";
                   // The picture is a name for the catalogue. It has to turn into an icon, which
                   // the check asks for, and must not appear beside "Connect" as text.
                   d.picture.normal = "picture_connect";
               }),
         [](QWidget* w)
         {
             auto* button = qobject_cast<QPushButton*>(w);
             ASSERT_NE(button, nullptr);
             EXPECT_EQ(button->text(), "Connect");
             EXPECT_FALSE(button->icon().isNull());
         },
         [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); },
         {Action(K::Press)}},
        {"image button",
         Shape(ViewKind::ImageButton,
               [](ViewDescription& d)
               {
                   d.picture.normal = "picture_connect";
                   d.picture.mouseOver = "picture_connect_hover";
                   d.toolTip = "Connect to partner";
               }),
         [](QWidget* w)
         {
             auto* button = qobject_cast<QToolButton*>(w);
             ASSERT_NE(button, nullptr);
             // With no text on the button, its meaning has to reach a person through the tool tip,
             // which is checked below.
             EXPECT_TRUE(button->text().isEmpty());
             EXPECT_TRUE(button->autoRaise());
             EXPECT_FALSE(button->icon().isNull());
             EXPECT_EQ(button->toolTip(), "Connect to partner");
         },
         [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); },
         {Action(K::Press)}},
        {"text field",
         Shape(ViewKind::TextField, [](ViewDescription& d) { d.placeholder = "Partner ID"; }),
         [](QWidget* w)
         {
             auto* edit = qobject_cast<QLineEdit*>(w);
             ASSERT_NE(edit, nullptr);
             EXPECT_EQ(edit->placeholderText(), "Partner ID");
             // The counterpart of the secure field's case: here typed characters show as they are.
             // Each key sends the whole text so far, so typing 42 gives an edit of "4" and then
             // one of "42".
             EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
         },
         [](QWidget* w) { QTest::keyClicks(w, "42"); },
         {Action(K::Edit, -1, "4"), Action(K::Edit, -1, "42")}},
        {"field that takes its text on Return",
         Shape(ViewKind::TextField, [](ViewDescription& d) { d.commitsOnReturn = true; }),
         [](QWidget* w) { ASSERT_NE(qobject_cast<QLineEdit*>(w), nullptr); },
         [](QWidget* w)
         {
             // Six characters are typed and none of them sends an edit; the one that is expected
             // comes with Return and carries the whole path.
             QTest::keyClicks(w, "/tmp/a");
             QTest::keyClick(w, Qt::Key_Return);
         },
         {Action(K::Edit, -1, "/tmp/a")}},
        {"field of several lines",
         Shape(ViewKind::TextField,
               [](ViewDescription& d)
               {
                   d.wraps = true;
                   d.text = "one\ntwo";
               }),
         [](QWidget* w)
         {
             auto* area = qobject_cast<QPlainTextEdit*>(w);
             ASSERT_NE(area, nullptr);
             EXPECT_EQ(area->toPlainText(), "one\ntwo") << "the model's text is no edit";
         },
         [](QWidget* w)
         {
             auto* area = static_cast<QPlainTextEdit*>(w);
             // The cursor goes behind "one\ntwo", so that Return and the 3 are appended there. In
             // a field of several lines Return is a character like others and sends an edit of its
             // own.
             area->moveCursor(QTextCursor::End);
             QTest::keyClick(area, Qt::Key_Return);
             QTest::keyClicks(area, "3");
         },
         {Action(K::Edit, -1, "one\ntwo\n"), Action(K::Edit, -1, "one\ntwo\n3")}},
        {"secure field",
         Shape(ViewKind::SecureField, [](ViewDescription& d) { d.text = "****"; }),
         [](QWidget* w)
         {
             auto* edit = qobject_cast<QLineEdit*>(w);
             ASSERT_NE(edit, nullptr);
             EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
             EXPECT_TRUE(edit->text().isEmpty()) << "the model's mask is no text";
         },
         [](QWidget* w) { QTest::keyClicks(w, "pw"); },
         {Action(K::Edit, -1, "p"), Action(K::Edit, -1, "pw")}},
        {"check box",
         Shape(ViewKind::CheckBox,
               [](ViewDescription& d)
               {
                   d.text = "Remember me";
                   d.checked = true;
               }),
         [](QWidget* w)
         {
             auto* box = qobject_cast<QCheckBox*>(w);
             ASSERT_NE(box, nullptr);
             EXPECT_EQ(box->text(), "Remember me");
             EXPECT_TRUE(box->isChecked());
         },
         [](QWidget* w)
         {
             // Five pixels from the left and half way down is on the box itself. The widget is 200
             // wide, and a check box does not react to a click in the empty room behind its label.
             QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2));
             EXPECT_TRUE(static_cast<QCheckBox*>(w)->isChecked())
                 << "unchanged until the model says so";
         },
         {Action(K::Press)}},
        {"pop-up button",
         Shape(ViewKind::PopUp,
               [](ViewDescription& d)
               {
                   d.items = {Item("Full quality"), Item("Balanced"), Item("Fast")};
                   // Starting from the second entry, the Down key lands on the third, so the
                   // action carries the index 2 and the title "Fast".
                   d.selected = 1;
               }),
         [](QWidget* w)
         {
             auto* combo = qobject_cast<QComboBox*>(w);
             ASSERT_NE(combo, nullptr);
             ASSERT_EQ(combo->count(), 3);
             EXPECT_EQ(combo->currentText(), "Balanced");
         },
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Down); },
         {Action(K::Choose, 2, "Fast")}},
        {"segments",
         Shape(ViewKind::Segments,
               [](ViewDescription& d)
               {
                   // Three kinds of segment in one group: a chosen one with text, one that shows a
                   // picture and opens a menu, and a disabled one.
                   d.items = {Item("Remote control"),
                              Item("", "Files", "picture_folder", true, {"Send", "Get"}),
                              Item("Off", "", "", false)};
                   d.selected = 0;
               }),
         [](QWidget* w)
         {
             const auto segments = w->findChildren<QToolButton*>();
             ASSERT_EQ(segments.size(), 3);
             EXPECT_EQ(segments[0]->text(), "Remote control");
             EXPECT_TRUE(segments[0]->isChecked());
             EXPECT_FALSE(segments[1]->icon().isNull());
             EXPECT_EQ(segments[1]->toolTip(), "Files");
             EXPECT_NE(segments[1]->menu(), nullptr);
             EXPECT_FALSE(segments[2]->isEnabled());
         },
         [](QWidget* w)
         {
             const auto segments = w->findChildren<QToolButton*>();
             QTest::mouseClick(segments[0], Qt::LeftButton);
             // The entries are filled as the menu opens.
             Q_EMIT segments[1]->menu()->aboutToShow();
             // Entry 1 of segment 1 is "Get", so the action has the segment as its index, the
             // entry as its item and the title as its text: Choose, 1, "Get", 1.
             segments[1]->menu()->actions().at(1)->trigger();
             // The third segment is disabled, so this click must leave no trace; the expected list
             // ends with the menu's choice.
             QTest::mouseClick(segments[2], Qt::LeftButton);
         },
         {Action(K::Press, 0), Action(K::Choose, 1, "Get", 1)}},
        {"table",
         Shape(ViewKind::Table,
               [](ViewDescription& d)
               {
                   d.columns = {Column("Name", 120), Column("Size", 0, ViewAlignment::Trailing)};
                   // The rows start with the second one selected and the first one bearing a
                   // picture, so both states of each can be checked. The keys differ from the
                   // cells' texts, which shows that the actions carry the key.
                   d.rows = {Row("row-a", {"a.txt", "3 Bytes"}, "picture_folder", false),
                             Row("row-b", {"b.txt", "5 Bytes"}, "", true)};
                   d.multipleSelection = true;
               }),
         [](QWidget* w)
         {
             auto* tree = qobject_cast<QTreeWidget*>(w);
             ASSERT_NE(tree, nullptr);
             ASSERT_EQ(tree->topLevelItemCount(), 2);
             EXPECT_EQ(tree->headerItem()->text(0), "Name");
             EXPECT_EQ(tree->columnWidth(0), 120);
             EXPECT_EQ(tree->topLevelItem(1)->text(1), "5 Bytes");
             EXPECT_FALSE(tree->topLevelItem(0)->icon(0).isNull());
             EXPECT_FALSE(tree->topLevelItem(0)->isSelected());
             EXPECT_TRUE(tree->topLevelItem(1)->isSelected());
         },
         [](QWidget* w)
         {
             auto* tree = static_cast<QTreeWidget*>(w);
             // The rectangle of an item spans its row across all columns, so the centre hits the
             // row whichever column lies there.
             const QPoint first = tree->visualItemRect(tree->topLevelItem(0)).center();
             const QPoint second = tree->visualItemRect(tree->topLevelItem(1)).center();
             // A plain click takes row-a alone, the Control-click adds row-b to it, and the double
             // click opens row-b.
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, first);
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
             QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, second);
             QHeaderView* header = tree->header();
             // The click lands five pixels inside the second column's title, which asks for
             // sorting by column 1. The header has a viewport of its own, so the point is counted
             // from there.
             QTest::mouseClick(
                 header->viewport(), Qt::LeftButton, {},
                 QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
         },
         // The double click's first press is a click of its own.
         {Action(K::Select, -1, "row-a"), Action(K::Select, -1, "row-b", -1, true),
          Action(K::Open, -1, "row-b"), Action(K::Sort, 1)}},
        {"table of picture-and-text cells",
         Shape(ViewKind::Table,
               [](ViewDescription& d)
               {
                   d.columns = {Column("Name", 160), Column("State", 0)};
                   d.rowHeight = 28;
                   d.headerHeight = 24;
                   TableRow first = Row("row-a", {"Ann", "online"}, "picture_folder", false);
                   TableCellDrawing cell;
                   cell.label = "Ann";
                   cell.labelFrame = {34, 5, 100, 17};
                   // A picture of 48 by 48 pixels goes into a frame of 24 by 24, so it has to be
                   // scaled down. All its pixels have one colour, so scaling does not change what
                   // the check reads.
                   cell.leading.pixels = SolidPixels(48, 0x00c800);
                   cell.leading.frame = {5, 2, 24, 24};
                   cell.rowFill = "colour_signal";
                   cell.rowBorder = "colour_signal";
                   cell.mouseOver = true;
                   first.cell = cell;
                   // The state as a light; its words under the pointer.
                   first.cellPictures = {"", "connection_state_green"};
                   TableRow second = Row("row-b", {"Ben", "offline"}, "", false);
                   // A fresh drawing, so that the second row takes over neither the fill nor the
                   // border and picture of the first. It is the comparison row: the signal colour
                   // must be missing there.
                   cell = TableCellDrawing();
                   cell.label = "Ben";
                   second.cell = cell;
                   d.rows = {first, second};
               }),
         [](QWidget* w)
         {
             auto* tree = qobject_cast<QTreeWidget*>(w);
             ASSERT_NE(tree, nullptr);
             ASSERT_EQ(tree->topLevelItemCount(), 2);
             // The rows at the model's height below a header of its height.
             const QRect first = tree->visualItemRect(tree->topLevelItem(0));
             EXPECT_EQ(first.height(), 28);
             EXPECT_EQ(tree->header()->height(), 24);
             EXPECT_TRUE(tree->topLevelItem(0)->icon(0).isNull()) << "the cell draws instead";
             // The viewport is grabbed without the header, so the rows' rectangles can be used
             // directly as places in the image.
             const QImage painted = tree->viewport()->grab().toImage();
             ASSERT_FALSE(painted.isNull());
             // The leading picture's pixels 2 points above the row's bottom,
             // the fill after the label and the frame at the row's far end.
             EXPECT_EQ(QColor(painted.pixel(5 + 12, first.top() + 28 - 2 - 12)), QColor(0, 200, 0));
             // The label's frame runs from 34 to 134 and the first column ends at 160, so x = 150
             // is behind the label but still in its column. Half of the row's height of 28 gives
             // the 14.
             EXPECT_EQ(QColor(painted.pixel(150, first.top() + 14)), QColor(200, 10, 20));
             // The last pixel of the line belongs to the second column: the row's colour has to
             // reach the far end and not stop at the first column.
             EXPECT_EQ(QColor(painted.pixel(painted.width() - 1, first.top() + 14)),
                       QColor(200, 10, 20));
             const QRect second = tree->visualItemRect(tree->topLevelItem(1));
             EXPECT_NE(QColor(painted.pixel(150, second.top() + 14)), QColor(200, 10, 20));
             // The first row's state is the light alone, the words its tool
             // tip and accessible name; the second row's are its text.
             QTreeWidgetItem* ann = tree->topLevelItem(0);
             EXPECT_EQ(ann->text(1), "");
             EXPECT_FALSE(ann->icon(1).isNull());
             EXPECT_EQ(ann->toolTip(1), "online");
             EXPECT_EQ(ann->data(1, Qt::AccessibleTextRole).toString(), "online");
             // Unlike visualItemRect this is the rectangle of one cell, row 0 and column 1, so the
             // search starts at the State column's left edge.
             const QRect light = tree->visualRect(tree->model()->index(0, 1));
             bool green = false;
             // Looks along the middle line of the cell, at most 30 pixels to the right, and stops
             // at the first green one. The limits on the three channels leave room for shading and
             // smoothed edges, so the test does not depend on one exact tone.
             for (int x = light.left(); x < light.left() + 30 && !green; ++x)
             {
                 const QColor at(painted.pixel(x, light.center().y()));
                 green = at.green() > 150 && at.red() < 100 && at.blue() < 120;
             }
             EXPECT_TRUE(green) << "the light is drawn in the State column";
             EXPECT_EQ(tree->topLevelItem(1)->text(1), "offline");
             EXPECT_TRUE(tree->topLevelItem(1)->icon(1).isNull());
             EXPECT_EQ(tree->topLevelItem(1)->toolTip(1), "");
         },
         [](QWidget* w)
         {
             auto* tree = static_cast<QTreeWidget*>(w);
             // Three moves, two of them in the second row, three pixels apart. The middle one must
             // send nothing, so two Hover actions are left: row-b, then row-a.
             MovePointerInTable(tree, tree->visualItemRect(tree->topLevelItem(1)).center());
             MovePointerInTable(
                 tree, tree->visualItemRect(tree->topLevelItem(1)).center() + QPoint(3, 0));
             MovePointerInTable(tree, tree->visualItemRect(tree->topLevelItem(0)).center());
         },
         // Once per row the pointer reaches.
         {Action(K::Hover, -1, "row-b"), Action(K::Hover, -1, "row-a")}},
        {"tabs",
         Shape(ViewKind::Tabs,
               [](ViewDescription& d)
               {
                   d.items = {Item("General"), Item("Advanced")};
                   d.selected = 0;
               }),
         [](QWidget* w)
         {
             auto* tabs = qobject_cast<QTabWidget*>(w);
             ASSERT_NE(tabs, nullptr);
             ASSERT_EQ(tabs->count(), 2);
             EXPECT_EQ(tabs->tabText(1), "Advanced");
             EXPECT_EQ(tabs->currentIndex(), 0);
         },
         [](QWidget* w)
         {
             // The click goes to the tab bar, the part of the tab widget that takes it, at the
             // centre of the second tab.
             QTabBar* bar = static_cast<QTabWidget*>(w)->tabBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
         },
         {Action(K::ShowTab, 1)}},
        {"progress",
         Shape(ViewKind::Progress, [](ViewDescription& d) { d.progress = 0.25; }),
         [](QWidget* w)
         {
             auto* bar = qobject_cast<QProgressBar*>(w);
             ASSERT_NE(bar, nullptr);
             // Compares the ratio, so the test does not fix the number of steps: with a maximum of
             // 1000 the value has to be 250, with 100 it has to be 25.
             EXPECT_EQ(bar->value() * 4, bar->maximum());
         },
         {},
         {}},
        {"spinning progress",
         Shape(ViewKind::Progress, [](ViewDescription& d) { d.progress = -1; }),
         [](QWidget* w)
         {
             auto* bar = qobject_cast<QProgressBar*>(w);
             ASSERT_NE(bar, nullptr);
             // A Qt progress bar whose minimum and maximum are both 0 shows a busy indicator. That
             // is how a negative progress in the model has to appear.
             EXPECT_EQ(bar->maximum(), 0);
         },
         {},
         {}},
        {"title text",
         Shape(ViewKind::Text,
               [](ViewDescription& d)
               {
                   d.text = "Allow remote control";
                   d.style = TextStyle::Title;
                   d.textColour = "colour_signal";
                   d.alignment = ViewAlignment::Centre;
                   d.wraps = true;
                   d.selectable = true;
               }),
         [](QWidget* w)
         {
             auto* label = qobject_cast<QLabel*>(w);
             ASSERT_NE(label, nullptr);
             EXPECT_EQ(label->text(), "Allow remote control");
             EXPECT_TRUE(label->font().bold());
             // Measured against the application's default font, since the actual size depends on
             // the system the test runs on.
             EXPECT_GT(label->font().pointSizeF(), QFont().pointSizeF());
             EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(200, 10, 20));
             EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
             EXPECT_TRUE(label->wordWrap());
             EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
         },
         {},
         {}},
        {"caption text",
         Shape(ViewKind::Text,
               [](ViewDescription& d)
               {
                   d.text = "small print";
                   d.style = TextStyle::Caption;
               }),
         [](QWidget* w)
         {
             auto* label = qobject_cast<QLabel*>(w);
             ASSERT_NE(label, nullptr);
             EXPECT_LT(label->font().pointSizeF(), QFont().pointSizeF());
             EXPECT_FALSE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
         },
         {},
         {}},
        {"image",
         Shape(ViewKind::Image,
               [](ViewDescription& d)
               {
                   d.picture.normal = "picture_folder";
                   d.pictureWidth = 32;
                   d.pictureHeight = 24;
               }),
         [](QWidget* w)
         {
             auto* label = qobject_cast<QLabel*>(w);
             ASSERT_NE(label, nullptr);
             EXPECT_TRUE(label->text().isEmpty());
             // The size is taken in device independent units, so it is 32 by 24 also where a
             // screen has two pixels to a point and the pixmap itself is larger.
             EXPECT_EQ(label->pixmap().deviceIndependentSize().toSize(), QSize(32, 24));
             EXPECT_FALSE(label->hasScaledContents());
         },
         {},
         {}},
        // A background's gradient covers whatever size the window gets.
        {"stretched image",
         Shape(ViewKind::Image,
               [](ViewDescription& d)
               {
                   d.picture.normal = "picture_folder";
                   d.pictureWidth = 32;
                   d.pictureHeight = 24;
                   d.stretches = true;
               }),
         [](QWidget* w)
         {
             auto* label = qobject_cast<QLabel*>(w);
             ASSERT_NE(label, nullptr);
             EXPECT_TRUE(label->hasScaledContents());
         },
         {},
         {}},
        {"colour box",
         Shape(ViewKind::ColourBox,
               [](ViewDescription& d)
               {
                   d.fill = "colour_signal";
                   d.border = "colour_signal";
               }),
         [](QWidget* w)
         {
             const QImage painted = w->grab().toImage();
             ASSERT_FALSE(painted.isNull());
             // The centre shows the fill and the corner the border. Both use the signal colour,
             // whose value the fixture has fixed.
             EXPECT_EQ(QColor(painted.pixel(painted.width() / 2, painted.height() / 2)),
                       QColor(200, 10, 20));
             EXPECT_EQ(QColor(painted.pixel(0, 0)), QColor(200, 10, 20));
         },
         {},
         {}},
    };
}

TEST_F(QtViewTreeTest, EveryKindIsItsWidgetAndAPersonsActReachesTheView)
{
    for (const KindCase& c : KindCases())
    {
        SCOPED_TRACE(c.what);
        window->GetContentView()->GetSubviews();
        // All cases share the fixture's window, so the view of the case before has to go first;
        // otherwise its widget would stay beside the new one and its texts would be searched too.
        for (const auto& old : window->GetContentView()->GetSubviews())
        {
            old->RemoveFromSuperview();
        }
        const auto shaped = Add(c.shape);
        // Large enough for the clicks above, such as those on two table rows and the header.
        shaped->SetFrame({20, 40, 200, 120});
        QtWindowWidget* widget = Shown();
        ASSERT_NE(widget, nullptr);
        QWidget* shown = WidgetOf(shaped);
        ASSERT_NE(shown, nullptr);
        c.check(shown);
        ExpectNoLookupNameShown(widget);
        // The display kinds have an empty function here, and calling an empty std::function
        // throws.
        if (c.act)
        {
            c.act(shown);
        }
        // Also compared when there was no act: a display kind whose expected list is empty must
        // not have sent anything while it was built and shown.
        EXPECT_EQ(Acts(shaped->acts), Acts(c.expected));
    }
}

// A screen reader reads each control by the name the printed view gives
// it and in the role of its kind, a text by what it says; what a person
// typed, or a secret, is never a name.
TEST_F(QtViewTreeTest, EveryControlHasThePrintedNameAndTheRoleOfItsKind)
{
    struct Case
    {
        const char* what;
        ViewDescription shape;
        // The view's own name and the name that a screen reader is to say are kept apart, because
        // they differ where the view has no name or the kind reads as its content.
        std::string name;
        const char* expectedName;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {"named button", Shape(ViewKind::Button, [](ViewDescription& d) { d.text = "Connect"; }),
         "Connect", "Connect", QAccessible::Button},
        {"picture button by its tool tip",
         Shape(ViewKind::ImageButton,
               [](ViewDescription& d)
               {
                   // The view has no name and the button no text, so the tool tip is what is left
                   // to read. The picture's lookup name must not step in.
                   d.picture.normal = "picture_connect";
                   d.toolTip = "Options";
               }),
         "", "Options", QAccessible::Button},
        {"field by its name, not its text",
         Shape(ViewKind::TextField,
               [](ViewDescription& d)
               {
                   // Holds a text, a placeholder and a name at once, so the case shows which of
                   // the three comes first: the name.
                   d.text = "123 456 789";
                   d.placeholder = "Partner ID";
               }),
         "PartnerID", "PartnerID", QAccessible::EditableText},
        {"unnamed field by its placeholder",
         Shape(ViewKind::TextField,
               [](ViewDescription& d)
               {
                   d.text = "typed";
                   d.placeholder = "Message";
               }),
         "", "Message", QAccessible::EditableText},
        {"secret field, never its text",
         Shape(ViewKind::SecureField,
               [](ViewDescription& d)
               {
                   d.text = "****";
                   // The placeholder is read in place of the mask, so the spoken name gives away
                   // neither the secret nor its length.
                   d.secret = true;
                   d.placeholder = "Password";
               }),
         "", "Password", QAccessible::EditableText},
        {"check box",
         Shape(ViewKind::CheckBox, [](ViewDescription& d) { d.label = "Write a log file"; }),
         "Logging", "Logging", QAccessible::CheckBox},
        // On Linux a pop-up reads as its chosen entry (Qt's AT-SPI form).
        {"pop-up button",
         Shape(ViewKind::PopUp,
               [](ViewDescription& d)
               {
                   d.items = {Item("Speaker"), Item("Headset")};
                   d.selected = 0;
               }),
         "Output", "Speaker", QAccessible::ComboBox},
        {"text", Shape(ViewKind::Text, [](ViewDescription& d) { d.text = "Ready to connect"; }),
         "Status", "Ready to connect", QAccessible::StaticText},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& old : window->GetContentView()->GetSubviews())
        {
            old->RemoveFromSuperview();
        }
        // Made by hand and not with Add, because the name differs from case to case and is what is
        // being tested.
        const auto shaped = std::make_shared<ShapedView>(c.shape, c.name);
        window->GetContentView()->AddSubview(shaped);
        shaped->SetFrame({20, 40, 200, 30});
        ASSERT_NE(Shown(), nullptr);
        QWidget* shown = WidgetOf(shaped);
        ASSERT_NE(shown, nullptr);
        // Where a widget passes its focus on to an inner one, the inner one is what a screen
        // reader meets, so its name and role are the ones that count.
        QWidget* focused = shown->focusProxy() ? shown->focusProxy() : shown;
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(focused);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->text(QAccessible::Name).toStdString(), c.expectedName);
        EXPECT_EQ(reader->role(), c.role);
    }
}

// The keyboard and Shift-clicks choose rows as in any list, and the model
// takes the rows chosen: the first alone, the others besides it.
TEST_F(QtViewTreeTest, ArrowKeysAndShiftClicksChooseTheModelsRows)
{
    const auto table =
        Add(Shape(ViewKind::Table,
                  [](ViewDescription& d)
                  {
                      d.columns = {Column("Name", 0)};
                      d.rows = {Row("a", {"a.txt"}, "", false), Row("b", {"b.txt"}, "", false),
                                Row("c", {"c.txt"}, "", false), Row("d", {"d.txt"}, "", false)};
                      d.multipleSelection = true;
                  }));
    table->SetFrame({20, 20, 300, 200});
    ASSERT_NE(Shown(), nullptr);
    auto* tree = qobject_cast<QTreeWidget*>(WidgetOf(table));
    ASSERT_NE(tree, nullptr);
    // Worked out anew at each call from the rows as they lie at that moment, and in the viewport's
    // coordinates, as the clicks need it.
    const auto at = [tree](int row)
    { return tree->visualItemRect(tree->topLevelItem(row)).center(); };
    using K = ViewAction::Kind;
    // The order matters, since each step starts from the selection and the current row that the
    // last one left. Down goes from a to b, Shift and Down extends from b to c, the Shift-click
    // extends from b to d, and Up goes from d back to c alone.
    const struct
    {
        const char* what;
        std::function<void()> act;
        std::vector<ViewAction> expected;
    } steps[] = {
        {"a click",
         [&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at(0)); },
         {Action(K::Select, -1, "a")}},
        {"the down arrow",
         [&] { QTest::keyClick(tree, Qt::Key_Down); },
         {Action(K::Select, -1, "b")}},
        {"Shift and the down arrow",
         [&] { QTest::keyClick(tree, Qt::Key_Down, Qt::ShiftModifier); },
         {Action(K::Select, -1, "b"), Action(K::Select, -1, "c", -1, true)}},
        {"a Shift-click",
         [&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(3)); },
         {Action(K::Select, -1, "b"), Action(K::Select, -1, "c", -1, true),
          Action(K::Select, -1, "d", -1, true)}},
        {"the up arrow", [&] { QTest::keyClick(tree, Qt::Key_Up); }, {Action(K::Select, -1, "c")}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        // Leaves just the actions of this step, so that each expected list describes the whole
        // selection after it and not the way there.
        table->acts.clear();
        step.act();
        EXPECT_EQ(Acts(table->acts), Acts(step.expected));
    }
}

// A table narrower than its columns together (a file manager's pane in a
// small window) shortens its first column, down to its title's room, so
// that the others show whole and nothing scrolls sideways; with room the
// columns keep the model's widths.
TEST_F(QtViewTreeTest, AFirstColumnGivesWaySoThatATableNeverScrollsSideways)
{
    const auto table = Add(Shape(
        ViewKind::Table,
        [](ViewDescription& d)
        {
            // The fixed widths add up to 180 + 80 + 70 = 330. In a table of 380 that leaves at
            // most 50 for the last column, too little for the date and time, so the first column
            // has to give up some of its 180.
            d.columns = {Column("Name", 180), Column("Size", 80), Column("Type", 70),
                         Column("Modified", 0)};
            d.rows = {Row("a", {"a.txt", "64.00 KiB", "File", "2026-12-31 14:42"}, "", false)};
        }));
    table->SetFrame({10, 10, 380, 200});
    ASSERT_NE(Shown(), nullptr);
    auto* tree = qobject_cast<QTreeWidget*>(WidgetOf(table));
    ASSERT_NE(tree, nullptr);
    // Lets pending layout work run, so that the column widths read below are the settled ones.
    QApplication::processEvents();
    EXPECT_FALSE(tree->horizontalScrollBar()->isVisible());
    EXPECT_LT(tree->columnWidth(0), 180);
    EXPECT_EQ(tree->columnWidth(1), 80);
    EXPECT_EQ(tree->columnWidth(2), 70);
    // The last column has no width of its own in the model, so it is measured against the text
    // that has to fit into it.
    EXPECT_GE(tree->header()->sectionSize(3),
              tree->fontMetrics().horizontalAdvance("2026-12-31 14:42"));

    // The window grows with the table. At 780 the fixed columns leave 450 for the last one, so the
    // first has no more reason to be short and has to return to the model's 180.
    window->SetFrame({100, 100, 800, 300});
    table->SetFrame({10, 10, 780, 200});
    view->Flush();
    QApplication::processEvents();
    EXPECT_EQ(tree->columnWidth(0), 180);
    EXPECT_FALSE(tree->horizontalScrollBar()->isVisible());
}

// The model's changes of text and state reach the same widgets; a change of
// structure makes them anew; typing is never disturbed by its echo.
TEST_F(QtViewTreeTest, WidgetsFollowTheModelInPlaceUntilTheStructureChanges)
{
    const auto text = Add(Shape(ViewKind::Text, [](ViewDescription& d) { d.text = "Ready"; }));
    const auto field = Add(Shape(ViewKind::TextField));
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    // Both pointers are kept to compare with later: the same address after a flush means that the
    // widget was changed in place.
    auto* label = qobject_cast<QLabel*>(WidgetOf(text));
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(field));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(edit, nullptr);

    // Three changes before a single flush: all of them have to be on the label afterwards, the
    // text from the shape and the other two through the base class.
    text->Reshape([](ViewDescription& d) { d.text = "Connecting"; });
    text->SetEnabled(false);
    text->SetToolTip("Wait");
    view->Flush();
    EXPECT_EQ(WidgetOf(text), label);
    EXPECT_EQ(label->text(), "Connecting");
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(label->toolTip(), "Wait");

    // The field's view keeps what was typed; each echo leaves the cursor.
    edit->setFocus();
    // Setting the text by program is not typing and must not count as an edit; the check for
    // exactly one action below shows that. The cursor goes between the 1 and the 2, so the key 5
    // makes "152" and leaves the cursor at 2.
    edit->setText("12");
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_5);
    ASSERT_EQ(field->acts.size(), 1u);
    // Plays a model that takes over what was typed and gives it back. Writing the text into the
    // line edit again would move the cursor to the end, position 3, so the cursor still at 2 shows
    // that the echo left the field alone.
    field->Reshape([&](ViewDescription& d) { d.text = field->acts.back().text; });
    view->Flush();
    EXPECT_EQ(WidgetOf(field), edit);
    EXPECT_EQ(edit->text(), "152");
    EXPECT_EQ(edit->cursorPosition(), 2);

    // Hidden and shown again by the model, the same widget.
    text->SetHidden(true);
    view->Flush();
    // isHidden tells whether this widget itself was hidden, whatever the state of its parents, so
    // it is the direct counterpart of SetHidden.
    EXPECT_TRUE(label->isHidden());
    text->SetHidden(false);
    view->Flush();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(WidgetOf(text), label);

    // A new view is a new structure: new widgets.
    Add(Shape(ViewKind::Progress));
    view->Flush();
    EXPECT_NE(WidgetOf(text), nullptr);
    // From the rebuild on, `label` serves as an address to compare with and must not be used as a
    // widget, since the view has replaced it.
    EXPECT_NE(WidgetOf(text), label);
    // An item more is one too.
    const auto popUp =
        Add(Shape(ViewKind::PopUp, [](ViewDescription& d) { d.items = {Item("One")}; }));
    view->Flush();
    QWidget* before = WidgetOf(popUp);
    // The number of items is part of the printed line, which goes from items=1 to items=2, so the
    // window notices this change.
    popUp->Reshape([](ViewDescription& d) { d.items = {Item("One"), Item("Two")}; });
    view->Flush();
    EXPECT_NE(WidgetOf(popUp), before);
    EXPECT_EQ(qobject_cast<QComboBox*>(WidgetOf(popUp))->count(), 2);
}

// A frame from the bottom left sits at Qt's place from the top left, and
// the view follows its superview's size as its flags say.
// A meter reads the same in the printed window as Qt's bar reads it out:
// parts that are not exact in binary (0.29, 0.57) and the halves between
// two steps among them.
TEST_F(QtViewTreeTest, AProgressPrintsThePercentQtsBarShows)
{
    const auto meter = std::make_shared<ProgressView>("Level");
    window->GetContentView()->AddSubview(meter);
    ASSERT_NE(Shown(), nullptr);
    auto* bar = qobject_cast<QProgressBar*>(WidgetOf(meter));
    ASSERT_NE(bar, nullptr);
    // For example 0.29 * 100 comes out as 28.999999999999996 in binary floating point. Cutting it
    // off would print 28 where rounding gives 29, so bar and printed line agree just when both
    // treat such values alike.
    for (const double share : {0.0, 0.07, 0.29, 0.429, 0.57, 0.58, 0.8349, 0.995, 0.9996, 1.0})
    {
        SCOPED_TRACE(share);
        meter->SetProgress(share);
        view->Flush();
        EXPECT_EQ(bar->text().toStdString(), window->GetLabel("Level"));
    }
}

// Counts the layout requests of every widget while it lives.
class LayoutRequestCounter final : public QObject
{
public:
    // A filter on the application object sees the events of all widgets in the process, so the
    // counter need not know which of them would be laid out. The destructor takes it off again, so
    // a counter should live no longer than the part of the test it measures.
    LayoutRequestCounter() { QApplication::instance()->installEventFilter(this); }
    ~LayoutRequestCounter() override { QApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
        {
            ++count;
        }
        // The event is passed on and not swallowed, so the layout still takes place as it would
        // without the counter.
        return QObject::eventFilter(watched, event);
    }
};

// A meter that moves in a window laid out by frames changes the bar alone:
// the window is not laid out again; a view that moves to another frame lays
// it out.
TEST_F(QtViewTreeTest, AMeterThatMovesLaysNothingOutAgain)
{
    const auto meter = std::make_shared<ProgressView>("Level");
    meter->SetFrame({10, 20, 200, 16});
    window->GetContentView()->AddSubview(meter);
    const auto label = Add(Shape(ViewKind::ColourBox));
    label->SetFrame({10, 60, 100, 30});
    ASSERT_NE(Shown(), nullptr);
    auto* bar = qobject_cast<QProgressBar*>(WidgetOf(meter));
    ASSERT_NE(bar, nullptr);
    // Showing the window leaves layout requests waiting. They are worked off here, before the
    // counter exists, because otherwise they would be counted against the meter.
    QApplication::processEvents();
    LayoutRequestCounter requests;
    for (const double share : {0.1, 0.5, 0.9, 0.2})
    {
        meter->SetProgress(share);
        view->Flush();
        // Layout requests are posted and not sent at once, so they reach the counter just when the
        // loop turns. Without this line the count could be 0 for the wrong reason.
        QApplication::processEvents();
        EXPECT_EQ(bar->text().toStdString(), window->GetLabel("Level"));
    }
    EXPECT_EQ(0, requests.count);
    // The box gets wider, from 100 to 140. This is the cross-check: it shows that the counter does
    // see a layout when there is one.
    label->SetFrame({10, 60, 140, 30});
    view->Flush();
    QApplication::processEvents();
    EXPECT_GT(requests.count, 0);
}

TEST_F(QtViewTreeTest, FramesFromTheBottomLeftAndAutoresizing)
{
    struct Case
    {
        const char* what;
        // The autoresizing flags: they name the parts that take up a change of the parent's size.
        // What is not named stays as it is, and 0 keeps the size and the distances to the left and
        // the bottom.
        int mask;
        // Geometry for a parent grown by (dw, dh) from 400 x 300.
        std::function<QRect(int dw, int dh)> expected;
    };
    // All four start from the frame {10, 20, 100, 30} in a content 300 high, whose top in Qt is at
    // 300 - 20 - 30 = 250. With a fixed bottom margin the top moves down as the parent grows, to
    // 250 + dh; with a bottom margin that gives way it stays at 250. A view of variable height
    // keeps both margins, so its height takes the growth, 30 + dh.
    const std::vector<Case> cases = {
        {"fixed to the bottom left", 0, [](int, int dh) { return QRect(10, 250 + dh, 100, 30); }},
        {"wider, kept at the top", kViewWidthSizable | kViewMinYMargin,
         [](int dw, int) { return QRect(10, 250, 100 + dw, 30); }},
        {"kept at the right", kViewMinXMargin,
         [](int dw, int dh) { return QRect(10 + dw, 250 + dh, 100, 30); }},
        {"taller, margins fixed", kViewHeightSizable,
         [](int, int dh) { return QRect(10, 250, 100, 30 + dh); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& old : window->GetContentView()->GetSubviews())
        {
            old->RemoveFromSuperview();
        }
        const auto shaped = Add(Shape(ViewKind::ColourBox));
        shaped->SetFrame({10, 20, 100, 30});
        shaped->SetAutoresizingMask(c.mask);
        QtWindowWidget* widget = Shown();
        ASSERT_NE(widget, nullptr);
        QWidget* box = WidgetOf(shaped);
        ASSERT_NE(box, nullptr);
        // The box's geometry is relative to its parent, so the growth has to be measured there and
        // not on the window, which also holds whatever surrounds the content.
        QWidget* area = box->parentWidget();
        QApplication::processEvents();
        const QSize start = area->size();
        EXPECT_EQ(start, QSize(400, 300));
        EXPECT_EQ(box->geometry(), c.expected(start.width() - 400, start.height() - 300));

        widget->resize(widget->size() + QSize(60, 40));
        EXPECT_TRUE(QTest::qWaitFor([&] { return area->size() != start; }, 5000));
        // The expected place is worked out from the size that the area really took and not from
        // the 60 by 40 asked for.
        const QSize grown = area->size();
        EXPECT_EQ(box->geometry(), c.expected(grown.width() - 400, grown.height() - 300));
        // Puts the size back and hides the window, so that the next case starts again at 400 by
        // 300.
        widget->resize(widget->size() - QSize(60, 40));
        window->Hide();
        view->Flush();
    }
}

// A window laid out by frames takes a size below its frame where every
// view follows its width (two panes side by side, each kept at its least
// width, a picture fixed at the bottom left): the panes narrow and nothing
// scrolls; a view kept at the right edge beside them keeps the window's
// content at its frame.
TEST_F(QtViewTreeTest, AWindowOfFramesNarrowsAsFarAsTheViewsThatFollowItAllow)
{
    struct Case
    {
        const char* what;
        bool keptAtTheRight;
    };
    for (const Case& c : {Case{"every view follows the width or stays put", false},
                          Case{"a view kept at the right edge", true}})
    {
        SCOPED_TRACE(c.what);
        for (const auto& old : window->GetContentView()->GetSubviews())
        {
            old->RemoveFromSuperview();
        }
        auto panes = std::make_shared<SplitView>(StackAxis::Horizontal);
        panes->AddSubview(std::make_shared<HeadlessView>());
        panes->AddSubview(std::make_shared<HeadlessView>());
        // The two minimums need 300 together, which fits into the 320 that the panes are to shrink
        // to below.
        panes->SetPaneMinimums(150, 150);
        panes->SetFrame({10, 10, 380, 280});
        panes->SetAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
        window->GetContentView()->AddSubview(panes);
        const auto beside = Add(Shape(ViewKind::ColourBox));
        beside->SetFrame({10, 10, 20, 20});
        // With 0 the box stays at the bottom left and does not mind a narrower window. With the
        // flexible left margin it hangs on the right edge, and the content then keeps its full
        // width.
        beside->SetAutoresizingMask(c.keptAtTheRight ? kViewMinXMargin : 0);
        QtWindowWidget* widget = Shown();
        ASSERT_NE(widget, nullptr);
        QWidget* split = WidgetOf(panes);
        ASSERT_NE(split, nullptr);
        // Direct children alone are searched, so this is the window's own scroll area and not one
        // that belongs to a view inside it.
        auto* area = widget->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(area, nullptr);
        widget->resize(340, widget->height());
        EXPECT_TRUE(QTest::qWaitFor([&] { return widget->width() == 340; }, 5000));
        QApplication::processEvents();
        if (c.keptAtTheRight)
        {
            // The content stays 400 wide, so the panes keep the 380 of their frame although the
            // window is down to 340.
            EXPECT_EQ(split->width(), 380);
        }
        else
        {
            // The margins of 10 on either side stay, so a window of 340 leaves 340 - 20 = 320 for
            // the panes.
            EXPECT_EQ(split->width(), 320);
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        }
        // Back to the width of the frame, so that the second case does not start from the narrowed
        // window.
        widget->resize(400, widget->height());
        window->Hide();
        view->Flush();
    }
}

TEST_F(QtViewTreeTest, ReturnAndEscapePressTheDefaultAndCancelButtons)
{
    const auto ok = Add(Shape(ViewKind::Button,
                              [](ViewDescription& d)
                              {
                                  d.text = "Allow";
                                  // The two buttons are marked in different ways: this one has the
                                  // default flag and Return as its key, the other has just the
                                  // cancel flag and no key of its own.
                                  d.isDefault = true;
                                  d.keyEquivalent = "\r";
                              }));
    const auto cancel = Add(Shape(ViewKind::Button,
                                  [](ViewDescription& d)
                                  {
                                      d.text = "Deny";
                                      d.isCancel = true;
                                  }));
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(qobject_cast<QPushButton*>(WidgetOf(ok))->isDefault());
    // The keys go to the window and not to a button, so it is the window that has to find the
    // button meant.
    QTest::keyClick(widget, Qt::Key_Return);
    QTest::keyClick(widget, Qt::Key_Escape);
    // One press on each side also shows that neither key reached the other button.
    EXPECT_EQ(Acts(ok->acts), Acts({Action(ViewAction::Kind::Press)}));
    EXPECT_EQ(Acts(cancel->acts), Acts({Action(ViewAction::Kind::Press)}));
}

// A right click in a password field opens its context menu, as in any Qt
// program: the desktop's menu of a line edit, whose copying stays off for
// a secret.
TEST_F(QtViewTreeTest, APasswordFieldOpensItsContextMenuOnARightClick)
{
    const auto field =
        Add(Shape(ViewKind::SecureField, [](ViewDescription& d) { d.text = "****"; }));
    ASSERT_NE(Shown(), nullptr);
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(field));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "secret");
    // Part of it chosen: a line edit of plain text would copy it.
    edit->setSelection(0, 3);
    // What the timer's function saw while the menu was open: whether there was one at all, and for
    // each entry's name whether it could be chosen.
    struct Seen
    {
        bool shown = false;
        std::map<QString, bool> entries;
    };
    // Shared with the timer's function, which holds its own reference, so the record stays valid
    // whenever that function runs.
    const auto seen = std::make_shared<Seen>();
    // Read the menu while it runs, then close it.
    QTimer::singleShot(0, edit,
                       [seen]
                       {
                           auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                           // With no menu open the function leaves `shown` false, and the test
                           // then fails on that instead of on a null pointer.
                           if (!menu)
                           {
                               return;
                           }
                           seen->shown = true;
                           for (QAction* action : menu->actions())
                           {
                               if (!action->isSeparator())
                               {
                                   // Reduces an entry to its plain name: the mnemonic's ampersand
                                   // goes, and so does everything from the tab on, where the
                                   // shortcut stands. "&Copy\tCtrl+C" is recorded as "Copy".
                                   seen->entries[action->text().remove('&').section('\t', 0, 0)] =
                                       action->isEnabled();
                               }
                           }
                           // Closed from inside the timer's function, so that an open menu does
                           // not hold up the rest of the test.
                           menu->close();
                       });
    // A right click as the window system delivers it: the press and
    // release, then the context-menu event.
    const QPoint at = edit->rect().center();
    QTest::mouseClick(edit, Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &event);
    // Gives the timer a turn in case it has not fired by now.
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen->shown);
    // Checked before the entries are read: the map's [] makes a missing entry with the value
    // false, and a menu without Copy would then look like one where Copy is switched off.
    ASSERT_TRUE(seen->entries.count("Paste") && seen->entries.count("Copy") &&
                seen->entries.count("Select All"))
        << seen->entries.size();
    // The entry that must be enabled shows that the menu belongs to a working field and was not
    // switched off as a whole.
    EXPECT_TRUE(seen->entries["Select All"]);
    EXPECT_FALSE(seen->entries["Copy"]) << "a secret is not copied";
    EXPECT_FALSE(seen->entries["Cut"]) << "a secret is not cut";
}

// A message's entry and its Send in a row: the entry takes the room the
// window gives, and Return typed in it presses the view that is the
// window's default button.
TEST_F(QtViewTreeTest, ARowsFieldGrowsWithTheWindowAndReturnPressesTheDefaultView)
{
    auto row = std::make_shared<StackView>(StackAxis::Horizontal, 6);
    auto field = std::make_shared<EditableFieldView>("Message");
    auto send = std::make_shared<ButtonView>("Send");
    int sent = 0;
    send->SetAction([&sent] { ++sent; });
    // Return as the key is what makes this view the window's default button, as the check on
    // isDefault below confirms.
    send->SetKeyEquivalent("\r");
    // The field is added with Fill and the button without it, so the spare width of the row goes
    // to the field.
    row->AddArranged(field, ViewAlignment::Fill);
    row->AddArranged(send);
    auto column = std::make_shared<StackView>(StackAxis::Vertical, 6);
    column->AddArranged(row, ViewAlignment::Fill);
    window->GetContentView()->AddSubview(column);
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(field));
    auto* button = qobject_cast<QPushButton*>(WidgetOf(send));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isDefault());
    for (const int width : {400, 800})
    {
        SCOPED_TRACE(width);
        widget->resize(width, widget->height());
        QApplication::processEvents();
        // The field reaches the button, which keeps to the right edge.
        const QRect fieldAt(edit->mapTo(widget, QPoint()), edit->size());
        // The places are brought into the window's coordinates, since a widget's own position
        // counts from its parent and the two need not have the same one.
        const QRect buttonAt(button->mapTo(widget, QPoint()), button->size());
        EXPECT_GT(fieldAt.width(), width / 2);
        // The row's spacing is 6, so a gap of up to 12 leaves some room for the style but none for
        // a stretch of empty space between the two.
        EXPECT_LE(buttonAt.left() - fieldAt.right(), 12);
        EXPECT_GE(buttonAt.right(), width - 24);
    }
    QApplication::setActiveWindow(widget);
    edit->setFocus();
    QTest::keyClicks(edit, "hello");
    // The key goes to the field and not to the button: the press has to find its way from there to
    // the default view. The text has to be in the model too, which the last check reads.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(field->GetText(), "hello");
}

// A meter in a labelled row follows the level the model gives it, drawn
// in the model's named colours.
TEST_F(QtViewTreeTest, AMeterInARowFollowsItsLevelInItsNamedColours)
{
    auto row = std::make_shared<StackView>(StackAxis::Horizontal, 8);
    auto meter = std::make_shared<ProgressView>("Microphone level");
    meter->SetProgress(0);
    meter->SetColours("KLColorLevelMeterFillColor", "KLColorLevelMeterTrackColor");
    // The label and the meter stand in one row inside a page, so the meter's place comes from
    // nested layouts and not from a frame.
    row->AddArranged(std::make_shared<TextView>("", "Microphone level:"), ViewAlignment::Centre);
    row->AddArranged(meter, ViewAlignment::Centre);
    // On a page shown after another, as the options window's tabs are.
    auto page = std::make_shared<StackView>(StackAxis::Vertical, 6);
    page->AddArranged(row, ViewAlignment::Fill);
    // Hidden before the window is shown. The meter's widget is thus made while its page is out of
    // sight, and has to work once the pages change places.
    page->SetHidden(true);
    auto other = std::make_shared<StackView>(StackAxis::Vertical, 6);
    other->AddArranged(std::make_shared<TextView>("", "Another page"));
    auto column = std::make_shared<StackView>(StackAxis::Vertical, 6);
    column->AddArranged(other, ViewAlignment::Fill);
    column->AddArranged(page, ViewAlignment::Fill);
    window->GetContentView()->AddSubview(column);
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    // Swaps the two pages in the model; both changes reach the widgets with the one flush that
    // follows.
    other->SetHidden(true);
    page->SetHidden(false);
    view->Flush();
    QApplication::processEvents();
    for (const double level : {0.83, 0.2, 0.0})
    {
        meter->SetProgress(level);
        view->Flush();
        QApplication::processEvents();
        // Looked up again for each level, so the check does not depend on the widget having stayed
        // the same.
        auto* bar = qobject_cast<QProgressBar*>(WidgetOf(meter));
        ASSERT_NE(bar, nullptr);
        // The share is rounded to the nearest step: with a maximum of 100 the level 0.83 has to
        // give 83. The last level, 0, shows that the bar also goes back to empty.
        EXPECT_EQ(bar->value(), static_cast<int>(level * bar->maximum() + 0.5)) << level;
        // In Qt's palette the filled part of the bar is the highlight colour and the track behind
        // it the base colour.
        EXPECT_EQ(bar->palette().color(QPalette::Highlight),
                  CatalogueColour("KLColorLevelMeterFillColor"));
        EXPECT_EQ(bar->palette().color(QPalette::Base),
                  CatalogueColour("KLColorLevelMeterTrackColor"));
    }
}

// A file's name beside its button in a row: the name takes the room the
// button leaves, and where that is too narrow it shows its start and end
// around an ellipsis, whole in its tool tip, without the window scrolling;
// the printed form keeps the whole name.
TEST_F(QtViewTreeTest, ARowsShortenedNameKeepsItsButtonInViewAndShowsWholeInItsToolTip)
{
    const std::string whole = "Quarterly report of the northern region, final.pdf";
    auto row = std::make_shared<StackView>(StackAxis::Horizontal, 4);
    auto name = std::make_shared<TextView>("Name", whole);
    name->SetElides(true);
    auto remove = std::make_shared<ButtonView>("Remove");
    row->AddArranged(name, ViewAlignment::Leading, true);
    row->AddArranged(remove);
    auto column = std::make_shared<StackView>(StackAxis::Vertical, 6);
    column->AddArranged(row, ViewAlignment::Fill);
    window->GetContentView()->AddSubview(column);
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    auto* label = qobject_cast<QLabel*>(WidgetOf(name));
    auto* button = qobject_cast<QPushButton*>(WidgetOf(remove));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(button, nullptr);
    // May be null, as the check further down allows: a window without a scroll area of its own
    // cannot scroll sideways.
    auto* area = widget->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    struct Case
    {
        int width;
        bool shortened;
    };
    // The first width is used again at the end, so the last case shows that the shortening is
    // undone: the whole name comes back and the tool tip goes away.
    for (const Case& c : {Case{900, false}, Case{320, true}, Case{900, false}})
    {
        SCOPED_TRACE(c.width);
        widget->resize(c.width, widget->height());
        QApplication::processEvents();
        // Both rectangles are in the window's coordinates, so they can be compared with each other
        // and with the window's width.
        const QRect labelAt(label->mapTo(widget, QPoint()), label->size());
        const QRect buttonAt(button->mapTo(widget, QPoint()), button->size());
        EXPECT_GE(buttonAt.right(), c.width - 24) << "the button keeps to the row's end";
        EXPECT_LE(buttonAt.right(), c.width);
        EXPECT_LT(labelAt.right(), buttonAt.left());
        // The text that the label holds must fit into its contents. If the whole name were still
        // in there, merely cut off by the edge, this would fail.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width());
        if (c.shortened)
        {
            // 0x2026 is the ellipsis character. With the start and the end checked below, the cut
            // has to be in the middle, so that the file's extension stays readable.
            EXPECT_TRUE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
            EXPECT_TRUE(label->text().startsWith(QStringLiteral("Quarter")));
            EXPECT_TRUE(label->text().endsWith(QStringLiteral(".pdf")));
            EXPECT_EQ(label->toolTip().toStdString(), whole);
        }
        else
        {
            EXPECT_EQ(label->text().toStdString(), whole);
            EXPECT_TRUE(label->toolTip().isEmpty());
        }
        if (area)
        {
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        }
    }
    // Read after the widths have changed, so the shortening is shown to be the widget's alone. A
    // label that is missing turns into an empty string and fails the comparison.
    EXPECT_EQ(window->GetLabel("Name").value_or(""), whole);
}

// A picture button with a mouse-over picture of its own shows that picture
// under the pointer on the window's background, with no panel of the style
// behind it (a light gear on a panel is lost).
TEST_F(QtViewTreeTest, APictureButtonsMouseOverPictureShowsWithoutAPanelBehindIt)
{
    const auto gear = Add(Shape(ViewKind::ImageButton,
                                [](ViewDescription& d)
                                {
                                    d.picture.normal = "module_preferences";
                                    d.picture.mouseOver = "module_preferences_mouseover";
                                    // A picture of 24 in a button of 40 leaves 8 points on each
                                    // side when it is centred. The pixels compared below lie in
                                    // that margin, where a panel would show but the picture does
                                    // not.
                                    d.pictureWidth = 24;
                                    d.pictureHeight = 24;
                                }));
    gear->SetFrame({20, 40, 40, 40});
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    auto* button = qobject_cast<QToolButton*>(WidgetOf(gear));
    ASSERT_NE(button, nullptr);
    // The colour near the corner before the pointer comes, as the measure for the state under the
    // pointer.
    const QRgb away = button->grab().toImage().pixel(2, 2);
    // The hover is made by hand: the attribute is what a style looks at when it decides on the
    // raised look, and the event tells the button that the pointer has come. One without the other
    // would leave the hover half done.
    QEvent enter(QEvent::Enter);
    button->setAttribute(Qt::WA_UnderMouse, true);
    QApplication::sendEvent(button, &enter);
    const QImage under = button->grab().toImage();
    EXPECT_EQ(QColor(under.pixel(2, 2)), QColor(away));
    // At the middle of the upper edge, in case a style rounds its panel's corners and leaves the
    // first pixel free.
    EXPECT_EQ(QColor(under.pixel(under.width() / 2 - 1, 3)), QColor(away));
}

// The window's own buttons stand at the bottom right, the default one
// rightmost, whatever the model's order.
TEST_F(QtViewTreeTest, TheWindowsButtonsPutTheDefaultRightmost)
{
    // OK comes first in the model, so a row that just followed the model's order would put it to
    // the left of Cancel.
    window->SetButtons({{"OK", "\r", true, [] {}}, {"Cancel", "\x1b", true, [] {}}});
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    // findChild looks for the object name, so the window's buttons have to carry their titles as
    // names.
    auto* okButton = widget->findChild<QPushButton*>("OK");
    auto* cancelButton = widget->findChild<QPushButton*>("Cancel");
    ASSERT_NE(okButton, nullptr);
    ASSERT_NE(cancelButton, nullptr);
    EXPECT_GT(okButton->mapTo(widget, QPoint()).x(), cancelButton->mapTo(widget, QPoint()).x());
    // Being to the right of Cancel is not enough: both could still stand at the left, so the
    // default button must be in the right half as well.
    EXPECT_GT(okButton->mapTo(widget, QPoint()).x(), widget->width() / 2);
}

// The window's buttons placed beside a field that grows keep to the right
// edge as the window widens (a main window's Connect beside the password),
// never over the field.
TEST_F(QtViewTreeTest, ButtonsPlacedBesideAGrowingFieldFollowTheRightEdge)
{
    const auto field = Add(Shape(ViewKind::TextField));
    // The field ends at 20 + 250 = 270 and the button starts at 280, so at the original width
    // there are 10 points between them. The field grows with the window, so a button that did not
    // move would soon be covered.
    field->SetFrame({20, 40, 250, 24});
    field->SetAutoresizingMask(kViewWidthSizable);
    window->SetButtons({{"Connect", "\r", true, [] {}}});
    // The button ends at 280 + 100 = 380, which is 20 from the right edge of a window of 400. With
    // the left margin flexible those 20 have to remain.
    window->SetButtonsFrame({280, 38, 100, 28}, kViewMinXMargin);
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    for (const int width : {400, 900})
    {
        SCOPED_TRACE(width);
        widget->resize(width, widget->height());
        QApplication::processEvents();
        auto* connect = widget->findChild<QPushButton*>("Connect");
        ASSERT_NE(connect, nullptr);
        const QRect fieldAt(WidgetOf(field)->mapTo(widget, QPoint()), WidgetOf(field)->size());
        const QRect connectAt(connect->mapTo(widget, QPoint()), connect->size());
        EXPECT_FALSE(fieldAt.intersects(connectAt)) << fieldAt.right() << " " << connectAt.left();
        // At a width of 900 the button should end near 880. The tolerance of 12 is smaller than
        // the distance of 20, so a button pushed right up to the window's edge still fails.
        EXPECT_NEAR(connectAt.right(), width - 20, 12);
    }
}

TEST_F(QtViewTreeTest, TabFollowsTheNextKeyViewChainAndTheModelsFocusShows)
{
    // In the tree: first, second, third; the chain: first, third, second.
    const auto first = Add(Shape(ViewKind::TextField));
    const auto second = Add(Shape(ViewKind::TextField));
    const auto third = Add(Shape(ViewKind::TextField));
    // The chain is set against the order of the tree on purpose: Tab from the first field would
    // reach the second if Qt's own order were used. The last link closes the ring.
    first->SetNextKeyView(third);
    third->SetNextKeyView(second);
    second->SetNextKeyView(first);
    // Set while the window is not shown yet, so the view has to take the focus over from the model
    // when it makes the widgets.
    ASSERT_TRUE(window->MakeFirstResponder(first));
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    QApplication::setActiveWindow(widget);
    // Qt gives a widget the focus once its window is active, which may take some turns of the
    // loop, so the test waits up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return WidgetOf(first)->hasFocus(); }, 5000));

    // The key goes to whatever has the focus, as from a real keyboard, so the second Tab depends
    // on the first one having arrived.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(WidgetOf(third)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(WidgetOf(second)->hasFocus());
}

TEST_F(QtViewTreeTest, TheMenuBarChoosesTheModelsEntries)
{
    std::vector<std::string> chosen;
    WindowMenuEntry refresh = Entry("Refresh");
    refresh.action = [&] { chosen.push_back("Refresh"); };
    // The four entries cover the states a menu knows here: plain, marked, disabled and opening a
    // submenu. Three of them have actions that note their name, so a wrong one would show in
    // `chosen`.
    WindowMenuEntry automatic = Entry("Automatic");
    automatic.mark = WindowMenuEntry::Mark::On;
    automatic.action = [&] { chosen.push_back("Automatic"); };
    WindowMenuEntry locked = Entry("Locked");
    locked.enabled = false;
    locked.action = [&] { chosen.push_back("Locked"); };
    WindowMenuEntry monitors = Entry("Monitors");
    // The entry says that it has a submenu and carries the entries themselves; the check for a
    // menu on the fourth action below depends on this.
    monitors.hasSubmenu = true;
    WindowMenuEntry second = Entry("Second");
    second.action = [&] { chosen.push_back("Monitors > Second"); };
    monitors.submenu = {second};
    window->SetMenus({{"View", {refresh, automatic, locked, monitors}}});
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    auto* bar = widget->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // The application's Windows menu ends every menu bar.
    ASSERT_EQ(bar->actions().size(), 2);
    // The window gave a single menu, so it comes first and the one added for the application
    // follows it.
    EXPECT_EQ(bar->actions()[0]->text(), "View");
    EXPECT_EQ(bar->actions()[1]->text(), "Windows");
    QMenu* menu = bar->actions()[0]->menu();
    ASSERT_NE(menu, nullptr);
    const auto entries = menu->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_TRUE(entries[1]->isChecked());
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_FALSE(entries[2]->isEnabled());
    ASSERT_NE(entries[3]->menu(), nullptr);

    // trigger acts as a choice made in the menu, without opening it on the screen.
    entries[0]->trigger();
    entries[3]->menu()->actions().at(0)->trigger();
    // Exactly these two, in this order: neither the marked nor the locked entry has run.
    EXPECT_EQ(chosen, (std::vector<std::string>{"Refresh", "Monitors > Second"}));
}

// A changed entry (a mark that moved) changes the menus of the bar that is
// there: the bar is never missing for a turn of the loop, so the toolbar
// below it stays where a person is about to click.
TEST_F(QtViewTreeTest, AChangedMenuKeepsTheBarAndTheToolbarInPlace)
{
    std::vector<std::string> chosen;
    // Builds the same menu twice with just the mark moved from one entry to the other. Titles,
    // order and number stay, so nothing but the marks has a reason to change on the screen.
    const auto menusWith = [&chosen](bool speed)
    {
        WindowMenuEntry quality = Entry("Optimise quality");
        quality.mark = speed ? WindowMenuEntry::Mark::Off : WindowMenuEntry::Mark::On;
        quality.action = [&chosen] { chosen.push_back("quality"); };
        WindowMenuEntry fast = Entry("Optimise speed");
        fast.mark = speed ? WindowMenuEntry::Mark::On : WindowMenuEntry::Mark::Off;
        fast.action = [&chosen] { chosen.push_back("speed"); };
        return std::vector<WindowMenu>{{"View", {quality, fast}}};
    };
    // The toolbar lies directly below the menu bar, so it would jump up if the bar were gone even
    // for a moment. That makes its position a good witness.
    const auto toolbar = Add(Shape(ViewKind::Toolbar));
    Add(Shape(ViewKind::Segments, [](ViewDescription& d) { d.items = {Item("Close", "", "")}; }),
        toolbar);
    Add(Shape(ViewKind::Text, [](ViewDescription& d) { d.text = "Body"; }));
    window->SetMenus(menusWith(false));
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    auto* bar = widget->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    QApplication::processEvents();
    // Measured in the window's coordinates after the loop has settled, so a difference later on
    // comes from the changed menu.
    const int toolbarTop = bar->mapTo(widget, QPoint()).y();

    window->SetMenus(menusWith(true));
    view->Flush();
    // No turn of the loop between the change and the look.
    auto* menuBar = widget->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    EXPECT_TRUE(menuBar->isVisible());
    EXPECT_EQ(bar->mapTo(widget, QPoint()).y(), toolbarTop);
    QApplication::processEvents();
    // Measured a second time after a turn of the loop, because a layout that was put off would
    // move the toolbar just now.
    EXPECT_EQ(bar->mapTo(widget, QPoint()).y(), toolbarTop);
    ASSERT_EQ(menuBar->actions().size(), 2);
    QMenu* menu = menuBar->actions()[0]->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    // The mark has moved to the second entry, so the bar that stayed really shows the new menu.
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    // An entry of the changed menu still has to run its action after the exchange.
    menu->actions()[0]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"quality"}));
}

// An element that cannot act yet is a disabled widget whose tool tip says
// why: a button of the tree, a picture button, the window's own button and
// a menu entry; a click on it reaches nothing.
TEST_F(QtViewTreeTest, UnavailableElementsAreDisabledWithTheirReasonAsToolTip)
{
    // One counter for all the elements: whichever of them reacts, the final check for 0 fails.
    int acted = 0;
    auto button = std::make_shared<ButtonView>("Chat");
    button->SetFrame({10, 200, 80, 32});
    button->SetAction([&acted] { ++acted; });
    // Takes the button out of use together with the reason. The widget has to show both, as
    // disabled and as its tool tip.
    button->SetUnavailable("this version has no chat yet");
    window->GetContentView()->AddSubview(button);
    auto picture = std::make_shared<ImageButtonView>(
        "", PictureStates{"control_menu_icon", "", "", ""}, "Menu");
    picture->SetFrame({10, 150, 32, 32});
    picture->SetAction([&acted] { ++acted; });
    picture->SetUnavailable("this version has no control menu yet");
    window->GetContentView()->AddSubview(picture);
    window->SetButtons({{"Record", "", true, [&acted] { ++acted; }}});
    window->SetButtonUnavailable("Record", "this version cannot record yet");
    WindowMenuEntry chat = Entry("Chat");
    chat.action = [&acted] { ++acted; };
    // Two ways for a menu entry as well: this one is unavailable as such, the next one is switched
    // off for now and gives a reason for it.
    chat.unavailable = "this version has no chat yet";
    WindowMenuEntry refresh = Entry("Refresh");
    refresh.action = [&acted] { ++acted; };
    refresh.enabled = false;
    refresh.disabledReason = "the partner's screen has not come yet";
    window->SetMenus({{"Audio", {chat, refresh}}});
    auto later = std::make_shared<ButtonView>("Later");
    later->SetFrame({100, 200, 80, 32});
    // The other way for a button: it is disabled for the moment, and its reason is given in a call
    // of its own. On the screen the result has to be the same as for the two above.
    later->SetEnabled(false);
    later->SetDisabledReason("the session has not started");
    window->GetContentView()->AddSubview(later);
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);

    for (const auto& [view, tip] : std::vector<std::pair<std::shared_ptr<HeadlessView>, QString>>{
             {button, "this version has no chat yet"},
             {picture, "this version has no control menu yet"},
             {later, "the session has not started"}})
    {
        QWidget* shown = WidgetOf(view);
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(shown->isEnabled());
        EXPECT_EQ(shown->toolTip(), tip);
        // The click goes to the widget directly. Qt drops mouse input for a disabled widget, so
        // the action behind it must not run.
        QTest::mouseClick(shown, Qt::LeftButton);
    }
    QPushButton* record = nullptr;
    // Searched by the text that a person sees. If no button has it, `record` stays null and the
    // check below stops the test.
    for (auto* each : widget->findChildren<QPushButton*>())
    {
        if (each->text() == "Record")
        {
            record = each;
        }
    }
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->isEnabled());
    EXPECT_EQ(record->toolTip(), "this version cannot record yet");
    QTest::mouseClick(record, Qt::LeftButton);
    auto* bar = widget->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // The menu "Audio" and the application's own menu at the end.
    ASSERT_EQ(bar->actions().size(), 2);
    QMenu* menu = bar->actions()[0]->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_EQ(menu->actions()[0]->toolTip(), "this version has no chat yet");
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EXPECT_EQ(menu->actions()[1]->toolTip(), "the partner's screen has not come yet");
    // Triggering a disabled action does nothing in Qt, so the counter stays where it is.
    menu->actions()[1]->trigger();
    // Qt menus do not show their entries' tool tips unless this is switched on. Without it the
    // reasons would be set but nobody could read them.
    EXPECT_TRUE(menu->toolTipsVisible());
    menu->actions()[0]->trigger();
    EXPECT_EQ(acted, 0);
}

// A row's actions button names its entries with the row's name so that
// the printed lines of several rows stay apart; the menu a person opens
// shows each entry without it, and the one taken acts.
TEST_F(QtViewTreeTest, AButtonsOwnMenuShowsItsEntriesWithoutTheRowsName)
{
    std::vector<std::string> chosen;
    auto actions = std::make_shared<ImageButtonView>(
        "", PictureStates{"widget_session_list_actions", "", "", ""}, "Bob: Actions");
    actions->SetFrame({10, 150, 16, 16});
    std::vector<WindowMenuEntry> entries;
    for (const char* title : {"Chat", "Connection info"})
    {
        // The titles become "Bob: Chat" and "Bob: Connection info". The action notes the short
        // title; the captured pointer leads to a string literal, so it stays valid after the loop.
        WindowMenuEntry entry = Entry(std::string("Bob: ") + title);
        entry.action = [&chosen, title] { chosen.push_back(title); };
        entries.push_back(std::move(entry));
    }
    actions->SetMenu(std::move(entries));
    // The part to leave out on the screen, including the space, so that "Bob: Chat" is shown as
    // "Chat".
    actions->SetMenuPrefix("Bob: ");
    window->GetContentView()->AddSubview(actions);
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    auto* button = qobject_cast<QToolButton*>(WidgetOf(actions));
    ASSERT_NE(button, nullptr);
    // The click opens the menu and returns, so the test can read the entries while it is open.
    QTest::mouseClick(button, Qt::LeftButton);
    auto* menu = button->findChild<QMenu*>(QStringLiteral("OwnMenuPopup"));
    ASSERT_NE(menu, nullptr);
    QStringList shown;
    for (QAction* action : menu->actions())
    {
        shown.push_back(action->text());
    }
    EXPECT_EQ(shown, (QStringList{"Chat", "Connection info"}));
    // The second entry is taken, so a mix-up in the order would show as "Chat".
    menu->actions()[1]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"Connection info"}));
    // Closed here, so that no open menu is left when the fixture takes the window away.
    menu->close();
}

// A toolbar sits at the top of the window: a group's segments are its tool
// buttons with labels under their pictures, a container a space.
TEST_F(QtViewTreeTest, TheToolbarIsARealToolbarAtTheTop)
{
    const auto toolbar = Add(Shape(ViewKind::Toolbar));
    const auto group = Add(Shape(ViewKind::Segments,
                                 [](ViewDescription& d) {
                                     // Both segments have a label and a picture, which is what the
                                     // check for the text under the icon needs.
                                     d.items = {Item("Files", "", "picture_folder"),
                                                Item("Chat", "", "picture_connect")};
                                 }),
                           toolbar);
    Add(Shape(ViewKind::Container, [](ViewDescription& d) { d.flexible = true; }), toolbar);
    Add(Shape(ViewKind::Text, [](ViewDescription& d) { d.text = "Session 1"; }), toolbar);
    const auto below = Add(Shape(ViewKind::Text, [](ViewDescription& d) { d.text = "Body"; }));
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    auto* bar = widget->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    // Both heights are taken from the window's top, so the smaller one is higher up. The toolbar
    // was added as an ordinary view and still has to lie above the body.
    EXPECT_LT(bar->mapTo(widget, QPoint()).y(), WidgetOf(below)->mapTo(widget, QPoint()).y());
    const auto buttons = bar->findChildren<QToolButton*>();
    std::vector<QToolButton*> segments;
    for (QToolButton* button : buttons)
    {
        // A toolbar has tool buttons of its own, such as the one for entries that do not fit, so
        // the segments are picked out by their labels.
        if (button->text() == "Files" || button->text() == "Chat")
        {
            segments.push_back(button);
        }
    }
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0]->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QTest::mouseClick(segments[1], Qt::LeftButton);
    // The click on Chat arrives at the group and not at the toolbar, with the segment's place in
    // the group as its index.
    EXPECT_EQ(Acts(group->acts), Acts({Action(ViewAction::Kind::Press, 1)}));
    ExpectNoLookupNameShown(widget);
}

// A split's panes keep their least extents along its axis, and a divider
// never drags a pane away.
TEST_F(QtViewTreeTest, ASplitsPanesKeepTheirMinimums)
{
    for (const StackAxis axis : {StackAxis::Horizontal, StackAxis::Vertical})
    {
        SCOPED_TRACE(axis == StackAxis::Horizontal ? "side by side" : "above each other");
        const auto split = Add(Shape(ViewKind::Split,
                                     [axis](ViewDescription& d)
                                     {
                                         d.axis = axis;
                                         // Two different values, so that minimums given to the
                                         // wrong panes would be noticed.
                                         d.minimumLeading = 120;
                                         d.minimumTrailing = 90;
                                     }));
        Add(Shape(ViewKind::Text, [](ViewDescription& d) { d.text = "First"; }), split);
        Add(Shape(ViewKind::Text, [](ViewDescription& d) { d.text = "Second"; }), split);
        QtWindowWidget* widget = Shown();
        ASSERT_NE(widget, nullptr);
        auto* splitter = qobject_cast<QSplitter*>(WidgetOf(split));
        ASSERT_NE(splitter, nullptr);
        ASSERT_EQ(splitter->count(), 2);
        EXPECT_FALSE(splitter->childrenCollapsible());
        // The extent that matters follows the axis: widths for panes side by side, heights for
        // panes above each other.
        const auto extent = [axis](QWidget* pane)
        { return axis == StackAxis::Horizontal ? pane->minimumWidth() : pane->minimumHeight(); };
        EXPECT_EQ(extent(splitter->widget(0)), 120);
        EXPECT_EQ(extent(splitter->widget(1)), 90);
        window->Hide();
        view->Flush();
        // Removed so that the split for the second axis has the window to itself.
        split->RemoveFromSuperview();
    }
}

// A window takes its frame's size up to 1024 x 768 and scrolls beyond.
TEST_F(QtViewTreeTest, ALargeWindowScrollsInsideTheLargestDefaultSize)
{
    struct Case
    {
        WindowFrame frame;
        QSize expected;
    };
    const std::vector<Case> cases = {
        {{0, 0, 500, 400}, QSize(500, 400)},
        {{0, 0, 2000, 1500}, QSize(QtWindowWidget::kMaximumWidth, QtWindowWidget::kMaximumHeight)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame.width);
        // A window of its own for each case, because a size that a window once had could influence
        // the next. The fixture cleans up just its own window, so this one is hidden at the end of
        // the loop.
        const auto large = HeadlessWindow::Create("Large");
        large->SetFrame(c.frame);
        const auto box = std::make_shared<ShapedView>(Shape(ViewKind::ColourBox), "nodeKey");
        large->GetContentView()->AddSubview(box);
        // The box covers the whole frame, so its widget shows how large the content really is
        // behind the scroll bars.
        box->SetFrame({0, 0, c.frame.width, c.frame.height});
        large->Show();
        view->Flush();
        QWidget* widget = view->WidgetOf(large->GetNumber());
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
        EXPECT_EQ(widget->size(), c.expected);
        QWidget* shown = static_cast<QtWindowWidget*>(widget)->WidgetOfView(box->GetID());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->size(),
                  QSize(static_cast<int>(c.frame.width), static_cast<int>(c.frame.height)))
            << "the content keeps its size and scrolls";
        large->Hide();
        view->Flush();
    }
}

}  // namespace
}  // namespace klplatform

namespace klplatform
{
namespace
{

// A tile that shows its controls while the pointer is over it, as the video
// tiles do: entering adds a view, which makes the window's widgets anew.
class HoverTile final : public HeadlessView
{
public:
    HoverTile() : HeadlessView("HoverTile", "tile") {}

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override
    {
        // Both counters are in the line, which reads "1/0" after the pointer came and "1/1" after
        // it left. The line changes with each crossing, so the window passes the change on to the
        // view.
        return std::make_pair("Tile", std::to_string(entered) + "/" + std::to_string(exited));
    }
    // Does what makes the case difficult: while the pointer is over the tile, a view is added, and
    // at the next flush the widget under the pointer is replaced by a new one.
    void MouseEntered() override
    {
        ++entered;
        auto controls = std::make_shared<ShapedView>(
            Shape(ViewKind::Text, [](ViewDescription& d) { d.text = "Controls"; }), "controls");
        controls->SetFrame({0, 0, 100, 20});
        AddSubview(controls);
        StateChanged();
    }
    void MouseExited() override
    {
        ++exited;
        // Takes the controls away again, which is one more change of structure and so another
        // rebuild of the widgets.
        for (const auto& subview : GetSubviews())
        {
            subview->RemoveFromSuperview();
        }
        StateChanged();
    }

    // The counters just grow, so a crossing reported twice stays visible at the end of the test.
    int entered = 0;
    int exited = 0;
};

// The pointer of the desktop view reaches the model's views: a view hears
// it entered once, is not told it was left when its own widgets are made
// anew under the pointer, and hears it left when the pointer goes elsewhere.
TEST_F(QtViewTreeTest, ThePointerCrossingAViewReachesItOnceEachWay)
{
    const auto tile = std::make_shared<HoverTile>();
    tile->SetFrame({20, 100, 200, 150});
    window->GetContentView()->AddSubview(tile);
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    QWidget* tileWidget = WidgetOf(tile);
    ASSERT_NE(tileWidget, nullptr);

    // The centre of the tile, far from its edges, so the later move of three pixels stays inside.
    QTest::mouseMove(tileWidget, tileWidget->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->entered == 1; }, 5000));
    // The controls came in: the widgets are made anew under the pointer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]
        {
            view->Flush();
            // Texts are collected from the whole window: exactly one "Controls" shows that the new
            // view has its widget and that the pointer was not taken as entering twice.
            const std::vector<std::string> texts = VisibleTexts(widget);
            return std::count(texts.begin(), texts.end(), "Controls") == 1;
        },
        5000));
    // A false leaving or entering caused by the rebuild would come through the event loop a little
    // later, so the test gives it a tenth of a second before it counts.
    QTest::qWait(100);
    view->Flush();
    EXPECT_EQ(tile->entered, 1);
    EXPECT_EQ(tile->exited, 0);

    // Wiggling inside changes nothing; leaving tells the tile once.
    QWidget* again = WidgetOf(tile);
    // The widget has to be looked up again: `tileWidget` belongs to the time before the controls
    // came in and must not be used any more.
    ASSERT_NE(again, nullptr);
    QTest::mouseMove(again, again->rect().center() + QPoint(3, 3));
    // The lower right corner of the window, outside the tile, which ends at 20 + 200 = 220 of the
    // window's 400 points.
    QTest::mouseMove(widget, QPoint(widget->width() - 5, widget->height() - 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->exited == 1; }, 5000));
    // Waits once more, so that a second leaving or a new entering after the controls went away
    // would still be counted.
    QTest::qWait(100);
    EXPECT_EQ(tile->entered, 1);
    EXPECT_EQ(tile->exited, 1);
}

}  // namespace
}  // namespace klplatform
