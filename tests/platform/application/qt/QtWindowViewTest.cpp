#include "platform/application/qt/QtPictureWidget.h"
#include "platform/application/qt/window/QtWindowView.h"

#include <QApplication>
#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/application/qt/window/QtWindowWidget.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowPicture.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/input/ModifierKeys.h"
#include "platform/application/windows/input/WindowInput.h"
#include "platform/application/windows/menus/StatusItem.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "tests/platform/application/qt/QtViewFixture.h"

namespace klplatform
{
namespace
{

// The desktop view beside the model, drawn offscreen; the printer is off
// while a test runs.
class QtWindowViewTest : public QtViewFixture
{
protected:
    explicit QtWindowViewTest(bool printing = false) : QtViewFixture(printing) {}

    template <typename Widget>
    static Widget* Child(QWidget* parent, const char* name)
    {
        return parent ? parent->findChild<Widget*>(QString::fromUtf8(name)) : nullptr;
    }

    // Shows `window` alone or docked in `panel`; the bar of its microphone
    // meter, none when it is not shown.
    QProgressBar* ShowMicrophoneMeter(const std::shared_ptr<HeadlessWindow>& window,
                                      const std::shared_ptr<HeadlessWindow>& panel, bool docked)
    {
        if (docked)
        {
            window->SetDockPanel(panel->GetNumber());
            panel->SetDockedWindows({window->GetNumber()});
            panel->Show();
        }
        window->Show();
        return Child<QProgressBar>(Shown(docked ? panel : window), "Microphone level");
    }
};

TEST_F(QtWindowViewTest, TheMainWindowShowsItsValuesAndFollowsTheModel)
{
    const auto window = HeadlessWindow::Create("Kolmarinth");
    window->SetLabel("ID", "123 456 789");
    window->SetLabel("Password", "abcd12");
    window->SetLabel("Status", "Ready to connect");
    window->SetLabel("Indicator", "green");
    EXPECT_EQ(view->WidgetOf(window->GetNumber()), nullptr) << "a hidden window has no widget";
    window->Show();

    QWidget* widget = Shown(window);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->windowTitle(), "Kolmarinth");
    EXPECT_TRUE(widget->isWindow());
    EXPECT_EQ(Child<QLabel>(widget, "ID")->text(), "123 456 789");
    EXPECT_EQ(Child<QLabel>(widget, "Password")->text(), "abcd12");
    EXPECT_EQ(Child<QLabel>(widget, "Status")->text(), "Ready to connect");
    EXPECT_TRUE(Child<QLabel>(widget, "Indicator colour")->styleSheet().contains("#008000"));

    window->SetLabel("Password", "zz99yy");
    window->SetLabel("Status", "Not ready");
    window->SetLabel("Indicator", "red");
    window->SetTitle("Kolmarinth (offline)");
    EXPECT_EQ(Shown(window), widget) << "changed in place";
    EXPECT_EQ(Child<QLabel>(widget, "Password")->text(), "zz99yy");
    EXPECT_EQ(Child<QLabel>(widget, "Status")->text(), "Not ready");
    EXPECT_TRUE(Child<QLabel>(widget, "Indicator colour")->styleSheet().contains("#ff0000"));
    EXPECT_EQ(widget->windowTitle(), "Kolmarinth (offline)");

