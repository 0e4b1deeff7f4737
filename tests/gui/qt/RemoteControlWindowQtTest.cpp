// The remote-control window of an outgoing session as the desktop view
// draws it, offscreen: what a person chooses in the Qt widgets reaches the
// window's model, and the picture fits the screen.

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/window/ClientWindowBase.h"
#include "gui/client/window/controllers/ClientWindowController.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/client/window/tabs/ClientTab.h"
#include "gui/mainwindow/session/CFileTransferWindowClient.h"
#include "ipc/desktop/input/InputRecorder.h"
#include "platform/application/qt/QtConversions.h"
#include "platform/application/qt/QtPictureWidget.h"
#include "platform/application/qt/desktop/QtHelperThreadsEnd.h"
#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "settings/classes/UserSettingsGUI.h"
#include "tests/gui/client/ClientTestSupport.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kQtWindowSession = 7561;
const klhelper::ParticipantIdentifier kQtWindowPartner(561, kQtWindowSession);

// The Qt application of the binary, drawn offscreen on a screen of 800 x
// 600 (KL_TEST_SCREEN "<width>x<height>" another) unless the environment
// names another platform than the offscreen one.
class QtApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        const std::string home = std::getenv("KL_HOME");
        if (!platform || std::string(platform) == "offscreen")
        {
            int width = 800;
            int height = 600;
            if (const char* size = std::getenv("KL_TEST_SCREEN"))
            {
                std::sscanf(size, "%dx%d", &width, &height);
            }
            const std::string config = home + "/offscreen-screen.json";
            std::ofstream(config) << "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, "
                                  << "\"width\": " << width << ", \"height\": " << height
                                  << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, "
                                  << "\"dpr\": 1}]}";
            setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
        }
        // Qt's runtime folder inside the home, not one of its own in /tmp.
        const std::string runtime = home + "/runtime";
        if (std::getenv("XDG_RUNTIME_DIR") == nullptr && mkdir(runtime.c_str(), 0700) == 0)
        {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
        // As the desktop view: Qt's helper threads are gone before the
        // leak check looks at the exit.
        klplatform::WaitAtExitForQtBusThread();
        m_application = std::make_unique<QApplication>(m_argc, m_argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        klplatform::EndQtPoolThreads();
        m_application.reset();
    }

private:
    int m_argc = 1;
    char m_name[16] = "kl_gui_qt_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_application;
};

