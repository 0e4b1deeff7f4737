#include "gui/widgets/base/WidgetBaseViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/base/WidgetCommonViewController.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/widgets/base/WidgetViewFixture.h"

namespace widget_box_test
{

using klgui::WidgetBaseViewController;
using klgui::WidgetCommonViewController;
using klgui::WidgetHeaderMenuItem;
using widget_view_fixture::WidgetViewFixture;
using namespace std::chrono_literals;

// The names of the notifications posted with one box as object.
class BoxNotes
{
public:
    explicit BoxNotes(const std::shared_ptr<WidgetBaseViewController>& box) : m_box(box)
    {
        for (const char* name : {WidgetBaseViewController::kCloseNotification,
                                 WidgetBaseViewController::kStandaloneCloseNotification,
                                 WidgetBaseViewController::kArrangeNotification})
        {
            m_ids.push_back(klgui::NotificationCenter::DefaultCenter().AddObserver(
                name,
                [this](const klgui::Notification& note)
                {
                    const auto object = std::any_cast<std::weak_ptr<WidgetBaseViewController>>(
                        note.userInfo.at(WidgetBaseViewController::kNotificationObject));
                    if (object.lock() == m_box.lock())
                    {
                        names.push_back(note.name);
                    }
                }));
        }
    }
    ~BoxNotes()
    {
        for (const auto id : m_ids)
        {
            klgui::NotificationCenter::DefaultCenter().RemoveObserver(id);
        }
    }