    window->Hide();
    view->Flush();
    EXPECT_EQ(view->WidgetOf(window->GetNumber()), nullptr);
    EXPECT_FALSE(widget->isVisible());
}

TEST_F(QtWindowViewTest, AnOverlaysAppearanceBecomesItsWindowFlags)
{
    const auto plain = HeadlessWindow::Create("Plain");
    plain->Show();
    QWidget* ordinary = Shown(plain);
    ASSERT_NE(ordinary, nullptr);
    EXPECT_FALSE(ordinary->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(ordinary->testAttribute(Qt::WA_TranslucentBackground));

    const auto overlay = HeadlessWindow::Create("Overlay");
    WindowAppearance appearance;
    appearance.borderless = true;
    appearance.opaque = false;
    appearance.hasShadow = false;
    appearance.onAllSpaces = true;
    appearance.backgroundAlpha = 0.1;
    overlay->SetAppearance(appearance);
    overlay->Show();
    QWidget* widget = Shown(overlay);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_TRUE(widget->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(widget->palette().color(QPalette::Window).alpha(), 26);
}

TEST_F(QtWindowViewTest, ButtonsRunTheModelsActionsByClickAndByTheirKeys)
{
    const auto window = HeadlessWindow::Create("Connect");
    std::vector<std::string> pressed;
    window->SetButtons({{"Connect", "\r", true, [&] { pressed.push_back("Connect"); }},
                        {"Cancel", "\x1b", true, [&] { pressed.push_back("Cancel"); }},
                        {"Later", "", true, [&] { pressed.push_back("Later"); }}});
    window->Show();
    QWidget* widget = Shown(window);
    ASSERT_NE(widget, nullptr);

    QTest::mouseClick(Child<QPushButton>(widget, "Connect"), Qt::LeftButton);
    QTest::keyClick(widget, Qt::Key_Return);
    QTest::keyClick(widget, Qt::Key_Escape);
    window->SetButtonEnabled("Later", false);
    Shown(window);
    EXPECT_FALSE(Child<QPushButton>(widget, "Later")->isEnabled());
    QTest::mouseClick(Child<QPushButton>(widget, "Later"), Qt::LeftButton);
    EXPECT_EQ(pressed, (std::vector<std::string>{"Connect", "Connect", "Cancel"}));
}

TEST_F(QtWindowViewTest, TypingIntoAFieldEditsTheModelAndTheModelsEditsShow)
{
    const auto window = HeadlessWindow::Create("Partner");
    std::vector<std::string> edits;
    window->AddTextField("PartnerID", [&](const std::string& text) { edits.push_back(text); });
    window->Show();
    QWidget* widget = Shown(window);
    auto* field = Child<QLineEdit>(widget, "PartnerID");
    ASSERT_NE(field, nullptr);

    field->setFocus();
    QTest::keyClicks(field, "12 3");
    Shown(window);  // the echo of each edit leaves the field as typed
    EXPECT_EQ(edits, (std::vector<std::string>{"1", "12", "12 ", "12 3"}));
    EXPECT_EQ(window->GetLabel("PartnerID"), "12 3");
    EXPECT_EQ(field->text(), "12 3");
    EXPECT_EQ(field->cursorPosition(), 4);

    // A line on standard input types into the same field.
    EXPECT_TRUE(
        HandleWindowCommandLine("set " + std::to_string(window->GetNumber()) + " PartnerID 987"));
    Shown(window);
    EXPECT_EQ(field->text(), "987");
    EXPECT_EQ(edits.back(), "987");
}

// A click on a table's row selects it, with the control key one more, and
// a double-click opens it; the other labels take neither.
TEST_F(QtWindowViewTest, AClickOnARowSelectsIt)
{
    const auto window = HeadlessWindow::Create("Files");
    std::vector<std::string> selected;
    window->SetSelectHandler(
        [&](const std::string& table, const std::string& row, bool add)
        {
            selected.push_back(table + " " + row + (add ? " +" : ""));
            return true;
        });
    window->SetLabel("Remote 1", "..");
    window->SetLabel("Remote 2", "a.txt | File | 3 Bytes | ");
    window->SetLabel("Log", "started");
    window->Show();
    QWidget* widget = Shown(window);
    auto* row = Child<QLabel>(widget, "Remote 2");
    auto* log = Child<QLabel>(widget, "Log");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(log, nullptr);

    QTest::mouseClick(row, Qt::LeftButton);
    QTest::mouseClick(Child<QLabel>(widget, "Remote 1"), Qt::LeftButton, Qt::ControlModifier);
    QTest::mouseClick(log, Qt::LeftButton);
    EXPECT_EQ(selected, (std::vector<std::string>{"Remote 2", "Remote 1 +"}));

    // A double-click opens the row; on another label it opens nothing.
    std::vector<std::string> opened;
    window->SetOpenHandler(
        [&](const std::string& table, const std::string& openedRow)
        {
            opened.push_back(table + " " + openedRow);
            return true;
        });
    QTest::mouseDClick(row, Qt::LeftButton);
    QTest::mouseDClick(log, Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<std::string>{"Remote 2"}));
    // Qt's test double click leaves its button held, and Qt keeps the
    // pressed buttons for the whole process: while one is held no other
    // widget of a later test hears the pointer enter.
    QTest::mouseRelease(log, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
}

TEST_F(QtWindowViewTest, ASecretFieldNeverShowsItsText)
{
    const auto window = HeadlessWindow::Create("Authentication");
    std::string secret;
    window->AddSecureTextField("Password", [&](const std::string& text) { secret = text; });
    window->Show();
    QWidget* widget = Shown(window);
    auto* field = Child<QLineEdit>(widget, "Password");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);

    QTest::keyClicks(field, "s3cret");
    Shown(window);
    EXPECT_EQ(secret, "s3cret");
    EXPECT_EQ(window->GetLabel("Password"), "****");
    EXPECT_EQ(field->text(), "s3cret") << "the model's mask never replaces what was typed";
    EXPECT_FALSE(field->displayText().contains("s3cret"));
    for (const QLabel* label : widget->findChildren<QLabel*>())
    {
        EXPECT_FALSE(label->text().contains("s3cret")) << label->objectName().toStdString();
    }

    // Emptied in the model, emptied on the screen.
    window->EditTextField("Password", "");
    Shown(window);
    EXPECT_TRUE(field->text().isEmpty());
}

// Input to the parent goes nowhere while the sheet is up; the events go in
// as the window system's, where Qt applies modality.
TEST_F(QtWindowViewTest, ASheetIsModalToItsParent)
{
    const auto parent = HeadlessWindow::Create("Main");
    int pressed = 0;
    parent->SetButtons({{"Connect", "", true, [&] { ++pressed; }}});
    parent->Show();
    QWidget* parentWidget = Shown(parent);
    ASSERT_NE(parentWidget, nullptr);
    auto* connect = Child<QPushButton>(parentWidget, "Connect");
    const QPoint onButton = connect->mapTo(parentWidget, connect->rect().center());

    const auto sheet = HeadlessWindow::Create("Authentication");
    sheet->SetSheetParent(parent->GetNumber());
    sheet->SetButtons({{"Log In", "\r", true, [] {}}});
    sheet->Show();
    QWidget* sheetWidget = Shown(sheet);
    ASSERT_NE(sheetWidget, nullptr);
    EXPECT_EQ(sheetWidget->parentWidget(), parentWidget);
    EXPECT_EQ(sheetWidget->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheetWidget->isWindow());

    QTest::mouseClick(parentWidget->windowHandle(), Qt::LeftButton, {}, onButton);
    EXPECT_EQ(pressed, 0) << "the parent took a click while its sheet was shown";

    sheet->Hide();
    view->Flush();
    QTest::mouseClick(parentWidget->windowHandle(), Qt::LeftButton, {}, onButton);
    EXPECT_EQ(pressed, 1);
}

// A sheet's widget sits on its parent's, and Qt deletes a widget's
// children with it: whatever order the model ends a window and its sheet in,
// within one turn or apart, the view neither draws nor deletes a widget that
// went with another.
TEST_F(QtWindowViewTest, AWindowAndItsSheetEndTogetherInEitherOrder)
{
    for (const bool sheetFirst : {false, true})
    {
        SCOPED_TRACE(sheetFirst ? "the sheet ends first" : "the window ends first");
        auto parent = HeadlessWindow::Create("Session");
        parent->Show();
        ASSERT_NE(Shown(parent), nullptr);
        auto sheet = HeadlessWindow::Create("Reconnecting");
        sheet->SetSheetParent(parent->GetNumber());
        sheet->Show();
        ASSERT_NE(Shown(sheet), nullptr);
        const std::int64_t parentNumber = parent->GetNumber();
        const std::int64_t sheetNumber = sheet->GetNumber();
        if (sheetFirst)
        {
            sheet.reset();
            parent.reset();
        }
        else
        {
            parent.reset();
            sheet.reset();
        }
        view->Flush();
        EXPECT_EQ(view->WidgetOf(parentNumber), nullptr);
        EXPECT_EQ(view->WidgetOf(sheetNumber), nullptr);
    }
}

// A sheet the model still shows when its window is gone stays on the
// desktop as a window of its own, drawn as the model changes it; a sheet on
// a window that is made anew (it became a sheet itself) moves along.
TEST_F(QtWindowViewTest, ASheetOutlivesTheWidgetOfItsWindow)
{
    auto parent = HeadlessWindow::Create("Session");
    parent->Show();
    ASSERT_NE(Shown(parent), nullptr);
    const auto sheet = HeadlessWindow::Create("Reconnecting");
    sheet->SetSheetParent(parent->GetNumber());
    sheet->SetLabel("Status", "Reconnecting");
    sheet->Show();
    ASSERT_NE(Shown(sheet), nullptr);
    const auto inner = HeadlessWindow::Create("Details");
    inner->SetSheetParent(sheet->GetNumber());
    inner->Show();
    ASSERT_NE(Shown(inner), nullptr);

    // The sheet ends and is begun on another window: its own sheet goes
    // with it.
    auto other = HeadlessWindow::Create("Main");
    other->Show();
    QWidget* otherWidget = Shown(other);
    ASSERT_NE(otherWidget, nullptr);
    sheet->Hide();
    sheet->SetSheetParent(other->GetNumber());
    sheet->Show();
    QWidget* moved = Shown(sheet);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->parentWidget(), otherWidget);
    QWidget* innerWidget = Shown(inner);
    ASSERT_NE(innerWidget, nullptr);
    EXPECT_EQ(innerWidget->parentWidget(), moved);

    // Its new window ends while the model still shows it.
    const std::int64_t otherNumber = other->GetNumber();
    other.reset();
    view->Flush();
    EXPECT_EQ(view->WidgetOf(otherNumber), nullptr);
    QWidget* alone = Shown(sheet);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->parentWidget(), nullptr);
    EXPECT_TRUE(alone->isWindow());
    sheet->SetLabel("Status", "Still reconnecting");
    ASSERT_EQ(Shown(sheet), alone);
    EXPECT_EQ(Child<QLabel>(alone, "Status")->text(), "Still reconnecting");
    innerWidget = Shown(inner);
    ASSERT_NE(innerWidget, nullptr);
    EXPECT_EQ(innerWidget->parentWidget(), alone);
    parent.reset();
    view->Flush();
}

