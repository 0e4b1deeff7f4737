/*
 * Drives the pool of notification windows without a real screen or clock: notices go in through
 * the pool, and the tests read back frames, labels, pictures and handler counts from headless
 * windows. Time moves only when a test advances the manual timer source, and account pictures
 * arrive only when a test calls the callback it recorded. Every notice has a record that can be
 * looked up by identifier, so many tests check both that the window is gone and that its record
 * is. Later tests cover the item view's highlight and right clicks, and the delivery path through
 * the user notification center, which is called directly there. The pool is a shared instance, so
 * the fixture replaces it before and after each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/notifications/LegacyNotificationWindowController.h"
#include "gui/mainwindow/notifications/NotificationCenterItemView.h"
#include "gui/mainwindow/notifications/NotificationData.h"
#include "gui/mainwindow/notifications/NotificationPool.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/gui/support/ShownViews.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace klgui
{
namespace
{

using Controller = LegacyNotificationWindowController;

// One recorded call to the picture loader. Keeping `done` lets a test answer late, answer after
// the window has closed, or not answer at all.
struct PictureRequest
{
    unsigned accountId;
    std::string baseURL;
    int size;
    bool bordered;
    NotificationWindowEnvironment::PictureDone done;
};

// A fresh pool whose windows close on a manual clock and whose account
// pictures arrive when the test answers them.
class NotificationWindowsTest : public ::testing::Test
{
protected:
    NotificationWindowsTest()
    {
        // The reset comes first so that SharedInstance() builds a new pool; otherwise windows and
        // environment left by an earlier test would still be in it.
        NotificationPool::ResetSharedInstance();
        m_pool = NotificationPool::SharedInstance();
        NotificationWindowEnvironment environment;
        environment.timers = m_timers;
        // Stands in for the loader by storing the request and returning null, so no picture is at
        // hand when the window opens. The window must then wait for `done`. The lambda captures
        // the fixture, so the pool may not use this environment once the fixture is gone.
        environment.loadAccountPicture = [this](unsigned accountId, const std::string& baseURL,
                                                int size, bool bordered,
                                                NotificationWindowEnvironment::PictureDone done)
        {
            m_pictureRequests.push_back({accountId, baseURL, size, bordered, std::move(done)});
            return nullptr;
        };
        m_pool->SetEnvironment(environment);
    }
    ~NotificationWindowsTest() override
    {
        // The handlers given by Show() capture the fixture, so windows a test left open are closed
        // while the counters still exist.
        for (const auto& window : m_pool->NotificationWindows())
        {
            window->Close();
        }
        // The fixture and the shared instance both own the pool. Dropping only one of them would
        // keep it alive into the next test.
        m_pool.reset();
        NotificationPool::ResetSharedInstance();
    }

    // A notice as the main window's logic shows it.
    void Show(const std::wstring& text, unsigned notifyId = 0, double timeout = 0,
              unsigned flags = 0, const std::wstring& title = L"Title")
    {
        // The two lambdas count closes by the user and clicks. Account 0 and icon type 1 at the
        // end keep these notices from asking the loader for a picture, so m_pictureRequests holds
        // only what a test requested explicitly.
        m_pool->ShowNotificationFromTrayNotification(
            text, title, notifyId, timeout, false, [this] { ++m_closed; }, [this] { ++m_clicked; },
            flags, 0, "", 1);
    }
    std::shared_ptr<Controller> Window(std::size_t index) const
    {
        const auto windows = m_pool->NotificationWindows();
        // Indexes follow the order of opening and shift down when an earlier window closes, so a
        // test that needs one window across a close has to hold its pointer. An index past the end
        // gives null.
        return index < windows.size() ? windows[index] : nullptr;
    }
    klplatform::WindowFrame FrameOf(std::size_t index) const
    {
        // Dereferences without a check, so the index must name an open window.
        return Window(index)->GetWindow()->GetFrame();
    }

    // Shared with the pool through the environment, so Advance() here fires the timers of the
    // windows.
    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::vector<PictureRequest> m_pictureRequests;
    std::shared_ptr<NotificationPool> m_pool;
    int m_closed = 0;
    int m_clicked = 0;
};

TEST_F(NotificationWindowsTest, ANoticeOfAnOpenIdReplacesTheNoticeOfItsWindow)
{
    Show(L"first", 7);
    ASSERT_EQ(m_pool->NotificationWindows().size(), 1u);
    const auto window = Window(0);
    // Holding the record keeps the object alive after the replacement. The failed lookup below
    // therefore shows that it was taken out of the record pool, not merely that it was destroyed.
    const auto firstRecord = window->GetNotificationData();
    EXPECT_TRUE(m_pool->CanBeReused(7, 1));
    EXPECT_FALSE(m_pool->CanBeReused(7, 2)) << "flag bit 0 is needed";
    EXPECT_FALSE(m_pool->CanBeReused(8, 1));
    // Id 0 stands for no id, so it can't be reused even with the flag bit set.
    EXPECT_FALSE(m_pool->CanBeReused(0, 1));

    Show(L"second", 7);
    ASSERT_EQ(m_pool->NotificationWindows().size(), 1u);
    // The same controller is kept and only its notice changes, so pointers to an open window stay
    // valid across a replacement.
    EXPECT_EQ(Window(0), window);
    EXPECT_EQ(window->GetWindow()->GetLabel("Text"), "second");
    EXPECT_FALSE(NotificationData::FindInPool(firstRecord->Identifier()))
        << "the replaced record is discarded";

    // Notices without an id never share a window.
    Show(L"anonymous");
    Show(L"anonymous");
    // One window for id 7 plus one for each of the two notices without an id makes three.
    EXPECT_EQ(m_pool->NotificationWindows().size(), 3u);
}

TEST_F(NotificationWindowsTest, AnEmptyTitleGivesTheProductTitle)
{
    Show(L"text", 0, 0, 0, L"");
    Show(L"text", 0, 0, 0, L"Own title");
    EXPECT_EQ(Window(0)->GetWindow()->GetTitle(),
              klhelper::WStringToUtf8(TranslateStringID(L"IDS_KOLMARINTH_TITLE")));
    // The comparison with the translated string would pass whatever the lookup returned, since
    // both sides could use it. The literal pins the text itself.
    EXPECT_EQ(Window(0)->GetWindow()->GetTitle(), "Kolmarinth");
    EXPECT_EQ(Window(1)->GetWindow()->GetTitle(), "Own title");
    const auto record = Window(0)->GetNotificationData();
    EXPECT_EQ(record->notificationType, 3);
    EXPECT_EQ(record->informativeText, L"text");
}

TEST_F(NotificationWindowsTest, WindowsStackDownwardsFromTheTopRightTenPointsApart)
{
    const klplatform::WindowFrame screen = klplatform::MainScreenFrame();
    Show(L"one");
    const auto first = FrameOf(0);
    // Frames have their origin at the bottom left with y growing upwards, so the top edge is y +
    // height. The first window sits 15 points in from the right edge and 10 below the top: a
    // window 60 high on a screen 900 high gets y = 830.
    EXPECT_EQ(first.x + first.width, screen.x + screen.width - 15);
    EXPECT_EQ(first.y + first.height, screen.y + screen.height - 10);
    EXPECT_EQ(Window(0)->GetWindow()->GetLevel(), Controller::kFloatingWindowLevel);
    EXPECT_TRUE(Window(0)->GetWindow()->IsVisible());

    // The second takes the first one's size, whatever its own text.
    Show(L"two\nlines");
    const auto second = FrameOf(1);
    // With equal sizes, subtracting the height and 10 leaves a gap of 10 points. A first window at
    // y 830 and 60 high puts the second at 830 - 60 - 10 = 760.
    EXPECT_EQ(second, (klplatform::WindowFrame{first.x, first.y - first.height - 10, first.width,
                                               first.height}));

    // Below the window added last among the open ones.
    Window(0)->CloseNotification();
    Show(L"three");
    // The place freed at the top isn't filled again. \"two\" is now the last open window, so
    // \"three\" goes under it and becomes index 1.
    EXPECT_EQ(FrameOf(1), (klplatform::WindowFrame{second.x, second.y - second.height - 10,
                                                   second.width, second.height}));
    // The higher index is closed first; after closing index 0 the other window would move down to
    // 0 and Window(1) would be null.
    Window(1)->CloseNotification();
    Window(0)->CloseNotification();
    ASSERT_TRUE(m_pool->NotificationWindows().empty());
    Show(L"again");
    EXPECT_EQ(FrameOf(0), first) << "back at the top with none open";
}

// A notice names its contact above its text, in the window itself: a
// notification's title bar may not show.
TEST_F(NotificationWindowsTest, TheNoticeNamesItsContactAboveItsText)
{
    Show(L"is online now.", 0, 0, 0, L"Anna Asker");
    std::vector<std::string> texts;
    kltest::CollectShownTexts(Window(0)->GetWindow()->GetContentView()->DescribeTree(), texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"Anna Asker", "is online now."}));
    // Each notice names its own.
    Show(L"is away.", 0, 0, 0, L"Ben Beispiel");
    texts.clear();
    kltest::CollectShownTexts(Window(1)->GetWindow()->GetContentView()->DescribeTree(), texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"Ben Beispiel", "is away."}));
}

TEST_F(NotificationWindowsTest, ALongerTextGrowsTheWindowDownwardsUnderItsTop)
{
    // Both calls pass id 3 with flag bit 0 set, so the second text lands in the window already
    // open and the two frames can be compared.
    Show(L"short", 3, 0, 1);
    const auto before = FrameOf(0);
    const std::wstring longText(200, L'x');
    Show(longText, 3, 0, 1);
    const auto after = FrameOf(0);
    const double lines = klplatform::TextMetrics::Measure(longText, Controller::kTextWidth).second;
    // The height is the measured height of the wrapped text plus two fixed parts, the margin and
    // the heading, while the width stays fixed. The text therefore has to be measured at the
    // controller's own text width.
    EXPECT_EQ(after.height, lines + Controller::kTextMargin + Controller::kHeadingHeight);
    EXPECT_GT(after.height, before.height);
    // Since y is the bottom edge, keeping the top in place means lowering y by as much as the
    // height grows: 40 points taller gives a y 40 points lower.
    EXPECT_EQ(after.y + after.height, before.y + before.height);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.width, before.width);
}

TEST_F(NotificationWindowsTest, AWindowClosesAfterItsTimeOutUnlessANewNoticeStopsTheTimer)
{
    Show(L"five seconds", 0, 5);
    Show(L"stays");
    // Held past the time-out, because the pool drops the window and index 0 then names \"stays\".
    const auto timed = Window(0);
    const auto record = timed->GetNotificationData();
    // The limit is checked to the millisecond: still open at 4999 ms, closed at 5000 ms.
    m_timers->Advance(std::chrono::milliseconds(4999));
    EXPECT_FALSE(timed->IsClosed());
    m_timers->Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(timed->IsClosed());
    EXPECT_FALSE(timed->GetWindow()->IsVisible());
    EXPECT_EQ(m_pool->NotificationWindows().size(), 1u);
    EXPECT_FALSE(NotificationData::FindInPool(record->Identifier()));
    EXPECT_EQ(m_closed, 0) << "a time-out is no close by the user";

    // Replaced by a notice without time-out before it is due.
    Show(L"five again", 4, 5, 1);
    m_timers->Advance(std::chrono::seconds(3));
    Show(L"no time-out", 4, 0, 1);
    m_timers->Advance(std::chrono::hours(1));
    EXPECT_EQ(m_pool->NotificationWindows().size(), 2u);
    // Checks that the replaced notice's timer was cancelled. A timer that stayed armed and was
    // ignored when it fired would leave the window open too, but would be wrong here.
    EXPECT_EQ(m_timers->Pending(), 0u);

    // A new time-out starts from the replacement.
    Show(L"two seconds", 4, 2, 1);
    // The clock is already more than an hour past the window's opening, so a time-out counted from
    // then would be due at once. It's still open after 1999 ms, which shows that counting starts
    // at the replacement.
    m_timers->Advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(m_pool->NotificationWindows().size(), 2u);
    m_timers->Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m_pool->NotificationWindows().size(), 1u);
}

TEST_F(NotificationWindowsTest, OnlyClicksLeftOfTheCloseControlRunTheAction)
{
    Show(L"click me");
    const auto window = Window(0);
    // `clicked` is the running total, not the count per click. The action runs for x below 290:
    // 289.5 raises the total to 3, while 290 and 300 leave it there.
    const struct
    {
        double x;
        int clicked;
    } cases[] = {{0, 1}, {100, 2}, {289.5, 3}, {290, 3}, {300, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        // The click is accepted on both sides of the limit; only the handler count tells whether
        // the action ran.
        EXPECT_TRUE(window->GetWindow()->Click(c.x, 10));
        EXPECT_EQ(m_clicked, c.clicked);
    }
    // As the user at the terminal.
    EXPECT_TRUE(klplatform::HandleWindowCommandLine(
        "click " + std::to_string(window->GetWindow()->GetNumber()) + " 100 5"));
    EXPECT_EQ(m_clicked, 4);
    EXPECT_EQ(m_closed, 0);
    EXPECT_FALSE(window->IsClosed()) << "a click leaves the notice open";
}

TEST_F(NotificationWindowsTest, TheCloseControlRunsTheCloseHandlerAndReleasesTheWindow)
{
    Show(L"close me");
    // Only a weak pointer is kept, and the other calls use temporaries, so the test itself never
    // prolongs the controller's life.
    std::weak_ptr<Controller> weak = Window(0);
    const std::string identifier = Window(0)->GetNotificationData()->Identifier();
    // The platform window is held on purpose, so its visibility can be read after the close. The
    // controller expiring meanwhile also shows that the platform window doesn't own its
    // controller.
    const auto window = Window(0)->GetWindow();
    EXPECT_TRUE(window->Press(Controller::kCloseButtonTitle));
    EXPECT_EQ(m_closed, 1);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(m_pool->NotificationWindows().empty());
    EXPECT_FALSE(NotificationData::FindInPool(identifier));
    EXPECT_TRUE(weak.expired()) << "nothing holds a closed window";

    // The title bar's close is the user's close too.
    Show(L"close me too");
    EXPECT_TRUE(klplatform::HandleWindowCommandLine(
        "close " + std::to_string(Window(0)->GetWindow()->GetNumber())));
    EXPECT_EQ(m_closed, 2);
    EXPECT_TRUE(m_pool->NotificationWindows().empty());
}

TEST_F(NotificationWindowsTest, DismissingAnIdClosesItsWindowsWithTheirCloseHandlers)
{
    Show(L"a", 5);
    Show(L"b", 6);
    Show(L"c");
    // \"c\" was shown with id 0, yet dismissing 0 must not close it; otherwise one call would take
    // down all notices without an id.
    m_pool->DismissNotificationWithId(0);
    EXPECT_EQ(m_pool->NotificationWindows().size(), 3u) << "0 names no notice";
    m_pool->DismissNotificationWithId(5);
    // A dismissal runs the close handler, unlike a time-out, which leaves the count at 0.
    EXPECT_EQ(m_closed, 1);
    ASSERT_EQ(m_pool->NotificationWindows().size(), 2u);
    EXPECT_EQ(Window(0)->GetNotificationData()->notificationId, 6u);
}

TEST_F(NotificationWindowsTest, ADismissFromAnotherThreadClosesOnTheMainThread)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    const auto mainThread = std::this_thread::get_id();
    // Starts as the id of no thread, so the comparison with the main thread can succeed only if
    // the close handler ran.
    std::thread::id closedOn;
    std::thread dismisser;
    // A limit of 20 seconds: if the close never arrives, the loop ends with code 1 and the test
    // fails instead of hanging. The close handler ends it with 0.
    main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
    const int code = main.RunWith(
        [&]
        {
            m_pool->ShowNotificationFromTrayNotification(
                L"dismissed", L"", 9, 0, true,
                [&]
                {
                    closedOn = std::this_thread::get_id();
                    main.loop->Stop(0);
                },
                nullptr, 1, 0, "", 1);
            // Shown at once on the main thread, so the other thread finds it.
            EXPECT_EQ(m_pool->NotificationWindows().size(), 1u);
            dismisser = std::thread([this] { m_pool->DismissNotificationWithId(9); });
        });
    // Joined after the loop has ended, not inside the callback, so the main thread stays free to
    // run the close that the other thread asks for.
    dismisser.join();
    // Taken back while `main` still exists, so later calls can't reach a loop that has been
    // destroyed.
    SetMainThreadCall(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(closedOn, mainThread);
    EXPECT_TRUE(m_pool->NotificationWindows().empty());
}

TEST_F(NotificationWindowsTest, NoticesFromAnotherThreadAreShownOnTheMainThread)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    // Starts as true, so the test also fails if the callback that clears it never runs.
    bool shownOffTheMainThread = true;
    main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
    const int code = main.RunWith(
        [&]
        {
            // The main thread is busy until the worker is done, so the
            // notice can only be queued.
            std::thread poster([this] { Show(L"from a worker", 12, 0, 1); });
            // Joining here blocks the main thread, so showing a notice from a worker must queue it
            // and return. If it waited for the main thread, the two would deadlock.
            poster.join();
            shownOffTheMainThread = !m_pool->NotificationWindows().empty();
            // Posted after the worker has queued its notice. The test relies on tasks running in
            // the order they were posted, so the notice is shown before the loop stops.
            main.loop->Post([&main] { main.loop->Stop(0); });
        });
    SetMainThreadCall(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(shownOffTheMainThread);
    ASSERT_EQ(m_pool->NotificationWindows().size(), 1u);
    EXPECT_EQ(Window(0)->GetWindow()->GetLabel("Text"), "from a worker");
}

TEST_F(NotificationWindowsTest, ThePictureIsTheNoticesImageTheAccountPictureOrTheAppIcon)
{
    // Without image or account picture: the application icon.
    Show(L"plain");
    EXPECT_EQ(Window(0)->GetImage(),
              (NotificationImage{Controller::kApplicationIconName, 0, false}));
    EXPECT_EQ(Window(0)->GetWindow()->GetLabel("Picture"), Controller::kApplicationIconName);

    // Icon type 2 with account and address: the bordered 64-point picture
    // once the loader has it.
    m_pool->ShowNotificationFromTrayNotification(L"from a buddy", L"", 0, 0, false, nullptr,
                                                 nullptr, 0, 4711, "https://pictures.test/", 2);
    ASSERT_EQ(m_pictureRequests.size(), 1u);
    EXPECT_EQ(m_pictureRequests[0].accountId, 4711u);
    EXPECT_EQ(m_pictureRequests[0].baseURL, "https://pictures.test/");
    EXPECT_EQ(m_pictureRequests[0].size, 64);
    EXPECT_TRUE(m_pictureRequests[0].bordered);
    // While the request is unanswered the image is empty, not the application icon; the icon is
    // for notices that ask for no picture.
    EXPECT_EQ(Window(1)->GetImage(), NotificationImage{});
    m_pictureRequests[0].done({"account 4711", 64, true});
    EXPECT_EQ(Window(1)->GetImage(), (NotificationImage{"account 4711", 64, true}));

    // Missing any of the three: no request.
    const struct
    {
        unsigned account;
        const char* url;
        unsigned iconType;
    } incomplete[] = {{0, "https://p/", 2}, {1, "", 2}, {1, "https://p/", 1}};
    for (const auto& c : incomplete)
    {
        m_pool->ShowNotificationFromTrayNotification(L"x", L"", 0, 0, false, nullptr, nullptr, 0,
                                                     c.account, c.url, c.iconType);
    }
    // Still the single request from above, so none of the three rows reached the loader.
    EXPECT_EQ(m_pictureRequests.size(), 1u);

    // A notice's own image wins, bordered.
    auto record = NotificationData::Create();
    record->image = {"content", 0, false};
    record->accountId = 1;
    record->accountPictureURL = "https://p/";
    record->iconType = 2;
    // The record also meets all the conditions for an account picture, so the unchanged request
    // count shows that the notice's own image is considered first. The border is set by the
    // window, as the record says false.
    m_pool->PostLegacyNotificationData(record);
    EXPECT_EQ(m_pool->Last()->GetImage(), (NotificationImage{"content", 0, true}));
    EXPECT_EQ(m_pictureRequests.size(), 1u);

    // A window closed before its picture came ignores it.
    m_pool->ShowNotificationFromTrayNotification(L"late", L"", 0, 0, false, nullptr, nullptr, 0, 2,
                                                 "https://p/", 2);
    ASSERT_EQ(m_pictureRequests.size(), 2u);
    m_pool->Last()->CloseNotification();
    // By now the pool has let go of the window and only the recorded callback is left. The
    // callback must cope with its window being closed; the test passes if the call simply returns.
    m_pictureRequests[1].done({"too late", 64, true});
}

// The loader's answer as the window shows it: an account's pixels or its
// placeholder in a picture view of the account, a picture by name in the
// image view "Picture", one at a time, in the same place at the top left;
// the snapshot of the window holds the pixels there.
TEST_F(NotificationWindowsTest, AnAccountsPixelsShowInAPictureViewBesideTheText)
{
    m_pool->ShowNotificationFromTrayNotification(L"Anna is online", L"", 0, 0, false, nullptr,
                                                 nullptr, 0, 4711, "https://pictures.test/", 2);
    ASSERT_EQ(m_pictureRequests.size(), 1u);
    const auto window = Window(0)->GetWindow();
    auto pixels = std::make_shared<klplatform::PicturePixels>();
    pixels->width = 64;
    pixels->height = 64;
    // Red above, blue below.
    for (int i = 0; i < 64 * 64; ++i)
    {
        // Pixels are 0xAARRGGBB, row by row from the top. The first 64 * 32 = 2048 are opaque red
        // and the other 2048 opaque blue, so a flipped picture would show up in the snapshot
        // below.
        pixels->argb.push_back(i < 64 * 32 ? 0xffff0000u : 0xff0000ffu);
    }
    NotificationImage picture("", 64, true);
    picture.pixels = pixels;
    m_pictureRequests[0].done(picture);
    EXPECT_EQ(Window(0)->GetImage(), picture);
    EXPECT_EQ(window->GetLabel("Picture 4711"), "64x64") << "named by the notice's account";
    EXPECT_FALSE(window->GetLabel("Picture"));

    // The first row carries an account of its own, which names the view in place of the notice's
    // account number. The second is a plain picture by name and goes back to the view \"Picture\".
    const struct
    {
        const char* name;
        bool placeholder;
        const char* account;
        const char* label;
        const char* value;
    } answers[] = {
        {"ApplicationIcon", true, "anna@loopback.test", "Picture anna@loopback.test",
         "placeholder"},
        {"ApplicationIcon", false, "", "Picture", "ApplicationIcon"},
    };
    for (const auto& answer : answers)
    {
        SCOPED_TRACE(answer.label);
        NotificationImage next(answer.name, 64, true);
        next.placeholder = answer.placeholder;
        next.account = answer.account;
        Window(0)->DidLoadAccountPicture(next);
        EXPECT_EQ(window->GetLabel(answer.label), answer.value);
        std::size_t pictureLines = 0;
        // Print() writes to standard output, so it is captured for each answer. Googletest allows
        // one capture at a time, so it must be fetched before the next round starts.
        testing::internal::CaptureStdout();
        window->Print();
        std::istringstream printed(testing::internal::GetCapturedStdout());
        for (std::string line; std::getline(printed, line);)
        {
            // rfind with position 0 matches only at the start of the line, which makes it a prefix
            // test. A view left over from the answer before would raise the count to 2.
            pictureLines += line.rfind("  Picture", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(pictureLines, 1u) << "one picture at a time";
    }

    // The loop ended on the picture by name, so the red and blue pixels are put back before the
    // snapshot is taken.
    Window(0)->DidLoadAccountPicture(picture);
    if (!kltest::PythonAvailable() || !kltest::RunPython("import PIL"))
    {
        GTEST_SKIP() << "no python3 with Pillow";
    }
    kltest::TempDir dir;
    const std::string path = dir.File("notice.png");
    const auto answer = klplatform::HandleWindowCommandLine(
        "snapshot " + std::to_string(window->GetNumber()) + " " + path);
    ASSERT_TRUE(answer.acted) << answer.refusal;
    // The 40-point picture 10 points from the top and the left: red rows 10
    // to 29, blue rows 30 to 49; white beside it.
    const auto read = kltest::RunPython(
        "import sys\n"
        "from PIL import Image\n"
        "image = Image.open(sys.argv[1]).convert('RGB')\n"
        "for x, y in ((30, 15), (30, 45), (70, 30)):\n"
        "    print('%02x%02x%02x' % image.getpixel((x, y)))\n",
        {path});
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "ff0000\n0000ff\nffffff\n");
}

TEST_F(NotificationWindowsTest, WithoutAPictureLoaderTheApplicationIconStays)
{
    // Replaces the fixture's environment with one that has an empty loader function. Account 9
    // with icon type 2 would otherwise be asked for; without a loader the icon is used at once.
    m_pool->SetEnvironment({m_timers, nullptr});
    m_pool->ShowNotificationFromTrayNotification(L"buddy", L"", 0, 0, false, nullptr, nullptr, 0, 9,
                                                 "https://p/", 2);
    EXPECT_EQ(Window(0)->GetImage().name, Controller::kApplicationIconName);
}

TEST_F(NotificationWindowsTest, WindowsStillOpenWhenThePoolGoesCloseWithoutTheirHandlers)
{
    Show(L"left open", 1);
    std::weak_ptr<Controller> weak = Window(0);
    const auto identifier = Window(0)->GetNotificationData()->Identifier();
    // Both owners have to let go before the pool is destroyed and takes its open windows and their
    // records with it.
    m_pool.reset();
    NotificationPool::ResetSharedInstance();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(NotificationData::FindInPool(identifier));
    EXPECT_EQ(m_closed, 0);
    // The fixture's destructor goes through m_pool, so it needs a pool again.
    m_pool = NotificationPool::SharedInstance();
}

// Keeps the plain addresses of the views that report a right click. They are only compared, never
// dereferenced.
class RightClickRecorder : public NotificationCenterItemViewDelegate
{
public:
    void RightMouseDownFromView(NotificationCenterItemView& view) override
    {
        views.push_back(&view);
    }
    std::vector<NotificationCenterItemView*> views;
};

TEST(NotificationCenterItemViewTest, TheItemIsHighlightedUnderTheMouseAndReportsRightClicks)
{
    NotificationCenterItemView view;
    using Fill = NotificationCenterItemView::Fill;
    EXPECT_EQ(view.DrawRect(), Fill::ControlBackground);
    view.MouseEntered();
    EXPECT_TRUE(view.NeedsDisplay());
    EXPECT_EQ(view.DrawRect(), Fill::SelectedControl);
    // Drawing clears the mark, so each change of the highlight asks for one redraw.
    EXPECT_FALSE(view.NeedsDisplay());
    view.MouseExited();
    EXPECT_TRUE(view.NeedsDisplay());
    EXPECT_EQ(view.DrawRect(), Fill::ControlBackground);

    view.RightMouseDown();  // no delegate: nothing happens
    auto delegate = std::make_shared<RightClickRecorder>();
    view.SetDelegate(delegate);
    view.RightMouseDown();
    EXPECT_EQ(delegate->views, std::vector<NotificationCenterItemView*>{&view});
    std::weak_ptr<RightClickRecorder> gone = delegate;
    delegate.reset();
    // The view refers to its delegate weakly: dropping the last owner destroys the recorder, and a
    // later right click has nobody to report to.
    view.RightMouseDown();
    EXPECT_TRUE(gone.expired());
}

// The system notification centre's path, over this platform's recorder.
class NotificationCenterPathTest : public NotificationWindowsTest
{
protected:
    // The center is one object for the whole process, so it is emptied before and after each test.
    // The derived destructor runs first, so the center is empty before the base closes windows and
    // drops the pool.
    NotificationCenterPathTest() { klplatform::UserNotificationCenter::Default().Reset(); }
    ~NotificationCenterPathTest() override
    {
        klplatform::UserNotificationCenter::Default().Reset();
    }

    static std::shared_ptr<NotificationData> Record(unsigned notifyId, bool inProgress)
    {
        auto record = NotificationData::Create();
        record->title = L"T";
        record->informativeText = L"I";
        record->notificationId = notifyId;
        record->continous = inProgress;
        return record;
    }
    klplatform::UserNotificationCenter& Center() const
    {
        return klplatform::UserNotificationCenter::Default();
    }
};

TEST_F(NotificationCenterPathTest, ThisPlatformHasNoCentreSoNoticesTakeTheWindowForm)
{
    EXPECT_FALSE(NotificationPool::NotificationCenterAvailable());
    // This entry point chooses between center and window by availability. The tests below call
    // PostNotificationCenterData() instead, which takes the center's path even though the platform
    // reports none.
    m_pool->PostNotificationData(Record(0, false));
    EXPECT_EQ(m_pool->NotificationWindows().size(), 1u);
    EXPECT_TRUE(Center().Delivered().empty());
}

TEST_F(NotificationCenterPathTest, AnArchivedRecordIsTheLiveRecordUntilDiscarded)
{
    const auto record = Record(1, false);
    const auto archive = record->Archive();
    // Compares pointers: the archive holds the identifier, and unarchiving looks up the live
    // record under it. No second record is built, so a discarded record can't be brought back from
    // its archive.
    EXPECT_EQ(NotificationData::Unarchive(archive), record);
    const std::string document(archive.begin(), archive.end());
    EXPECT_NE(document.find("<key>identifier</key>"), std::string::npos);
    EXPECT_NE(document.find(record->Identifier()), std::string::npos);
    record->Discard();
    EXPECT_FALSE(NotificationData::Unarchive(archive));

    // The malformed inputs end at different stages: nothing to parse, a tag cut short, a root that
    // is no dictionary, and an identifier that is no string. Each gives null.
    for (const std::string& malformed :
         {std::string(), std::string("<plist"), std::string("<plist><string>x</string></plist>"),
          std::string("<plist><dict><key>identifier</key><integer>1</integer></dict></plist>")})
    {
        SCOPED_TRACE(malformed);
        EXPECT_FALSE(NotificationData::Unarchive({malformed.begin(), malformed.end()}));
    }

    klplatform::UserNotification notification;
    notification.userInfo["other"] = {1, 2};
    SetNotificationData(notification, nullptr);
    EXPECT_EQ(notification.userInfo.count("other"), 1u) << "nothing attached for no record";
    EXPECT_FALSE(GetNotificationData(notification));
    const auto attached = Record(2, false);
    SetNotificationData(notification, attached);
    // \"other\" was in the map before, so a size of 1 means that attaching a record replaces the
    // whole userInfo instead of adding to it.
    EXPECT_EQ(notification.userInfo.size(), 1u);
    EXPECT_EQ(GetNotificationData(notification), attached);
}

TEST_F(NotificationCenterPathTest, PlistlibReadsTheArchiveAndWritesOneThatNamesTheRecord)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3's plistlib is the outside reader";
    }
    const auto record = Record(1, false);
    const auto archive = record->Archive();
    const auto read = kltest::RunPython(
        "import plistlib, sys\n"
        "value = plistlib.loads(sys.argv[1].encode())\n"
        "print(sorted(value.keys()), value['identifier'])\n",
        {std::string(archive.begin(), archive.end())});
    ASSERT_TRUE(read);
    // The key list is compared as well, so the archive may hold nothing besides the identifier.
    EXPECT_EQ(*read, "['identifier'] " + record->Identifier() + "\n");

    const auto written = kltest::RunPython(
        "import plistlib, sys\n"
        "sys.stdout.write(plistlib.dumps({'identifier': sys.argv[1]}).decode())\n",
        {record->Identifier()});
    ASSERT_TRUE(written);
    // plistlib writes its own header and layout, so the reader has to accept property lists that
    // Archive() did not format itself.
    EXPECT_EQ(NotificationData::Unarchive({written->begin(), written->end()}), record);
    record->Discard();
}

TEST_F(NotificationCenterPathTest, ActivatingANoticeRunsItsActionOnceAndRemovesIt)
{
    const auto record = Record(3, false);
    int actions = 0;
    record->actionHandler = [&actions] { ++actions; };
    m_pool->PostNotificationCenterData(record);
    // A copy of the list, so the serial can still be used after the center has removed the notice.
    // The second Activate() with that serial finds nothing and returns false, which keeps the
    // action at one run.
    const auto delivered = Center().Delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].title, "T");
    EXPECT_EQ(delivered[0].informativeText, "I");
    EXPECT_FALSE(delivered[0].hasActionButton);
    EXPECT_TRUE(m_pool->ShouldPresent(delivered[0]));
    EXPECT_TRUE(Center().Activate(delivered[0].serial));
    EXPECT_FALSE(Center().Activate(delivered[0].serial));
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(Center().Delivered().empty());
    EXPECT_FALSE(NotificationData::FindInPool(record->Identifier()));
}

TEST_F(NotificationCenterPathTest, InProgressNoticesLeaveTheDeliveredListOnDelivery)
{
    const auto done = Record(4, false);
    const auto otherId = Record(5, true);
    m_pool->PostNotificationCenterData(done);
    m_pool->PostNotificationCenterData(otherId);
    EXPECT_EQ(Center().Delivered().size(), 1u) << "an in-progress notice removes itself";
    const auto progress = Record(4, true);
    m_pool->PostNotificationCenterData(progress);
    ASSERT_EQ(Center().Delivered().size(), 1u);
    // `progress` shares id 4 with `done`, yet only `progress` goes. Removal on delivery therefore
    // has to match the record itself; matching by notification id would take the finished notice
    // away too.
    EXPECT_EQ(GetNotificationData(Center().Delivered()[0]), done);
    EXPECT_FALSE(NotificationData::FindInPool(progress->Identifier()));
    EXPECT_FALSE(NotificationData::FindInPool(otherId->Identifier()));
    EXPECT_TRUE(NotificationData::FindInPool(done->Identifier()));
    done->Discard();
}

}  // namespace
}  // namespace klgui