[[maybe_unused]] ::testing::Environment* const g_qtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// The real stack of one outgoing session's remote-control window over a
// scripted partner, drawn by the desktop view on the primary screen, whose
// size the window model lays out on (as the running program names it).
// The file-transfer window and the connection information only count that
// they were asked for. The test is the main thread.
class RemoteControlWindowQtTest : public kltest::ClientFixture
{
protected:
    RemoteControlWindowQtTest() : ClientFixture(kQtWindowSession)
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        klplatform::SetMainScreenSize(screen.width(), screen.height());
        klplatform::AddWindowView(view);
        klplatform::SetWindowPrinting(false);
        ClientWindowBase::SetFactory(nullptr);
        ClientWindowMediator::SetMainThreadPoster([](std::function<void()> work) { work(); });
        ClientWindowMediator::SetConnectionInfoHook(
            [this](const std::shared_ptr<ClientWindowMediator>&) { ++connectionInfos; });
        CFileTransferWindowClient::SetFactory(
            [this](const std::weak_ptr<CServerClientBaseGUI>&)
            {
                ++fileTransfers;
                return nullptr;
            });
        settings->SetProperty(L"MsgBoxDontShow\\MonitorSwitch", klhelper::PropertyValue(true), true,
                              klhelper::ChangedByLogic);
        param->accessControl =
            klclientbase::RCAccessControl(klclientbase::RCAccessControl::kFullAccessProfile);
        OpenSession();
    }
    ~RemoteControlWindowQtTest() override
    {
        CloseWindows();
        CFileTransferWindowClient::SetFactory(nullptr);
        ClientWindowMediator::SetConnectionInfoHook(nullptr);
        ClientWindowMediator::SetMainThreadPoster(nullptr);
        klplatform::RemoveWindowView(view);
        klplatform::SetWindowPrinting(true);
    }

    void OpenSession()
    {
        client = kltest::TestableClient::Make(param);
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kQtWindowPartner);
        client->EnsureRemoteDesktop(3, 1);
    }

    void CloseWindows()
    {
        for (const auto& window : ClientWindowBase::GetAllWindows())
        {
            for (const auto& tab : window->GetTabs())
            {
                tab->Close(0);
            }
        }
        view->Flush();
    }

    // The partner's screen: its bitmap at its real resolution, one monitor.
    void ShowPartnerScreen(std::uint32_t width, std::uint32_t height)
    {
        auto parameters = kltest::PartnerCommand(1);
        parameters->AddParamUInt(0, width);
        parameters->AddParamUInt(1, height);
        parameters->AddParamUInt(2, 32);
        parameters->AddParamUInt(3, 1);
        parameters->AddParamUInt(7, 0);
        parameters->AddParamUInt(25, width);
        parameters->AddParamUInt(26, height);
        parameters->AddParamUInt(246, 3);
        client->Received_KLCommand(parameters);
    }

    std::shared_ptr<ClientWindowController> Controller() const
    {
        const auto desktop = client->FindRemoteDesktop(3);
        const auto tab =
            std::dynamic_pointer_cast<ClientTab>(desktop ? desktop->GetClientTab() : nullptr);
        const auto mediator = tab ? tab->GetMediator() : nullptr;
        return mediator ? mediator->GetClientWindowController() : nullptr;
    }

    // The window's widget once the view drew what changed.
    QWidget* Shown()
    {
        view->Flush();
        QWidget* widget = view->WidgetOf(Controller()->GetWindow()->GetNumber());
        if (widget)
        {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
        }
        return widget;
    }

    // The toolbar's button that shows `shown` as its text or tool tip.
    static QToolButton* ToolbarButton(QWidget* widget, const QString& shown)
    {
        for (QToolButton* button : widget->findChildren<QToolButton*>())
        {
            if (button->isVisible() && button->menu() &&
                (button->text().startsWith(shown) || button->toolTip() == shown))
            {
                return button;
            }
        }
        return nullptr;
    }

    // A person opens the menu of the toolbar's button `shown` and takes the
    // entry `entry`: false when either is missing or the entry is disabled.
    bool ChooseFromToolbar(const QString& shown, const QString& entry)
    {
        QWidget* widget = Shown();
        QToolButton* button = widget ? ToolbarButton(widget, shown) : nullptr;
        if (!button)
        {
            return false;
        }
        QMenu* menu = button->menu();
        // What Qt does before the menu shows: its entries are filled then.
        Q_EMIT menu->aboutToShow();
        for (QAction* action : menu->actions())
        {
            if (action->text() == entry && action->isEnabled())
            {
                action->trigger();
                view->Flush();
                return true;
            }
        }
        return false;
    }

    static std::vector<std::string> MenuBarTitles(QWidget* widget)
    {
        std::vector<std::string> titles;
        const auto bars = widget->findChildren<QMenuBar*>();
        if (bars.size() != 1 || !bars.front()->isVisible())
        {
            return titles;
        }
        for (QAction* menu : bars.front()->actions())
        {
            titles.push_back(klplatform::FromQt(menu->text()));
        }
        return titles;
    }

    static int VisibleScrollBars(QWidget* widget)
    {
        int visible = 0;
        for (QScrollBar* bar : widget->findChildren<QScrollBar*>())
        {
            visible += bar->isVisible() ? 1 : 0;
        }
        return visible;
    }

    // The key commands sent to the partner since the last call, as the
    // partner's desktop process reads them.
    std::vector<std::string> TakeKeysSent()
    {
        std::vector<std::string> keys;
        for (const klhelper::BCommand& key : TakeSentOf(8, 4))
        {
            keys.push_back(klshared::InputRecorder::Describe(key).value_or("?"));
        }
        return keys;
    }

    std::shared_ptr<klplatform::QtWindowView> view = std::make_shared<klplatform::QtWindowView>();
    std::shared_ptr<kltest::TestableClient> client;
    int connectionInfos = 0;
    int fileTransfers = 0;
};