TEST_F(QtWindowViewTest, TheCloseButtonRunsTheCloseHandler)
{
    const auto window = HeadlessWindow::Create("Session");
    int asked = 0;
    window->SetCloseHandler([&] { ++asked; });
    window->Show();
    QWidget* widget = Shown(window);
    ASSERT_NE(widget, nullptr);

    // Escape in a window without Cancel closes it as the close button
    // does; the handler decides: it kept the window, so the widget stays.
    QTest::keyClick(widget, Qt::Key_Escape);
    view->Flush();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_FALSE(widget->close());
    view->Flush();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(view->WidgetOf(window->GetNumber()), widget);

    // Without a handler the model hides the window, and the widget follows.
    window->SetCloseHandler(nullptr);
    widget->close();
    view->Flush();
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(view->WidgetOf(window->GetNumber()), nullptr);
}

// A status item is a tray icon whose menu holds the model's entries; an
// entry chosen there is chosen in the model, and the icon goes with the
// item.
TEST_F(QtWindowViewTest, AStatusItemIsATrayIconWithTheModelsMenu)
{
    auto item = StatusItem::Create();
    const std::int64_t number = item->GetNumber();
    std::vector<std::string> chosen;
    item->SetMenuAction([&chosen](const std::string& entry) { chosen.push_back(entry); });
    item->SetMenu(std::make_shared<HeadlessMenu>(HeadlessMenu{"Status", {"About", "Quit"}}));
    view->Flush();
    QSystemTrayIcon* tray = view->TrayIconOf(number);
    ASSERT_NE(tray, nullptr);
    ASSERT_NE(tray->contextMenu(), nullptr);
    const auto entries = [tray]
    {
        std::vector<std::string> texts;
        for (const QAction* action : tray->contextMenu()->actions())
        {
            texts.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
        }
        return texts;
    };
    EXPECT_EQ(entries(), (std::vector<std::string>{"About (off)", "Quit (off)"}))
        << "a new item is disabled";

    item->SetEnabled(true);
    item->SetMenu(
        std::make_shared<HeadlessMenu>(HeadlessMenu{"Status", {"About", "Show", "Quit"}}));
    view->Flush();
    ASSERT_EQ(view->TrayIconOf(number), tray);
    EXPECT_EQ(entries(), (std::vector<std::string>{"About", "Show", "Quit"}));
    tray->contextMenu()->actions().at(2)->trigger();
    tray->contextMenu()->actions().at(1)->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"Quit", "Show"}));

    item.reset();
    view->Flush();
    EXPECT_EQ(view->TrayIconOf(number), nullptr);
}

// A bitmap of the test's own with rows wider than the picture, so that the
// stride is not the width's.
class TestPicture final : public WindowPicture
{
public:
    TestPicture(int width, int height)
        : m_width(width),
          m_height(height),
          m_stride(width * 4 + 24),
          m_bytes(static_cast<std::size_t>(m_stride) * height)
    {
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                Set(x, y, static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                    static_cast<std::uint8_t>((x ^ y) & 0xff));
            }
        }
    }

    bool ReadPixels(const Reader& reader) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_arrived)
        {
            return false;
        }
        reader({m_bytes.data(), m_width, m_height, m_stride});
        return true;
    }

    // The first picture arrives only now (a partner's screen after the
    // window opened).
    void Withhold() { m_arrived = false; }
    void Arrive()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_arrived = true;
        }
        Updated({{0, 0, m_width, m_height}});
    }

    void Fill(const PictureRect& rect, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int y = rect.y; y < rect.y + rect.height; ++y)
            {
                for (int x = rect.x; x < rect.x + rect.width; ++x)
                {
                    Set(x, y, red, green, blue);
                }
            }
        }
        Updated({rect});
    }

    QRgb At(int x, int y) const
    {
        const std::uint8_t* pixel = &m_bytes[static_cast<std::size_t>(y) * m_stride + x * 4];
        return qRgb(pixel[2], pixel[1], pixel[0]);
    }

private:
    void Set(int x, int y, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
    {
        std::uint8_t* pixel = &m_bytes[static_cast<std::size_t>(y) * m_stride + x * 4];
        pixel[0] = blue;
        pixel[1] = green;
        pixel[2] = red;
        pixel[3] = 0;
    }

    const int m_width;
    const int m_height;
    const int m_stride;
    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_bytes;
    bool m_arrived = true;
};

class QtPictureTest : public QtWindowViewTest
{
protected:
    QtPictureWidget* ShowPicture()
    {
        window->SetPicture(picture);
        window->Show();
        QWidget* widget = Shown(window);
        auto* shown = Child<QtPictureWidget>(widget, "Picture");
        if (shown)
        {
            QApplication::processEvents();
        }
        return shown;
    }

    // Every pixel of the grabbed widget against the bitmap.
    int DifferingPixels(QWidget* shown) const
    {
        const QImage grabbed = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (grabbed.width() != kWidth || grabbed.height() != kHeight)
        {
            return -1;
        }
        int differing = 0;
        for (int y = 0; y < kHeight; ++y)
        {
            for (int x = 0; x < kWidth; ++x)
            {
                differing += grabbed.pixel(x, y) == picture->At(x, y) ? 0 : 1;
            }
        }
        return differing;
    }

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;
    const std::shared_ptr<HeadlessWindow> window = HeadlessWindow::Create("Remote");
    const std::shared_ptr<TestPicture> picture = std::make_shared<TestPicture>(kWidth, kHeight);
};