    std::vector<std::string> names;

private:
    std::weak_ptr<WidgetBaseViewController> m_box;
    std::vector<klgui::NotificationCenter::ObserverId> m_ids;
};

using WidgetBoxTest = WidgetViewFixture;

TEST_F(WidgetBoxTest, TheBoxPrintsItsHeaderStateAndItsButtonsAct)
{
    const auto widget = MakeWidget(false);
    const auto box = widget->GetViewController();
    const auto window = box->GetWidgetWindow();
    BoxNotes notes(box);

    EXPECT_EQ(window->GetTitle(), "Test widget");
    EXPECT_EQ(window->GetLabel("Header"), "Test widget (expanded)");
    EXPECT_EQ(window->GetContentView()->PressableTexts(),
              (std::vector<std::string>{"Collapse", "Close", "Functions"}));
    const auto content = window->GetContentView()->GetSubviews();
    ASSERT_EQ(content.size(), 2u);
    EXPECT_EQ(content[1]->GetName(), "Content");

    ASSERT_TRUE(window->GetContentView()->PressText("Collapse"));
    EXPECT_TRUE(widget->IsCollapsed());
    EXPECT_EQ(window->GetLabel("Header"), "Test widget (collapsed)");
    EXPECT_EQ(window->GetContentView()->PressableTexts(),
              (std::vector<std::string>{"Expand", "Close", "Functions"}));
    // A collapsed box prints its header alone.
    EXPECT_FALSE(content[1]->IsShownInTree());
    EXPECT_TRUE(content[0]->IsShownInTree());

    box->FlashTitle(5);
    EXPECT_EQ(window->GetLabel("Header"), "Test widget (collapsed, flashing)");
    ASSERT_TRUE(window->GetContentView()->PressText("Close"));
    EXPECT_EQ(window->GetLabel("Header"), "Test widget (collapsed, hidden, flashing)");
    EXPECT_EQ(notes.names, std::vector<std::string>{WidgetBaseViewController::kCloseNotification});

    ASSERT_TRUE(window->GetContentView()->PressText("Expand"));
    EXPECT_TRUE(content[1]->IsShownInTree());
    EXPECT_FALSE(widget->IsCollapsed());
}

TEST_F(WidgetBoxTest, TheHeaderFlashesTwentyTimesAndStopsAtTheTwentyFirstTick)
{
    const auto box = MakeWidget(false)->GetViewController();
    auto& header = box->GetCommonViewController();
    // Counts the colour changes tick by tick until the flashing ends.
    const auto changesUntilStop = [&]
    {
        int changes = 0;
        for (int tick = 1; tick <= 100 && box->IsFlashing(); ++tick)
        {
            const std::string before = header.GetHeaderColour();
            timers->Advance(500ms);
            changes += header.GetHeaderColour() != before ? 1 : 0;
            if (!box->IsFlashing())
            {
                EXPECT_EQ(tick, 21);
            }
        }
        return changes;
    };

    box->FlashTitle(5);
    EXPECT_EQ(changesUntilStop(), 20);
    EXPECT_EQ(header.GetHeaderColour(), WidgetCommonViewController::kDefaultHeaderColour);
    EXPECT_EQ(timers->Pending(), 0u);

    // A second flash restarts the count with one timer.
    box->FlashTitle(5);
    timers->Advance(2s);
    box->FlashTitle(5);
    EXPECT_EQ(timers->Pending(), 1u);
    EXPECT_EQ(changesUntilStop(), 20);

    // A click into the box stops it at once.
    const auto window = box->GetWidgetWindow();
    window->Show();
    box->FlashTitle(5);
    timers->Advance(500ms);
    EXPECT_EQ(header.GetHeaderColour(), WidgetCommonViewController::kFlashHeaderColour);
    ASSERT_TRUE(window->Click(5, 5));
    EXPECT_FALSE(box->IsFlashing());
    EXPECT_EQ(timers->Pending(), 0u);
    EXPECT_EQ(header.GetHeaderColour(), WidgetCommonViewController::kDefaultHeaderColour);
    EXPECT_EQ(window->GetLabel("Header"), "Test widget (expanded)");
    window->Hide();
}

// The menu as "face", "title#tag", "-", "title#-1 { … }", "(disabled)" and
// "(on)" marks, so that a case reads as the menu looks.
std::string Describe(const std::vector<WidgetHeaderMenuItem>& menu)
{
    std::string text;
    for (const auto& item : menu)
    {
        text += text.empty() ? "" : " ";
        if (item.kind == WidgetHeaderMenuItem::Kind::Separator)
        {
            text += "-";
            continue;
        }
        text += !item.picture.empty()
                    ? "[" + item.picture + "]"
                    : klhelper::WStringToUtf8(item.title) + "#" + std::to_string(item.tag);
        text += item.enabled ? "" : "(disabled)";
        text += item.selected ? "(on)" : "";
        if (!item.submenu.empty())
        {
            text += " { " + Describe(item.submenu) + " }";
        }
    }
    return text;
}

TEST_F(WidgetBoxTest, TheHeaderMenuFollowsTheSubmenuAndSeparatorEntries)
{
    const auto widget = MakeWidget(false);
    auto& header = widget->GetViewController()->GetCommonViewController();
    const std::string close = klhelper::WStringToUtf8(widget->GetCloseItemTitle()) + "#0";
    struct Case
    {
        const char* name;
        std::vector<klgui::WidgetMenuEntry> entries;
        std::string menu;
    };
    const Case cases[] = {
        {"no entries: the face and the close item", {}, "[widget_menu] " + close},
        {"entries, then a separator before the close item",
         {{5, L"A", true, false}, {6, L"B", false, true}},
         "[widget_menu] A#5 B#6(disabled)(on) - " + close},
        {"a submenu and a separator",
         {{5, L"A", true, false},
          {3000, L"", true, false},
          {1000, L"Sub", true, false},
          {7, L"C", true, false},
          {1000, L"Deeper", true, false},
          {8, L"D", true, false},
          {2000, L"", true, false},
          {2000, L"", true, false},
          {9, L"E", true, false}},
         "[widget_menu] A#5 - Sub#-1 { C#7 Deeper#-1 { D#8 } } E#9 - " + close},
        {"a close of no submenu is ignored",
         {{2000, L"", true, false}, {5, L"A", true, false}},
         "[widget_menu] A#5 - " + close},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        widget->menuItems = c.entries;
        EXPECT_EQ(Describe(header.UpdateContextMenu()), c.menu);
    }

    widget->menuItems = {
        {5, L"A", true, false}, {1000, L"Sub", true, false}, {7, L"C", true, false}};
    const auto menu = header.UpdateContextMenu();
    menu[1].action();
    menu[2].submenu[0].action();
    EXPECT_EQ(widget->chosen, (std::vector<std::uint32_t>{5, 7}));
    BoxNotes notes(widget->GetViewController());
    menu.back().action();
    EXPECT_TRUE(widget->IsHidden());
    EXPECT_EQ(notes.names, std::vector<std::string>{WidgetBaseViewController::kCloseNotification});
}

// The header's menu button opens the header menu as it is at that moment:
// the widget's entries with their enabled states and reasons, the
// submenus, the separator and the close item. The verb chooses from it as
// the pointer does: the widget hears its entry, the close item closes the
// box.
TEST_F(WidgetBoxTest, TheHeadersMenuButtonOpensTheMenuAsItIsNowAndChoosesFromIt)
{
    const auto widget = MakeWidget(false);
    const auto box = widget->GetViewController();
    const auto window = box->GetWidgetWindow();
    window->Show();
    const std::string boxName = window->GetTitle();
    const std::string close = klhelper::WStringToUtf8(widget->GetCloseItemTitle());
    EXPECT_EQ(window->GetLabel(WidgetBaseViewController::kMenuButton), "widget_menu \xe2\x96\xbe");
    EXPECT_FALSE(window->GetLabel("Menu Functions")) << "the menu prints once it opened";

    klgui::WidgetMenuEntry later{6, L"B", false, false, "not yet"};
    widget->menuItems = {{5, L"A", true, false},
                         later,
                         {1000, L"Sub", true, false},
                         {7, L"C", true, true},
                         {2000, L"", true, false}};
    ASSERT_TRUE(window->GetContentView()->PressText("Functions"));
    EXPECT_EQ(window->GetLabel("Menu Functions"),
              "[A] [B (disabled: not yet)] [Sub >] - [" + close + "]");
    EXPECT_EQ(window->GetLabel("Menu Functions > Sub"), "[C (on)]");

    // B may act since: the menu says so as it opens for the choice.
    widget->menuItems[1] = {6, L"B", true, false};
    const auto run = [&](const std::string& path)
    { return klplatform::HandleWindowCommandLine("choose " + boxName + " Functions > " + path); };
    EXPECT_TRUE(run("B"));
    EXPECT_TRUE(run("Sub > C"));
    EXPECT_FALSE(window->GetLabel("Menu Functions")) << "a choice closes the menu";
    EXPECT_FALSE(run("Sub"));
    EXPECT_TRUE(window->GetLabel("Menu Functions")) << "a refused choice leaves it open";
    EXPECT_EQ(widget->chosen, (std::vector<std::uint32_t>{6, 7}));

    BoxNotes notes(box);
    EXPECT_TRUE(run(close));
    EXPECT_TRUE(widget->IsHidden());
    EXPECT_EQ(notes.names, std::vector<std::string>{WidgetBaseViewController::kCloseNotification});
    window->Hide();
}

TEST_F(WidgetBoxTest, SizesFollowTheExpansionTheHeaderAndTheStandaloneRules)
{
    // The test box's content is 240 x 120; its header 27.
    const auto box = MakeWidget(false)->GetViewController();
    EXPECT_EQ(box->GetMinimumWidgetSize(), CSize(240, 147));

    struct Case
    {
        const char* name;
        bool expanded;
        double width;
        double height;
        // What the box keeps, and its size outside a panel.
        double keptWidth;
        double keptHeight;
        CSize size;
    };
    const Case cases[] = {
        {"below the content: the content's size", true, 100, 100, 240, 120, {240, 147}},
        {"above: the standalone size", true, 300, 227, 300, 200, {300, 227}},
        {"collapsed: any height above the header", false, 300, 50, 300, 23, {300, 27}},
        {"collapsed below the header: none", false, 200, 10, 240, 0, {240, 27}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        box->SetExpanded(c.expanded);
        box->SetStandaloneWidgetWidth(c.width);
        box->SetStandaloneWidgetHeight(c.height);
        EXPECT_DOUBLE_EQ(box->GetStandaloneWidgetWidth(), c.keptWidth);
        EXPECT_DOUBLE_EQ(box->GetStandaloneWidgetHeight(), c.keptHeight);
        EXPECT_EQ(box->GetWidgetSize(), c.size);
    }

    // A panel number no window of the process has: a number that happened
    // to be the box's own window's (the order of the tests decides it)
    // would be refused as a box docked in itself.
    const std::int64_t panelNumber = box->GetWidgetWindow()->GetNumber() + 1000000;
    // Collapsed, the minimum is the header; docked, the standalone size
    // does not count.
    EXPECT_EQ(box->GetMinimumWidgetSize(), CSize(240, 27));
    box->SetExpanded(true);
    box->SetStandaloneWidgetHeight(327);
    box->DockInPanel(panelNumber);
    EXPECT_TRUE(box->IsDocked());
    EXPECT_EQ(box->GetWidgetSize(), CSize(240, 147));
    box->SetHeaderHidden(true);
    EXPECT_EQ(box->GetWidgetSize(), CSize(240, 120));
    box->SetExpanded(false);
    EXPECT_EQ(box->GetMinimumWidgetSize(), CSize(240, 0));
    // Docking again shows the header.
    box->DockInPanel(0);
    box->DockInPanel(panelNumber);
    EXPECT_FALSE(box->IsHeaderHidden());
    EXPECT_DOUBLE_EQ(box->GetWidgetHeaderHeight(), WidgetBaseViewController::kHeaderHeight);
}

TEST_F(WidgetBoxTest, ACollapseKeepsTheBoxTopEdge)
{
    const auto box = MakeWidget(false)->GetViewController();
    // Not the box's own window's number, which would refuse the dock.
    box->DockInPanel(box->GetWidgetWindow()->GetNumber() + 1000000);
    box->SetWidgetFrame({0, 300, 240, 147});
    box->SetExpanded(false);
    EXPECT_EQ(box->GetWidgetFrame(), (klplatform::WindowFrame{0, 420, 240, 27}));
    EXPECT_EQ(box->GetWidgetWindow()->GetFrame(), box->GetWidgetFrame());
    box->SetExpanded(true);
    EXPECT_EQ(box->GetWidgetFrame(), (klplatform::WindowFrame{0, 300, 240, 147}));
    EXPECT_LE(box->GetLastExpansionDate(), std::chrono::system_clock::now());
}

TEST_F(WidgetBoxTest, ADragEndsByItsOperation)
{
    const auto box = MakeWidget(false)->GetViewController();
    std::vector<std::string> opened;
    WidgetBaseViewController::SetStandaloneWindowOpener(
        [&opened](const std::shared_ptr<WidgetBaseViewController>&, double x, double y)
        { opened.push_back(std::to_string(int(x)) + "," + std::to_string(int(y))); });
    struct Case
    {
        const char* name;
        int operation;
        std::vector<std::string> notes;
        std::vector<std::string> opened;
        bool hidden;
    };
    const Case cases[] = {
        {"onto a panel",
         WidgetBaseViewController::kDragOperationMove,
         {WidgetBaseViewController::kStandaloneCloseNotification},
         {},
         false},
        {"into empty space: a standalone window at the drop point less the grip",
         WidgetBaseViewController::kDragOperationNone,
         {WidgetBaseViewController::kStandaloneCloseNotification,
          WidgetBaseViewController::kArrangeNotification},
         {"390,590"},
         false},
        {"on the trash",
         WidgetBaseViewController::kDragOperationDelete,
         {WidgetBaseViewController::kCloseNotification},
         {},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        opened.clear();
        BoxNotes notes(box);
        box->DraggingBegan(10, 10);
        box->DraggingEnded(400, 600, c.operation);
        EXPECT_EQ(notes.names, c.notes);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(box->IsHidden(), c.hidden);
    }
    WidgetBaseViewController::SetStandaloneWindowOpener(nullptr);
}

}  // namespace widget_box_test