TEST_F(RemoteControlWindowQtTest, TheToolbarsMenusActAndTheScaledPictureFitsTheScreen)
{
    ShowPartnerScreen(1920, 1080);
    QWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    const auto window = Controller()->GetWindow();
    std::vector<std::string> modelTitles;
    for (const auto& menu : window->MenusAsOpened())
    {
        modelTitles.push_back(menu.title);
    }
    EXPECT_EQ(MenuBarTitles(widget), modelTitles);
    // The supporter's keys go to the partner from the start.
    EXPECT_TRUE(QTest::qWaitFor(
        [widget]
        {
            return widget->focusWidget() &&
                   dynamic_cast<klplatform::QtPictureWidget*>(widget->focusWidget()) != nullptr;
        },
        2000))
        << (widget->focusWidget() ? widget->focusWidget()->metaObject()->className() : "none");
    // Scaled, the default: the partner's larger screen fits the window,
    // which fits the screen, without scroll bars.
    const QRect available = widget->screen()->availableGeometry();
    EXPECT_LE(widget->frameGeometry().width(), available.width());
    EXPECT_LE(widget->frameGeometry().height(), available.height());
    EXPECT_EQ(VisibleScrollBars(widget), 0);
    // KL_KEEP_GRABS names a folder for the window's picture, to look at.
    if (const char* keep = std::getenv("KL_KEEP_GRABS"))
    {
        widget->grab().save(QString::fromUtf8(keep) + "/remote-control-scaled.png");
    }

    // The file-transfer button, a picture of arrows, says what it is below
    // it and under the pointer.
    QToolButton* files = ToolbarButton(widget, "File transfer");
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->text(), "File transfer");
    EXPECT_EQ(files->toolTip(), "File transfer");

    struct Choice
    {
        const char* button;
        const char* entry;
        std::function<bool()> done;
    };
    const Choice choices[] = {
        {"Extras", "Connection information", [this] { return connectionInfos == 1; }},
        {"File transfer", "File transfer", [this] { return fileTransfers == 1; }},
        {"View", "Full screen", [this] { return Controller()->IsFullScreen(); }},
    };
    for (const Choice& choice : choices)
    {
        SCOPED_TRACE(std::string(choice.button) + " > " + choice.entry);
        EXPECT_TRUE(ChooseFromToolbar(choice.button, choice.entry));
        EXPECT_TRUE(choice.done());
    }

    // Full screen covers the screen without the menu bar and without
    // scroll bars; the partner's screen is taller than the screen leaves
    // beside the toolbar, which hides until the pointer reaches the top
    // edge. Leaving full screen brings the bar back with the model's menus.
    ASSERT_TRUE(Controller()->IsFullScreen());
    widget = Shown();
    EXPECT_TRUE(widget->isFullScreen());
    EXPECT_TRUE(MenuBarTitles(widget).empty());
    EXPECT_EQ(VisibleScrollBars(widget), 0);
    EXPECT_EQ(ToolbarButton(widget, "View"), nullptr);
    // From below the edge first: a pointer Qt still has at the edge (an
    // earlier run in the same process) would not arrive there again.
    QTest::mouseMove(widget, QPoint(widget->width() / 2, widget->height() / 2));
    view->Flush();
    QTest::mouseMove(widget, QPoint(widget->width() / 2, 0));
    view->Flush();
    EXPECT_TRUE(ChooseFromToolbar("View", "Full screen"));
    EXPECT_FALSE(Controller()->IsFullScreen());
    widget = Shown();
    EXPECT_FALSE(widget->isFullScreen());
    EXPECT_EQ(MenuBarTitles(widget), modelTitles);
    EXPECT_EQ(VisibleScrollBars(widget), 0);
}