TEST_F(QtPictureTest, TheRemoteScreenShowsTheBitmapExactlyAtOneToOne)
{
    QtPictureWidget* shown = ShowPicture();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), QSize(kWidth, kHeight));
    EXPECT_EQ(DifferingPixels(shown), 0);
    // A window that shows only the picture is the picture, edge to edge.
    EXPECT_EQ(shown->window()->size(), QSize(kWidth, kHeight));
    EXPECT_EQ(DifferingPixels(shown->window()), 0);

    picture->Fill({40, 30, 64, 64}, 250, 10, 20);
    QApplication::processEvents();
    EXPECT_EQ(DifferingPixels(shown), 0);
}

// The model scales the remote screen: the view shows all of it in the
// model's size, the aspect kept, and at one to one again once told so.
TEST_F(QtPictureTest, AScaledRemoteScreenShowsWholeInTheModelsSize)
{
    QtPictureWidget* shown = ShowPicture();
    ASSERT_NE(shown, nullptr);
    picture->Fill({0, 0, kWidth / 2, kHeight / 2}, 250, 10, 20);
    picture->Fill({kWidth / 2, kHeight / 2, kWidth / 2, kHeight / 2}, 10, 240, 30);
    window->SetPictureViewSize(kWidth / 2, kHeight / 2);
    QApplication::processEvents();
    EXPECT_EQ(shown->size(), QSize(kWidth / 2, kHeight / 2));
    const QImage grabbed = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(grabbed.size(), QSize(kWidth / 2, kHeight / 2));
    // The top left quarter of the screen fills the view's top left quarter.
    EXPECT_EQ(grabbed.pixel(kWidth / 8, kHeight / 8), picture->At(kWidth / 4, kHeight / 4));
    EXPECT_EQ(grabbed.pixel(kWidth * 3 / 8, kHeight * 3 / 8),
              picture->At(kWidth * 3 / 4, kHeight * 3 / 4));

    window->SetPictureViewSize(0, 0);
    QApplication::processEvents();
    EXPECT_EQ(shown->size(), QSize(kWidth, kHeight));
    EXPECT_EQ(DifferingPixels(shown), 0);
}

TEST_F(QtPictureTest, AWindowOpenedBeforeThePictureTakesItsSizeWhenItArrives)
{
    picture->Withhold();
    QtPictureWidget* shown = ShowPicture();
    ASSERT_NE(shown, nullptr);
    picture->Arrive();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return shown->window()->size() == QSize(kWidth, kHeight); }, 5000))
        << shown->window()->width() << "x" << shown->window()->height();
    QApplication::processEvents();
    EXPECT_EQ(DifferingPixels(shown->window()), 0);
}

TEST_F(QtPictureTest, AnUpdateRepaintsOnlyItsChangedRectangles)
{
    QtPictureWidget* shown = ShowPicture();
    ASSERT_NE(shown, nullptr);
    const int paintsBefore = shown->GetPaintCount();
    const long long pixelsBefore = shown->GetPaintedPixels();

    // Two updates before the view's turn are painted in that one turn.
    picture->Fill({0, 0, 64, 64}, 1, 2, 3);
    picture->Fill({200, 100, 64, 64}, 4, 5, 6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->GetPaintCount() > paintsBefore; }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(shown->GetPaintedPixels() - pixelsBefore, 2 * 64 * 64);
}

TEST_F(QtPictureTest, ClicksAndKeysOverThePictureReachTheWindowsInputInOrder)
{
    std::vector<std::string> input;
    window->SetClickHandler(
        [&](double x, double y)
        { input.push_back("click " + std::to_string(int(x)) + "," + std::to_string(int(y))); });
    window->SetTextInputHandler(
        [&](const std::string& text)
        {
            input.push_back("type " + text);
            return true;
        });
    QtPictureWidget* shown = ShowPicture();
    ASSERT_NE(shown, nullptr);

    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::keyClicks(shown, "ab");
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(300, 199));
    // Points from the bottom left, as the model counts them.
    EXPECT_EQ(input, (std::vector<std::string>{"click 10,180", "type a", "type b", "click 300,1"}));
}

// A window that takes raw input hears every press, release, move, turn of
// the wheel and key with its modifiers, in the order they happened.
TEST_F(QtPictureTest, RawMouseAndKeyEventsReachTheWindowInOrder)
{
    std::vector<std::string> input;
    window->SetPointerInputHandler(
        [&](const PointerInput& event)
        {
            static const char* const kKinds[] = {"move", "down", "up", "wheel"};
            input.push_back(
                std::string(kKinds[static_cast<int>(event.kind)]) + " " +
                std::to_string(int(event.x)) + "," + std::to_string(int(event.y)) +
                " button=" + std::to_string(event.button) +
                (event.wheelDelta != 0 ? " wheel=" + std::to_string(event.wheelDelta) : "") +
                (event.horizontal ? " horizontal" : ""));
            return true;
        });
    window->SetKeyInputHandler(
        [&](const KeyInput& event)
        {
            input.push_back(std::string(event.down ? "key down " : "key up ") +
                            std::to_string(event.keyCode) + " \"" + event.characters + "\" " +
                            ModifierKeyNames(event.modifierFlags));
            return true;
        });
    QtPictureWidget* shown = ShowPicture();
    ASSERT_NE(shown, nullptr);

    QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseMove(shown, QPoint(30, 40));
    QTest::mouseRelease(shown, Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseClick(shown, Qt::RightButton, {}, QPoint(5, 5));
    QWheelEvent wheel(QPointF(50, 60), shown->mapToGlobal(QPointF(50, 60)), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(shown, &wheel);
    QTest::keyPress(shown, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyRelease(shown, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyClick(shown, Qt::Key_Return);
    QTest::keyClick(shown, Qt::Key_Tab);

    EXPECT_EQ(input,
              (std::vector<std::string>{
                  "down 10,180 button=1", "move 30,160 button=0", "up 30,160 button=1",
                  "down 5,195 button=2", "up 5,195 button=2", "wheel 50,140 button=0 wheel=-2",
                  // QTest presses the modifier as a key of its own.
                  "key down 56 \"\" shift", "key down 0 \"a\" shift", "key up 0 \"a\" shift",
                  "key up 56 \"\" none", "key down 36 \"\r\" none", "key up 36 \"\r\" none",
                  "key down 48 \"\t\" none", "key up 48 \"\t\" none"}));
}

// The picture scaled into a view size smaller than it: 320 x 200 into
// 240 x 160 is 240 x 150 at 0.75 with five rows of letterbox above and below.
class QtScaledPictureTest : public QtPictureTest
{
protected:
    QtPictureWidget* ShowScaled(const QSize& windowSize = QSize(240, 160))
    {
        QtPictureWidget* shown = ShowPicture();
        if (!shown)
        {
            return nullptr;
        }
        // After the window's own fitting to the picture.
        QApplication::processEvents();
        window->SetPictureViewSize(windowSize.width(), windowSize.height());
        view->Flush();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown->size() == windowSize; }, 5000))
            << shown->width() << "x" << shown->height();
        QApplication::processEvents();
        return shown;
    }

    // The test's picture as Qt scales it on its own.
    QImage Scaled(const QSize& size) const
    {
        QImage whole(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y)
        {
            for (int x = 0; x < kWidth; ++x)
            {
                whole.setPixel(x, y, picture->At(x, y));
            }
        }
        return whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // Smooth shapes with sharp edges: gradients across the picture and
    // blocks of 40 x 25 that differ in blue.
    void PaintBlocks()
    {
        for (int y = 0; y < kHeight; y += 25)
        {
            for (int x = 0; x < kWidth; x += 40)
            {
                picture->Fill({x, y, 40, 25}, static_cast<std::uint8_t>(x * 255 / kWidth),
                              static_cast<std::uint8_t>(y * 255 / kHeight),
                              ((x / 40 + y / 25) % 2) != 0 ? 220 : 30);
            }
        }
    }
};

TEST_F(QtScaledPictureTest, TheScaledPictureIsTheBitmapScaledWithItsAspectKeptInALetterbox)
{
    PaintBlocks();
    QtPictureWidget* shown = ShowScaled();
    ASSERT_NE(shown, nullptr);
    const PictureFit fit = shown->GetFit();
    EXPECT_DOUBLE_EQ(fit.GetScale(), 0.75);
    EXPECT_EQ(fit.GetShown(), (PictureRect{0, 5, 240, 150}));

    const QImage grabbed = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(grabbed.size(), QSize(240, 160));
    const QImage expected = Scaled(QSize(240, 150));
    int largest = 0;
    long long total = 0;
    for (int y = 0; y < 160; ++y)
    {
        for (int x = 0; x < 240; ++x)
        {
            const QRgb got = grabbed.pixel(x, y);
            if (y < 5 || y >= 155)
            {
                ASSERT_EQ(got, qRgb(0, 0, 0)) << "letterbox at " << x << "," << y;
                continue;
            }
            const QRgb want = expected.pixel(x, y - 5);
            const int difference =
                std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                          std::abs(qBlue(got) - qBlue(want))});
            largest = std::max(largest, difference);
            total += difference;
        }
    }
    // The two smoothings differ a little at the blocks' edges only (16 at
    // most here); a picture one pixel off differs by half a block's step.
    EXPECT_LE(largest, 32);
    EXPECT_LT(static_cast<double>(total) / (240 * 150), 1.5);
}

