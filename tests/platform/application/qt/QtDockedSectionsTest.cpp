#include "platform/application/qt/QtDockedSections.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/window/QtWindowWidget.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowPicture.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/MenuButtonView.h"
#include "platform/application/windows/views/SectionHeaderView.h"
#include "tests/platform/application/qt/QtViewFixture.h"

namespace klplatform
{
namespace
{

// A panel window with three plain windows docked in it, each a header and
// one line of text; the panel's order names B, then A, then C.
class QtDockedSectionsTest : public QtViewFixture
{
protected:
    struct Docked
    {
        std::shared_ptr<HeadlessWindow> window;
        std::shared_ptr<SectionHeaderView> header;
    };

    QtDockedSectionsTest()
    {
        panel->SetLabel("Mode", "meeting");
        for (const char* title : {"Sections A", "Sections B", "Sections C"})
        {
            Docked added{HeadlessWindow::Create(title), std::make_shared<SectionHeaderView>(title)};
            auto content = added.window->GetContentView();
            content->AddSubview(added.header);
            content->AddSubview(std::make_shared<TextView>("Line", std::string("in ") + title));
            added.header->SetCloseHandler([this, title] { closed.push_back(title); });
            added.window->SetDockPanel(panel->GetNumber());
            added.window->Show();
            docked.push_back(added);
        }
        panel->SetDockedWindows({Number(1), Number(0), Number(2)});
        panel->SetDropHandler(
            [this](std::int64_t dragged, double y)
            {
                drops.emplace_back(dragged, y);
                return true;
            });
        panel->Show();
    }
    ~QtDockedSectionsTest() override
    {
        panel->Hide();
        view->Flush();
    }

    std::int64_t Number(std::size_t index) const { return docked[index].window->GetNumber(); }
    QtDockedSections* Sections()
    {
        auto* shown = static_cast<QtWindowWidget*>(Shown(panel));
        return shown ? shown->GetDockedSections() : nullptr;
    }
    template <typename Widget>
    Widget* InSection(std::size_t index, const char* name)
    {
        QWidget* section = Sections()->SectionOf(Number(index));
        return section ? section->findChild<Widget*>(QString::fromUtf8(name)) : nullptr;
    }