// While the picture has the keyboard every key goes to the partner, Tab
// and Escape too; Ctrl+Alt+Home alone stays here: it releases on the
// partner the modifiers it held and moves the keyboard to the window's own
// controls, so later keys no longer reach the partner.
TEST_F(RemoteControlWindowQtTest, OnlyTheLeaveKeyStaysOffThePartnersKeyboard)
{
    ShowPartnerScreen(1024, 768);
    QWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [widget] { return dynamic_cast<klplatform::QtPictureWidget*>(widget->focusWidget()); },
        2000));
    QWidget* picture = widget->focusWidget();
    TakeKeysSent();

    const std::pair<Qt::Key, const char*> forwarded[] = {
        {Qt::Key_A, "a"}, {Qt::Key_Tab, "Tab"}, {Qt::Key_Escape, "Escape"}, {Qt::Key_Home, "Home"}};
    for (const auto& [key, name] : forwarded)
    {
        SCOPED_TRACE(name);
        QTest::keyClick(picture, key);
        EXPECT_EQ(widget->focusWidget(), picture);
    }
    // Home alone types nothing the partner's keyboard knows.
    EXPECT_EQ(TakeKeysSent(), (std::vector<std::string>{"key unicode U+0061", "key unicode U+0009",
                                                        "key unicode U+001B"}));

    QTest::keyClick(picture, Qt::Key_Home, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_NE(widget->focusWidget(), picture);
    EXPECT_FALSE(picture->hasFocus());
    // Control (0x11) and Alt (0x12) went down and came up again; nothing
    // else did.
    std::set<std::string> downs;
    std::set<std::string> ups;
    for (const std::string& key : TakeKeysSent())
    {
        if (key.rfind("key down ", 0) == 0)
        {
            downs.insert(key.substr(9));
        }
        else
        {
            EXPECT_EQ(key.rfind("key up ", 0), 0U) << key;
            ups.insert(key.substr(7));
        }
    }
    EXPECT_EQ(downs, (std::set<std::string>{"0x11", "0x12"}));
    EXPECT_EQ(ups, downs);

    QTest::keyClick(widget, Qt::Key_A);
    EXPECT_TRUE(TakeKeysSent().empty());
}

// The status bar shows the monitor, the quality mode and the states that
// are on or off as pictures, their words under the pointer and to a screen
// reader; none of them as text.
TEST_F(RemoteControlWindowQtTest, TheStatusBarShowsItsStatesAsPicturesWithTheirWords)
{
    ShowPartnerScreen(1024, 768);
    QWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    const std::pair<const char*, std::set<QString>> states[] = {
        {"Monitor", {"Monitor 1 of 1"}},
        {"Quality", {"Quality automatic"}},
        {"Cursor", {"Cursor shown", "Cursor hidden"}},
        {"Input", {"Input allowed", "Input view only"}},
        {"Recording", {"Recording on", "Recording off"}},
        {"Lock at end", {"Lock at end on", "Lock at end off"}}};
    for (const auto& [state, words] : states)
    {
        SCOPED_TRACE(state);
        QLabel* shown = nullptr;
        for (QLabel* label : widget->findChildren<QLabel*>())
        {
            if (words.count(label->toolTip()) != 0)
            {
                shown = label;
            }
            EXPECT_FALSE(label->isVisible() && words.count(label->text()) != 0)
                << label->text().toStdString();
        }
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_TRUE(shown->text().isEmpty());
        EXPECT_FALSE(shown->pixmap().isNull());
        EXPECT_EQ(shown->accessibleName(), shown->toolTip());
        // Drawn: the picture has pixels other than the bar's background.
        const QImage painted = shown->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < painted.height(); ++y)
        {
            for (int x = 0; x < painted.width(); ++x)
            {
                colours.insert(painted.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 2U);
    }
}

// The quality picture follows the mode a person chooses: each mode has
// its own picture and says its words under the pointer.
TEST_F(RemoteControlWindowQtTest, TheQualityPictureFollowsTheChosenMode)
{
    ShowPartnerScreen(1024, 768);
    const auto qualityLabel = [this]() -> QLabel*
    {
        QWidget* widget = Shown();
        for (QLabel* label : widget ? widget->findChildren<QLabel*>() : QList<QLabel*>())
        {
            if (label->isVisible() && label->toolTip().startsWith("Quality "))
            {
                return label;
            }
        }
        return nullptr;
    };
    const std::pair<const char*, const char*> modes[] = {
        {"Optimise quality", "Quality optimise quality"},
        {"Optimise speed", "Quality optimise speed"},
        {"Custom settings", "Quality custom"},
        {"Automatic quality", "Quality automatic"}};
    std::vector<QImage> pictures;
    for (const auto& [entry, words] : modes)
    {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(ChooseFromToolbar("View", entry));
        QLabel* label = qualityLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->toolTip(), words);
        EXPECT_EQ(label->accessibleName(), words);
        EXPECT_TRUE(label->text().isEmpty());
        const QImage picture = label->pixmap().toImage();
        EXPECT_FALSE(picture.isNull());
        for (const QImage& other : pictures)
        {
            EXPECT_NE(picture, other) << "a picture of its own for each mode";
        }
        pictures.push_back(picture);
    }
}