TEST_F(QtScaledPictureTest, AnUpdateRepaintsOnlyItsScaledArea)
{
    QtPictureWidget* shown = ShowScaled();
    ASSERT_NE(shown, nullptr);
    const int paintsBefore = shown->GetPaintCount();
    const long long pixelsBefore = shown->GetPaintedPixels();
    // 64 x 64 at (64, 64) is 48 x 48 at (48, 53), one pixel more on each
    // side for the smoothing.
    picture->Fill({64, 64, 64, 64}, 250, 10, 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->GetPaintCount() > paintsBefore; }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(shown->GetPaintedPixels() - pixelsBefore, 50 * 50);
    // What the partial repaint left in the window's backing store is what a
    // whole repaint draws: no seams at the part's edges.
    const auto* store = dynamic_cast<const QImage*>(shown->backingStore()->paintDevice());
    ASSERT_NE(store, nullptr);
    const QPoint corner = shown->mapTo(shown->window(), QPoint(0, 0));
    const QImage painted =
        store->copy(QRect(corner, shown->size())).convertToFormat(QImage::Format_RGB32);
    const QImage whole = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(painted.size(), whole.size());
    int largest = 0;
    for (int y = 0; y < whole.height(); ++y)
    {
        for (int x = 0; x < whole.width(); ++x)
        {
            const QRgb a = painted.pixel(x, y);
            const QRgb b = whole.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)),
                                std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(largest, 2);
    EXPECT_EQ(whole.pixel(72, 77), qRgb(250, 10, 20));
}

// Raw mouse input over the scaled picture reaches the window at the
// picture's pixels (from its bottom left), mapped once, here; the letterbox
// takes none. The model's click stays a point of the view.
TEST_F(QtScaledPictureTest, PointsOfTheScaledViewReachTheWindowAtThePicturesPixels)
{
    std::vector<std::string> input;
    window->SetClickHandler(
        [&](double x, double y)
        { input.push_back("click " + std::to_string(int(x)) + "," + std::to_string(int(y))); });
    QtPictureWidget* shown = ShowScaled();
    ASSERT_NE(shown, nullptr);
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(120, 80));
    EXPECT_EQ(input, (std::vector<std::string>{"click 120,80"}));

    input.clear();
    window->SetPointerInputHandler(
        [&](const PointerInput& event)
        {
            input.push_back(std::to_string(static_cast<int>(event.kind)) + " " +
                            std::to_string(int(event.x)) + "," + std::to_string(int(event.y)));
            return true;
        });
    QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseMove(shown, QPoint(60, 50));
    QTest::mouseMove(shown, QPoint(60, 158));
    QTest::mouseRelease(shown, Qt::LeftButton, {}, QPoint(60, 50));
    QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(239, 154));
    QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(0, 5));
    QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(10, 2));
    // (30, 15) of 240 x 150 is (40, 20) of 320 x 200; (239, 149) is
    // (318, 198); the shown corner is (0, 0).
    EXPECT_EQ(input,
              (std::vector<std::string>{"1 40,180", "0 80,140", "2 80,140", "1 318,2", "1 0,200"}));
    // No button stays held for the tests after this one: Qt keeps the
    // pressed buttons for the whole process, and while one is held no other
    // widget hears the pointer enter.
    QTest::mouseRelease(shown, Qt::LeftButton, {}, QPoint(10, 2));
}

// At actual pixels a window smaller than the picture scrolls it; scaled,
// nothing scrolls and the picture fills the window; and back.
TEST_F(QtScaledPictureTest, AtActualPixelsASmallerWindowScrollsThePicture)
{
    QtPictureWidget* shown = ShowScaled();
    ASSERT_NE(shown, nullptr);
    auto* area = qobject_cast<QScrollArea*>(shown->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());

    window->SetPictureViewSize(0, 0);
    view->Flush();
    QApplication::processEvents();
    EXPECT_EQ(shown->size(), QSize(kWidth, kHeight));
    shown->window()->resize(240, 160);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->window()->size() == QSize(240, 160); }, 5000));
    QApplication::processEvents();
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(DifferingPixels(shown), 0);
    // Scrolled to the far corner, a click still lands on its pixel.
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    std::vector<std::string> input;
    window->SetClickHandler(
        [&](double x, double y)
        { input.push_back(std::to_string(int(x)) + "," + std::to_string(int(y))); });
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(319, 199));
    EXPECT_EQ(input, (std::vector<std::string>{"319,1"}));

    window->SetPictureViewSize(240, 160);
    view->Flush();
    QApplication::processEvents();
    EXPECT_EQ(shown->size(), QSize(240, 160));
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
}