    std::shared_ptr<HeadlessWindow> panel = HeadlessWindow::Create("Sections Panel");
    std::vector<Docked> docked;
    std::vector<std::string> closed;
    std::vector<std::pair<std::int64_t, double>> drops;
};

// The docked windows are sections of the panel's window in the panel's
// order, each with its header's title and its own line, and none is a
// window of its own; a new order or a window that leaves moves the
// sections.
TEST_F(QtDockedSectionsTest, SectionsFollowThePanelsOrder)
{
    QtDockedSections* sections = Sections();
    ASSERT_NE(sections, nullptr);
    EXPECT_EQ(sections->Order(), (std::vector<std::int64_t>{Number(1), Number(0), Number(2)}));
    for (std::size_t index = 0; index < docked.size(); ++index)
    {
        EXPECT_EQ(view->WidgetOf(Number(index)), nullptr);
        const auto* title = InSection<QLabel>(index, "SectionTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text().toStdString(), docked[index].window->GetTitle());
        const auto* line = InSection<QWidget>(index, "Line");
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isVisible());
    }
    // The sections lie top to bottom in that order, below the panel's own
    // lines.
    const QWidget* body = sections->parentWidget();
    EXPECT_LT(sections->SectionOf(Number(1))->mapTo(body, QPoint()).y(),
              sections->SectionOf(Number(0))->mapTo(body, QPoint()).y());
    EXPECT_GT(sections->mapTo(body, QPoint()).y(), 0);

    panel->SetDockedWindows({Number(2), Number(1), Number(0)});
    EXPECT_EQ(Sections()->Order(), (std::vector<std::int64_t>{Number(2), Number(1), Number(0)}));
    docked[1].window->Hide();
    EXPECT_EQ(Sections()->Order(), (std::vector<std::int64_t>{Number(2), Number(0)}));
    docked[0].window->SetDockPanel(0);
    EXPECT_EQ(Sections()->Order(), (std::vector<std::int64_t>{Number(2)}));
    // Undocked, it is a top-level window again.
    EXPECT_NE(Shown(docked[0].window), nullptr);
}

// A click on a header's toggle collapses the section in the model, and the
// section then shows its header alone; Close reaches the model's handler;
// a flashing header draws its title in the flash colour; a hidden one
// leaves its section out.
TEST_F(QtDockedSectionsTest, HeaderButtonsReachTheModel)
{
    auto* toggle = InSection<QToolButton>(0, "SectionToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->toolTip().toStdString(), "Collapse");
    toggle->click();
    EXPECT_FALSE(docked[0].header->IsExpanded());
    EXPECT_FALSE(InSection<QWidget>(0, "SectionBody")->isVisible());
    EXPECT_TRUE(InSection<QLabel>(0, "SectionTitle")->isVisible());
    EXPECT_EQ(InSection<QToolButton>(0, "SectionToggle")->toolTip().toStdString(), "Expand");
    EXPECT_TRUE(InSection<QWidget>(1, "SectionBody")->isVisible());

    InSection<QToolButton>(2, "SectionClose")->click();
    EXPECT_EQ(closed, std::vector<std::string>{"Sections C"});

    docked[1].header->SetFlashing(true);
    Sections();
    EXPECT_EQ(InSection<QLabel>(1, "SectionTitle")->palette().color(QPalette::WindowText),
              CatalogueColour(SectionHeaderView::kFlashColour));
    docked[1].header->SetSectionHidden(true);
    EXPECT_FALSE(Sections()->SectionOf(Number(1))->isVisible());
}

// Dragging a header and letting it go drops its window in the panel at the
// y of the release, measured from the top of the panel's content; a press
// that does not move far enough is no drag.
TEST_F(QtDockedSectionsTest, AHeaderDraggedDropsItsWindowInThePanel)
{
    QtDockedSections* sections = Sections();
    QWidget* header =
        sections->SectionOf(Number(2))->findChild<QLabel*>("SectionTitle")->parentWidget();
    ASSERT_NE(header, nullptr);
    const QWidget* body = sections->parentWidget();
    auto send = [header](QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                         Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), QPointF(header->mapToGlobal(at)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(header, &event);
    };
    const QPoint start(20, 10);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(drops.empty());

    const QPoint end = start - QPoint(0, 40);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start - QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].first, Number(2));
    EXPECT_DOUBLE_EQ(drops[0].second, header->mapTo(body, end).y());
    EXPECT_GT(drops[0].second, 0);
}

// In a panel laid out by frames, each section lies at its docked window's
// frame (its place in the panel's content, origin bottom left), and a drop's
// y is measured in the same content.
TEST_F(QtDockedSectionsTest, InAPanelLaidOutByFramesSectionsLieAtTheirFrames)
{
    WindowFrame frame = panel->GetFrame();
    frame.width = 280;
    frame.height = 400;
    panel->SetFrame(frame);
    const auto headline = std::make_shared<TextView>("Session", "Remote control");
    headline->SetFrame({12, 360, 256, 28});
    panel->GetContentView()->AddSubview(headline);
    const std::vector<WindowFrame> frames = {
        {0, 0, 280, 90}, {0, 190, 280, 120}, {0, 90, 280, 100}};
    for (std::size_t index = 0; index < docked.size(); ++index)
    {
        docked[index].window->SetFrame(frames[index]);
    }
    QtDockedSections* sections = Sections();
    ASSERT_NE(sections, nullptr);
    const QWidget* body = sections->parentWidget();
    for (std::size_t index = 0; index < docked.size(); ++index)
    {
        const QWidget* section = sections->SectionOf(Number(index));
        ASSERT_NE(section, nullptr);
        const WindowFrame& expected = frames[index];
        EXPECT_EQ(QRect(section->mapTo(body, QPoint()), section->size()),
                  QRect(0, static_cast<int>(400 - expected.y - expected.height),
                        static_cast<int>(expected.width), static_cast<int>(expected.height)))
            << docked[index].window->GetTitle();
    }
    // The panel's own headline stays clear of the sections.
    const QWidget* shownHeadline =
        static_cast<QtWindowWidget*>(Shown(panel))->WidgetOfView(headline->GetID());
    ASSERT_NE(shownHeadline, nullptr);
    EXPECT_LT(shownHeadline->mapTo(body, QPoint(0, shownHeadline->height())).y(), 90);
}

// A window docked and shown since the panel's last arrangement still has
// the frame of its own, at the content's bottom left: it is drawn once the
// panel lists it at its place, never over the panel's headline before.
TEST_F(QtDockedSectionsTest, AWindowDockedSinceThePanelsArrangementWaitsForItsPlace)
{
    WindowFrame frame = panel->GetFrame();
    frame.width = 280;
    frame.height = 400;
    panel->SetFrame(frame);
    const auto headline = std::make_shared<TextView>("Session", "Remote control");
    headline->SetFrame({12, 360, 256, 28});
    panel->GetContentView()->AddSubview(headline);
    docked[0].window->SetFrame({0, 0, 280, 90});
    docked[1].window->SetFrame({0, 190, 280, 120});
    panel->SetDockedWindows({Number(0), Number(1)});
    const auto late = HeadlessWindow::Create("Sections Late");
    late->GetContentView()->AddSubview(std::make_shared<SectionHeaderView>("Late"));
    // Its own frame: it would cover the headline at the content's top.
    late->SetFrame({0, 0, 240, 400});
    late->SetDockPanel(panel->GetNumber());
    late->Show();
    QtDockedSections* sections = Sections();
    ASSERT_NE(sections, nullptr);
    EXPECT_EQ(sections->SectionOf(late->GetNumber()), nullptr);
    EXPECT_NE(sections->SectionOf(Number(0)), nullptr);
    EXPECT_NE(sections->SectionOf(Number(1)), nullptr);

    late->SetFrame({0, 90, 280, 100});
    panel->SetDockedWindows({Number(0), late->GetNumber(), Number(1)});
    sections = Sections();
    const QWidget* placed = sections->SectionOf(late->GetNumber());
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(QRect(placed->mapTo(sections->parentWidget(), QPoint()), placed->size()),
              QRect(0, 400 - 90 - 100, 280, 100));
    late->Hide();
}

// Counts the layout requests of the widgets inside the docked sections and
// of the panel's own views while it lives (not those of the window's body
// around them).
class SectionLayoutRequests final : public QObject
{
public:
    SectionLayoutRequests() { QApplication::instance()->installEventFilter(this); }
    ~SectionLayoutRequests() override { QApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QString name = watched->objectName();
        if (event->type() == QEvent::LayoutRequest && name != "klPanelBody" &&
            name != "DockedSections" && name != "qt_scrollarea_viewport")
        {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A meter that moves in a docked window changes its bar alone: the
// sections' lines and stacks are not laid out again for it.
TEST_F(QtDockedSectionsTest, AMeterThatMovesInASectionLaysTheSectionsOutNoMore)
{
    const auto meter = std::make_shared<ProgressView>("Level");
    docked[0].window->GetContentView()->AddSubview(meter);
    meter->SetProgress(0);
    ASSERT_NE(Sections(), nullptr);
    QApplication::processEvents();
    SectionLayoutRequests requests;
    for (const double share : {0.1, 0.5, 0.9, 0.2})
    {
        meter->SetProgress(share);
        view->Flush();
        QApplication::processEvents();
    }
    EXPECT_EQ(0, requests.count);
}

// A plain grey picture of its own size.
class GreyPicture final : public WindowPicture
{
public:
    GreyPicture(int width, int height)
        : m_width(width),
          m_height(height),
          m_bytes(static_cast<std::size_t>(width) * height * 4, 0x80)
    {
    }
    bool ReadPixels(const Reader& reader) const override
    {
        reader({m_bytes.data(), m_width, m_height, m_width * 4});
        return true;
    }

private:
    const int m_width;
    const int m_height;
    const std::vector<std::uint8_t> m_bytes;
};

// A docked window's live picture (a back monitor) is drawn in its section
// at the size its window shows it at; the panel keeps its own width instead
// of taking the picture's.
TEST_F(QtDockedSectionsTest, ADockedWindowsPictureTakesItsViewSizeNotThePanels)
{
    const auto& window = docked[0].window;
    window->SetPicture(std::make_shared<GreyPicture>(1280, 800));
    window->SetPictureViewSize(240, 150);
    window->GetContentView()->AddSubview(std::make_shared<PictureSlotView>());
    view->Flush();
    const auto* picture = InSection<QWidget>(0, "Picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), QSize(240, 150));
    EXPECT_LT(Shown(panel)->width(), 1280);
}

// The panel's menu button runs its action and then opens the functions
// menu of the panel's menu bar below it; an entry chosen there, also in a
// submenu, reaches the model's action.
TEST_F(QtDockedSectionsTest, ThePanelsMenuButtonOpensTheFunctionsMenu)
{
    std::vector<std::string> chosen;
    auto entry = [&chosen](const std::string& title)
    {
        WindowMenuEntry made;
        made.title = title;
        made.action = [&chosen, title] { chosen.push_back(title); };
        return made;
    };
    WindowMenuEntry more;
    more.title = "More";
    more.hasSubmenu = true;
    more.submenu = {entry("Record")};
    panel->SetMenus({WindowMenu{"Functions", {entry("Invite"), more}}});
    const auto button = std::make_shared<ImageButtonView>(
        "Image button Menu", PictureStates{"control_menu_icon", "", "", ""}, "Menu");
    int pressed = 0;
    button->SetAction([&pressed] { ++pressed; });
    button->SetWindowMenu("Functions");
    panel->GetContentView()->AddSubview(button);
    QWidget* shown = Shown(panel);
    auto* widget = qobject_cast<QToolButton*>(
        static_cast<QtWindowWidget*>(shown)->WidgetOfView(button->GetID()));
    ASSERT_NE(widget, nullptr);
    widget->click();
    EXPECT_EQ(pressed, 1);
    auto* menu = widget->findChild<QMenu*>(QStringLiteral("WindowMenuPopup"));
    ASSERT_NE(menu, nullptr);
    const auto entries = menu->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text().toStdString(), "Invite");
    ASSERT_NE(entries[1]->menu(), nullptr);
    entries[1]->menu()->actions().at(0)->trigger();
    entries[0]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"Record", "Invite"}));
    menu->close();
}

// A header's menu button sits in the header's row between the title and
// the toggle with its picture; as its menu is about to show, the model
// builds the entries anew, and the menu shows them as built then: the
// separator, a disabled entry with its reason, a submenu. An entry chosen
// there runs in the model and the model's menu closes.
TEST_F(QtDockedSectionsTest, AHeadersMenuButtonShowsTheMenuTheModelBuildsAsItOpens)
{
    std::vector<std::string> chosen;
    bool allowed = false;
    auto entry = [&chosen](const std::string& title)
    {
        WindowMenuEntry made;
        made.title = title;
        made.action = [&chosen, title] { chosen.push_back(title); };
        return made;
    };
    const auto button = std::make_shared<MenuButtonView>("Functions", "widget_menu", "Functions");
    int opened = 0;
    button->SetOpener(
        [&]
        {
            ++opened;
            WindowMenuEntry add = entry("Add");
            add.enabled = allowed;
            add.disabledReason = allowed ? "" : "not now";
            WindowMenuEntry more;
            more.title = "More";
            more.hasSubmenu = true;
            more.submenu = {entry("Deeper")};
            return std::vector<WindowMenuEntry>{add, more, WindowMenuEntry::Separator(),
                                                entry("Close A")};
        });
    docked[0].header->AddSubview(button);
    Shown(panel);
    auto* face = InSection<QToolButton>(0, "Functions");
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->isVisible());
    EXPECT_EQ(face->toolTip().toStdString(), "Functions");
    EXPECT_FALSE(face->icon().isNull());
    EXPECT_EQ(face->iconSize(), QSize(16, 16));
    const auto* toggle = InSection<QToolButton>(0, "SectionToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(face->parentWidget(), toggle->parentWidget()) << "in the header's row";
    EXPECT_LT(face->x(), toggle->x());
    EXPECT_GT(face->x(), InSection<QLabel>(0, "SectionTitle")->x());

    QMenu* menu = face->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(opened, 0) << "nothing is built before the menu opens";
    for (const bool allowedNow : {false, true})
    {
        SCOPED_TRACE(allowedNow ? "allowed" : "not allowed");
        allowed = allowedNow;
        QMetaObject::invokeMethod(menu, "aboutToShow");
        const auto actions = menu->actions();
        ASSERT_EQ(actions.size(), 4);
        EXPECT_EQ(actions[0]->text().toStdString(), "Add");
        EXPECT_EQ(actions[0]->isEnabled(), allowedNow);
        EXPECT_EQ(actions[0]->toolTip().toStdString(), allowedNow ? "Add" : "not now");
        ASSERT_NE(actions[1]->menu(), nullptr);
        EXPECT_TRUE(actions[2]->isSeparator());
        EXPECT_TRUE(button->IsOpen());
    }
    EXPECT_EQ(opened, 2);
    menu->actions()[1]->menu()->actions().at(0)->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"Deeper"}));
    QMetaObject::invokeMethod(menu, "aboutToHide");
    QApplication::processEvents();
    EXPECT_FALSE(button->IsOpen());
}

}  // namespace
}  // namespace klplatform