// The window opens where a person last put it, as long as that lies on
// the screen's visible part; a place off the screen (a larger screen then)
// brings it back inside.
TEST_F(RemoteControlWindowQtTest, TheWindowOpensWhereThePersonLeftItInsideTheScreen)
{
    ShowPartnerScreen(400, 300);
    QWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    const QPoint put(30, 40);
    widget->move(put);
    QCoreApplication::processEvents();
    ASSERT_EQ(widget->frameGeometry().topLeft(), put);
    CloseWindows();

    OpenSession();
    ShowPartnerScreen(400, 300);
    widget = Shown();
    ASSERT_NE(widget, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(widget->frameGeometry().topLeft(), put);
    const QRect available = widget->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(widget->frameGeometry()));
    CloseWindows();

    // Left, bottom, width, height in screen points, far off the screen.
    settings->SetProperty(klgui::UserSettingsGUIKeys::ClientWindowRect,
                          klhelper::PropertyValue(std::vector<int>{5000, -3000, 600, 400}), false,
                          klhelper::ChangedByUser);
    OpenSession();
    ShowPartnerScreen(400, 300);
    widget = Shown();
    ASSERT_NE(widget, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(available.contains(widget->frameGeometry()))
        << widget->frameGeometry().x() << "," << widget->frameGeometry().y();
}

// The window keeps the place and size a person gives it, and none that the
// program gives it on its own (its fit to a new picture, full screen); it
// opens again at that place and size, inside the screen's visible part.
TEST_F(RemoteControlWindowQtTest, TheWindowRemembersThePlaceAndSizeAPersonGivesIt)
{
    const auto stored = [this]
    {
        const klhelper::PropertyValue value =
            settings->GetPropertyValue(klgui::UserSettingsGUIKeys::ClientWindowRect);
        const auto* rect = boost::get<std::vector<int>>(&value);
        return rect ? *rect : std::vector<int>{};
    };
    const std::vector<int> before = stored();
    ShowPartnerScreen(400, 300);
    QWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    QCoreApplication::processEvents();
    ShowPartnerScreen(640, 480);
    view->Flush();
    QCoreApplication::processEvents();
    Controller()->ToggleFullScreen();
    view->Flush();
    QCoreApplication::processEvents();
    Controller()->ToggleFullScreen();
    view->Flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(), before) << "the program's own moves and sizes are not the person's";

    const QSize size(520, 330);
    const QPoint put(30, 40);
    widget->resize(size);
    widget->move(put);
    QCoreApplication::processEvents();
    ASSERT_EQ(widget->frameGeometry().topLeft(), put);
    const std::vector<int> left = stored();
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(left[0], put.x());
    EXPECT_EQ(left[2], widget->frameGeometry().width());
    EXPECT_EQ(left[3], widget->frameGeometry().height());
    CloseWindows();

    OpenSession();
    ShowPartnerScreen(640, 480);
    widget = Shown();
    ASSERT_NE(widget, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(widget->frameGeometry().topLeft(), put);
    // The stored size is the frame's, title bar included.
    EXPECT_EQ(widget->frameGeometry().size(), QSize(left[2], left[3]));
    EXPECT_EQ(stored(), left) << "opening again at the stored place writes nothing new";
    CloseWindows();

    // Larger than the screen and far off it: inside the visible part.
    settings->SetProperty(klgui::UserSettingsGUIKeys::ClientWindowRect,
                          klhelper::PropertyValue(std::vector<int>{5000, -3000, 4000, 3000}), false,
                          klhelper::ChangedByUser);
    OpenSession();
    ShowPartnerScreen(400, 300);
    widget = Shown();
    ASSERT_NE(widget, nullptr);
    QCoreApplication::processEvents();
    const QRect available = widget->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(widget->frameGeometry()))
        << widget->frameGeometry().x() << "," << widget->frameGeometry().y() << " "
        << widget->frameGeometry().width() << "x" << widget->frameGeometry().height();
}

}  // namespace
}  // namespace klgui