// A remote screen in its place among the window's views (a status line
// below it) scales as the model says, as a picture that fills its window
// does: the view size reaches the picture there too, and back.
TEST_F(QtPictureTest, APictureAmongTheWindowsViewsFollowsTheModelsViewSize)
{
    window->SetFrame({100, 100, kWidth, kHeight + 20});
    const auto content = window->GetContentView();
    auto slot = std::make_shared<PictureSlotView>();
    slot->SetFrame({0, 20, kWidth, kHeight});
    content->AddSubview(slot);
    auto status = std::make_shared<TextView>("Screen", "320 x 200");
    status->SetFrame({0, 0, kWidth, 20});
    content->AddSubview(status);
    QtPictureWidget* shown = ShowPicture();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(Child<QLabel>(shown->window(), "Screen"), nullptr) << "not among the views";
    EXPECT_EQ(shown->size(), QSize(kWidth, kHeight));

    for (const QSize& size : {QSize(240, 150), QSize(0, 0), QSize(160, 100)})
    {
        SCOPED_TRACE(size.width());
        window->SetPictureViewSize(size.width(), size.height());
        view->Flush();
        const QSize expected = size.isEmpty() ? QSize(kWidth, kHeight) : size;
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown->size() == expected; }, 5000))
            << shown->width() << "x" << shown->height();
        EXPECT_EQ(shown->GetFit().GetScale(), static_cast<double>(expected.width()) / kWidth);
    }
}

// A view that draws its own picture, as a video layer does: each new
// picture is a new bitmap, described to the desktop view.
class TestBitmapView final : public HeadlessView
{
public:
    TestBitmapView() : HeadlessView("Bitmap", "Bars") {}
    void Show(std::shared_ptr<const ViewBitmap> bitmap)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bitmap = std::move(bitmap);
        }
        StateChanged();
    }
    // Describes `bitmap` from now on without telling the window.
    void Keep(std::shared_ptr<const ViewBitmap> bitmap)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bitmap = std::move(bitmap);
    }
    void Describe(ViewDescription& description) const override
    {
        HeadlessView::Describe(description);
        description.kind = ViewKind::Bitmap;
        description.fill = "KLColorWidgetVideoClearColor";
        std::lock_guard<std::mutex> lock(m_mutex);
        description.bitmap = m_bitmap;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const ViewBitmap> m_bitmap;
};

constexpr QRgb kBarColours[] = {0xffffff, 0xffff00, 0x00ffff, 0x00ff00,
                                0xff00ff, 0xff0000, 0x0000ff, 0x000000};

// Eight vertical colour bars, bytes blue, green, red, alpha; rows padded
// past the width, as a bitmap's rows may be.
std::shared_ptr<const ViewBitmap> ColourBars(int width, int height)
{
    auto bitmap = std::make_shared<ViewBitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->stride = width * 4 + 16;
    auto bytes = std::shared_ptr<std::uint8_t[]>(
        new std::uint8_t[static_cast<std::size_t>(bitmap->stride) * height]());
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const QRgb colour = kBarColours[x * 8 / width];
            std::uint8_t* pixel = &bytes[static_cast<std::size_t>(y) * bitmap->stride + x * 4];
            pixel[0] = static_cast<std::uint8_t>(qBlue(colour));
            pixel[1] = static_cast<std::uint8_t>(qGreen(colour));
            pixel[2] = static_cast<std::uint8_t>(qRed(colour));
            pixel[3] = 0xff;
        }
    }
    bitmap->data = std::shared_ptr<const std::uint8_t>(bytes, bytes.get());
    return bitmap;
}

// The video layer's picture reaches the desktop view as pixels: painted
// one to one where it has the view's size, scaled over the view where it
// has not, and the background colour before the first.
// A window taller than the desktop view lets one be at first (a control
// panel arranged for a tall screen) scrolls down, and is wider by the
// scroll bar: what lies at its right edge stays whole beside the bar.
TEST_F(QtWindowViewTest, AWindowThatScrollsDownKeepsItsWholeWidthBesideTheBar)
{
    constexpr int kWidth = 281;
    constexpr int kHeight = 1000;
    const auto window = HeadlessWindow::Create("Session control");
    window->SetFrame({0, 0, kWidth, kHeight});
    auto close = std::make_shared<ButtonView>("Close");
    close->SetFrame({kWidth - 60, kHeight - 30, 60, 24});
    window->GetContentView()->AddSubview(close);
    auto footer = std::make_shared<TextView>("Footer", "www.example.com");
    footer->SetFrame({8, 4, 160, 20});
    window->GetContentView()->AddSubview(footer);
    window->Show();
    QWidget* widget = Shown(window);
    ASSERT_NE(widget, nullptr);
    EXPECT_LE(widget->height(), 768);
    auto* area = widget->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    QPushButton* button = nullptr;
    for (QPushButton* candidate : widget->findChildren<QPushButton*>())
    {
        button = candidate->text() == "Close" ? candidate : button;
    }
    ASSERT_NE(button, nullptr);
    const QRect shown(button->mapTo(area->viewport(), QPoint(0, 0)), button->size());
    EXPECT_LE(shown.right(), area->viewport()->rect().right()) << "cut by the scroll bar";
}

TEST_F(QtWindowViewTest, AViewsOwnBitmapIsPaintedOverItsFrame)
{
    constexpr int kWidth = 320;
    constexpr int kHeight = 200;
    const auto window = HeadlessWindow::Create("Video 7");
    window->SetFrame({100, 100, kWidth, kHeight + 20});
    const auto bars = std::make_shared<TestBitmapView>();
    bars->SetFrame({0, 20, kWidth, kHeight});
    window->GetContentView()->AddSubview(bars);
    auto status = std::make_shared<TextView>("Status", "playing");
    status->SetFrame({0, 0, kWidth, 20});
    window->GetContentView()->AddSubview(status);
    window->Show();
    QWidget* widget = Shown(window);
    ASSERT_NE(widget, nullptr);
    auto* painted = Child<QWidget>(widget, "Bars");
    ASSERT_NE(painted, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(painted->size(), QSize(kWidth, kHeight));
    const auto grab = [painted]
    { return painted->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    EXPECT_EQ(grab().pixel(10, 10) & 0xffffff, 0x1e1e1eu) << "the background before a picture";

    bars->Show(ColourBars(kWidth, kHeight));
    view->Flush();
    QApplication::processEvents();
    QImage image = grab();
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            differing += (image.pixel(x, y) & 0xffffff) == kBarColours[x * 8 / kWidth] ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);

    // A picture of half the size fills the view all the same: each bar's
    // middle shows its colour.
    bars->Show(ColourBars(kWidth / 2, kHeight / 2));
    view->Flush();
    QApplication::processEvents();
    image = grab();
    for (int bar = 0; bar < 8; ++bar)
    {
        SCOPED_TRACE(bar);
        const int x = bar * kWidth / 8 + kWidth / 16;
        EXPECT_EQ(image.pixel(x, kHeight / 2) & 0xffffff, kBarColours[bar]);
        EXPECT_EQ(image.pixel(x, 2) & 0xffffff, kBarColours[bar]);
    }
}

// A view whose pixels alone changed (a video tile's next frame) has its
// widget take the bitmap it was told of, in its own window and docked in
// a panel, without the window's other views being drawn again: the view
// still describes no picture, so a whole redraw would show the background.
// A view the window's widget does not show draws the whole window, which
// picks up what its views describe.
TEST_F(QtWindowViewTest, APictureAloneReachesItsViewsWidgetWithoutTheWindowDrawnAgain)
{
    constexpr int kWidth = 160;
    constexpr int kHeight = 100;
    for (const bool docked : {false, true})
    {
        SCOPED_TRACE(docked ? "docked" : "own window");
        const auto panel = HeadlessWindow::Create("Session control");
        const auto window = HeadlessWindow::Create("Video 8");
        window->SetFrame({100, 100, kWidth, kHeight});
        const auto bars = std::make_shared<TestBitmapView>();
        bars->SetFrame({0, 0, kWidth, kHeight});
        window->GetContentView()->AddSubview(bars);
        if (docked)
        {
            panel->SetFrame({100, 100, kWidth, kHeight + 40});
            window->SetDockPanel(panel->GetNumber());
            panel->SetDockedWindows({window->GetNumber()});
            panel->Show();
        }
        window->Show();
        QWidget* widget = Shown(docked ? panel : window);
        ASSERT_NE(widget, nullptr);
        auto* painted = Child<QWidget>(widget, "Bars");
        ASSERT_NE(painted, nullptr);
        const auto colourAt = [painted](int x)
        {
            QApplication::processEvents();
            return painted->grab().toImage().pixel(x, painted->height() / 2) & 0xffffff;
        };
        ASSERT_EQ(colourAt(2), 0x1e1e1eu);

        window->ViewBitmapChanged(bars->GetID(), ColourBars(painted->width(), painted->height()));
        view->Flush();
        EXPECT_EQ(colourAt(2), kBarColours[0]);
        EXPECT_EQ(colourAt(painted->width() - 2), kBarColours[7]);

        bars->Keep(ColourBars(1, painted->height()));
        window->ViewBitmapChanged(bars->GetID() + 1000, ColourBars(8, 8));
        view->Flush();
        EXPECT_EQ(colourAt(painted->width() / 2), kBarColours[0])
            << "the whole window drawn with the picture its view describes";

        window->Hide();
        panel->Hide();
        view->Flush();
    }
}

// A view that counts how often the window's state describes it.
class DescribedView final : public HeadlessView
{
public:
    DescribedView() : HeadlessView("Text", "Counted") {}
    void Describe(ViewDescription& description) const override
    {
        HeadlessView::Describe(description);
        description.kind = ViewKind::Text;
        description.text = "Microphone";
        ++m_described;
    }
    int Described() const { return m_described; }

private:
    mutable std::atomic<int> m_described{0};
};

// The printer is on: what it prints is read beside the desktop view.
class QtWindowViewPrintingTest : public QtWindowViewTest
{
protected:
    QtWindowViewPrintingTest() : QtWindowViewTest(true) {}
};

// A level meter's next level moves its bar alone, in its own window and
// docked in a panel, without the window described and drawn again, while
// the printer still prints each level whose percent changed. A progress
// view the window's widget does not show draws the whole window.
TEST_F(QtWindowViewPrintingTest, AMetersLevelMovesItsBarAloneAndStillPrints)
{
    for (const bool docked : {false, true})
    {
        SCOPED_TRACE(docked ? "docked" : "own window");
        const auto panel = HeadlessWindow::Create("Session control");
        const auto window = HeadlessWindow::Create("Audio 8");
        const auto meter = std::make_shared<ProgressView>("Microphone level");
        meter->SetProgress(0);
        const auto counted = std::make_shared<DescribedView>();
        auto column = std::make_shared<StackView>(StackAxis::Vertical, 6);
        column->AddArranged(counted);
        column->AddArranged(meter, ViewAlignment::Fill);
        window->GetContentView()->AddSubview(column);
        testing::internal::CaptureStdout();
        auto* bar = ShowMicrophoneMeter(window, panel, docked);
        ASSERT_NE(bar, nullptr);
        testing::internal::GetCapturedStdout();

        struct Step
        {
            double level;
            int value;
            const char* printed;
        };
        // The bar counts in thousandths, the printer in whole percent.
        for (const Step& step :
             {Step{0.42, 420, "  Microphone level: 42%\n"}, Step{0.424, 424, nullptr},
              Step{-1, 0, "  Microphone level: busy\n"},
              Step{0.9, 900, "  Microphone level: 90%\n"}})
        {
            SCOPED_TRACE(step.level);
            const int described = counted->Described();
            testing::internal::CaptureStdout();
            meter->SetProgress(step.level);
            view->Flush();
            const std::string printed = testing::internal::GetCapturedStdout();
            EXPECT_EQ(counted->Described(), described) << "the window was described again";
            if (step.level < 0)
            {
                EXPECT_EQ(bar->maximum(), 0) << "busy";
            }
            else
            {
                EXPECT_EQ(bar->maximum(), kProgressSteps);
                EXPECT_EQ(bar->value(), step.value);
            }
            if (step.printed)
            {
                EXPECT_NE(printed.find(step.printed), std::string::npos) << printed;
            }
            else
            {
                EXPECT_EQ(printed, "");
            }
        }

        // A view the window's widget does not show: the whole window is
        // described and drawn.
        const int described = counted->Described();
        window->ViewProgressChanged(std::make_shared<ProgressView>("Speaker level"));
        view->Flush();
        EXPECT_GT(counted->Described(), described);
        EXPECT_EQ(bar->value(), 900);

        testing::internal::CaptureStdout();
        window->Hide();
        panel->Hide();
        view->Flush();
        testing::internal::GetCapturedStdout();
    }
}

// A view that holds the first setter of a level on another thread inside its
// notice (after the level was stored, before the desktop view heard of it)
// until the test let a second setter finish: two setters of a meter racing,
// interleaved the same way on every run.
class HoldingView final : public WindowView
{
public:
    void WindowChanged(const std::shared_ptr<HeadlessWindow>&, const PrintedWindow&) override {}
    void WindowClosed(std::int64_t, const std::string&) override {}
    void StatusItemChanged(const std::shared_ptr<StatusItem>&) override {}
    void StatusItemRemoved(std::int64_t) override {}
    void ViewProgressChanged(const std::shared_ptr<HeadlessWindow>&, const ViewProgress&,
                             const PrintedWindow&) override
    {
        if (std::this_thread::get_id() == m_mainThread || m_held.exchange(true))
        {
            return;
        }
        m_told.set_value();
        m_released.get_future().wait();
    }
    void WaitUntilHeld() { m_told.get_future().wait(); }
    void Release() { m_released.set_value(); }

private:
    const std::thread::id m_mainThread = std::this_thread::get_id();
    std::atomic<bool> m_held{false};
    std::promise<void> m_told;
    std::promise<void> m_released;
};

// Of two levels set at once on two threads, the meter's bar ends at the one
// the meter holds, the newer, in its own window and docked in a panel.
TEST_F(QtWindowViewTest, AMeterSetOnTwoThreadsAtOnceShowsTheNewerLevel)
{
    for (const bool docked : {false, true})
    {
        SCOPED_TRACE(docked ? "docked" : "own window");
        const auto panel = HeadlessWindow::Create("Session control");
        const auto window = HeadlessWindow::Create("Audio 8");
        const auto meter = std::make_shared<ProgressView>("Microphone level");
        meter->SetProgress(0);
        auto column = std::make_shared<StackView>(StackAxis::Vertical, 6);
        column->AddArranged(meter, ViewAlignment::Fill);
        window->GetContentView()->AddSubview(column);
        auto* bar = ShowMicrophoneMeter(window, panel, docked);
        ASSERT_NE(bar, nullptr);

        // The holder goes before the desktop view, which hears of the older
        // level last.
        const auto holding = std::make_shared<HoldingView>();
        RemoveWindowView(view);
        AddWindowView(holding);
        AddWindowView(view);
        std::thread older([&meter] { meter->SetProgress(0.3); });
        holding->WaitUntilHeld();
        meter->SetProgress(0.7);
        holding->Release();
        older.join();
        RemoveWindowView(holding);
        view->Flush();
        EXPECT_EQ(meter->GetProgress(), 0.7);
        EXPECT_EQ(bar->value(), 700) << "the bar shows the level the meter holds";

        window->Hide();
        panel->Hide();
        view->Flush();
    }
}

// A see-through picture (an overlay's shapes): clear on the left half, an
// opaque red square on the right.
class SeeThroughPicture : public WindowPicture
{
public:
    static constexpr int kSide = 40;

    SeeThroughPicture() : m_bytes(static_cast<std::size_t>(kSide) * 2 * kSide * 4, 0)
    {
        for (int y = 0; y < kSide; ++y)
        {
            for (int x = kSide; x < 2 * kSide; ++x)
            {
                std::uint8_t* pixel = &m_bytes[(static_cast<std::size_t>(y) * 2 * kSide + x) * 4];
                pixel[2] = 0xFF;
                pixel[3] = 0xFF;
            }
        }
    }
    bool ReadPixels(const Reader& reader) const override
    {
        Pixels pixels;
        pixels.data = m_bytes.data();
        pixels.width = 2 * kSide;
        pixels.height = kSide;
        pixels.stride = 2 * kSide * 4;
        pixels.hasAlpha = true;
        reader(pixels);
        return true;
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

// An overlay shows its picture alone (its lines are the printed view's),
// keeps the picture's clear pixels clear, and lets the mouse through to the
// windows below exactly while its appearance says so, also when that
// changes while it is shown.
TEST_F(QtWindowViewTest, AnOverlaysSeeThroughPictureShowsAloneAndLetsTheMouseThrough)
{
    const auto overlay = HeadlessWindow::Create("Whiteboard overlay");
    WindowAppearance appearance;
    appearance.borderless = true;
    appearance.opaque = false;
    appearance.hasShadow = false;
    appearance.backgroundAlpha = 0.0;
    appearance.ignoresMouseEvents = true;
    overlay->SetAppearance(appearance);
    overlay->SetLabel("Shape 1", "0-0: stroke");
    overlay->SetPicture(std::make_shared<SeeThroughPicture>());
    overlay->Show();
    QWidget* widget = Shown(overlay);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(Child<QLabel>(widget, "Shape 1"), nullptr);
    auto* shown = Child<QtPictureWidget>(widget, "Picture");
    ASSERT_NE(shown, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(shown->size(), QSize(2 * SeeThroughPicture::kSide, SeeThroughPicture::kSide));
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::WindowTransparentForInput));

    QImage grabbed(shown->size(), QImage::Format_ARGB32);
    grabbed.fill(Qt::transparent);
    shown->render(&grabbed, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(grabbed.pixel(5, 5)), 0);
    EXPECT_EQ(grabbed.pixel(SeeThroughPicture::kSide + 5, 5), qRgba(0xFF, 0, 0, 0xFF));

    appearance.ignoresMouseEvents = false;
    overlay->SetAppearance(appearance);
    view->Flush();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !widget->windowFlags().testFlag(Qt::WindowTransparentForInput); }, 5000));
    EXPECT_TRUE(widget->isVisible());
    overlay->Hide();
    view->Flush();
}

// The meeting's blacklist names windows to the desktop process by their X
// window id, which only the widget knows.
TEST_F(QtWindowViewTest, AWindowsNativeIdIsItsWidgetsOnceDrawnAndNoneWithoutAWidget)
{
    struct Answer
    {
        bool answered = false;
        std::optional<std::uint64_t> id;
    };
    const auto ask = [](std::int64_t number)
    {
        auto answer = std::make_shared<Answer>();
        FindNativeWindowId(number,
                           [answer](std::optional<std::uint64_t> id)
                           {
                               answer->answered = true;
                               answer->id = id;
                           });
        return answer;
    };
    const auto window = HeadlessWindow::Create("Meeting");
    window->Show();
    // Asked before the view drew the window: the answer waits for it.
    const auto shown = ask(window->GetNumber());
    EXPECT_FALSE(shown->answered);
    const auto never = ask(window->GetNumber() + 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->answered && never->answered; }));
    QWidget* widget = view->WidgetOf(window->GetNumber());
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(shown->id.has_value());
    EXPECT_NE(*shown->id, 0u);
    EXPECT_EQ(*shown->id, static_cast<std::uint64_t>(widget->winId()));
    EXPECT_FALSE(never->id.has_value());

    // The printer alone gives no ids: the answer comes at once.
    RemoveWindowView(view);
    const auto printerOnly = ask(window->GetNumber());
    EXPECT_TRUE(printerOnly->answered);
    EXPECT_FALSE(printerOnly->id.has_value());
    AddWindowView(view);
}

}  // namespace
}  // namespace klplatform
