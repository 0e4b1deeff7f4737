#include "app/mainwindow/TrayNotification.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "gui/edition/mainwindow/CMainWindow.h"
#include "gui/mainwindow/notifications/NotificationPool.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/edition/MainWindowFixture.h"
#include "tests/gui/support/ManualTimerSource.h"

namespace klgui
{
namespace
{

// The main window's logic over a fresh notification pool whose windows close
// on a manual clock.
class TrayNotificationTest : public ::testing::Test
{
protected:
    TrayNotificationTest()
    {
        NotificationPool::ResetSharedInstance();
        m_pool = NotificationPool::SharedInstance();
        m_pool->SetEnvironment({m_timers, nullptr});
    }
    ~TrayNotificationTest() override
    {
        for (const auto& window : m_pool->NotificationWindows())
        {
            window->Close();
        }
        m_pool.reset();
        NotificationPool::ResetSharedInstance();
    }

    static std::shared_ptr<TrayNotificationData> Record(const std::wstring& text,
                                                        std::uint32_t flags)
    {
        auto record = std::make_shared<TrayNotificationData>();
        record->text = text;
        record->flags = flags;
        return record;
    }
    std::size_t OpenWindows() const { return m_pool->NotificationWindows().size(); }

    kltest::MainWindowFixture m_mainWindow;
    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<NotificationPool> m_pool;
};

TEST_F(TrayNotificationTest, TheBuilderFillsItsRecordAndChains)
{
    TrayNotification builder;
    const auto& record = *builder.GetData();
    EXPECT_EQ(record.identifier, 0u);
    EXPECT_EQ(record.kind, 2);
    EXPECT_EQ(record.iconType, 1);
    EXPECT_EQ(record.timeoutMilliseconds, 7000u) << "the BuddyNotificationTimeout default";
    m_mainWindow.Set(L"BuddyNotificationTimeout", 1500);
    EXPECT_EQ(TrayNotification().GetData()->timeoutMilliseconds, 1500u);

    builder.SetText(L"text").SetSecondaryText(L"partner").SetTimeout(20000).SetFlagAndState();
    EXPECT_EQ(record.text, L"text");
    EXPECT_EQ(record.infoTitle, L"partner");
    EXPECT_EQ(record.timeoutMilliseconds, 20000u);
    EXPECT_EQ(record.flags, 2u);
    EXPECT_EQ(record.state, 3);
    builder.Show();
    ASSERT_EQ(OpenWindows(), 1u);
    EXPECT_EQ(m_pool->Last()->GetWindow()->GetTitle(), "partner");
    EXPECT_EQ(m_pool->Last()->GetWindow()->GetLabel("Text"), "text");
}

TEST_F(TrayNotificationTest, FlagBitZeroLetsARecordUpdateItsWindowElseASecondOpens)
{
    const struct
    {
        std::uint32_t flags;
        bool sharesTheWindow;
    } cases[] = {{1, true}, {3, true}, {0, false}, {2, false}};
    std::uint32_t expectedFirstId = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        const auto record = Record(L"first", c.flags);
        TrayNotification::Show(record);
        EXPECT_EQ(record->identifier, expectedFirstId) << "fresh ids count up from 1";
        record->text = L"second";
        TrayNotification::Show(record);
        EXPECT_EQ(record->identifier, c.sharesTheWindow ? expectedFirstId : expectedFirstId + 1);
        ASSERT_EQ(OpenWindows(), c.sharesTheWindow ? 1u : 2u);
        EXPECT_EQ(m_pool->Last()->GetWindow()->GetLabel("Text"), "second");
        for (const auto& window : m_pool->NotificationWindows())
        {
            window->Close();
        }
        expectedFirstId = record->identifier + 1;
    }
}

TEST_F(TrayNotificationTest, TheRecordGivesTimeOutStateAndHandlersToTheWindow)
{
    const auto record = Record(L"transfer", 1);
    record->timeoutMilliseconds = 2500;
    record->state = 1;
    record->accountId = 77;
    record->accountPictureURL = "https://pictures.test/";
    int closed = 0;
    int clicked = 0;
    record->closeHandler = [&closed] { ++closed; };
    record->clickHandler = [&clicked] { ++clicked; };
    TrayNotification::Show(record);
    const auto window = m_pool->Last();
    ASSERT_TRUE(window);
    const auto shown = window->GetNotificationData();
    EXPECT_TRUE(shown->continous);
    EXPECT_DOUBLE_EQ(shown->notificationTimeout, 2.5);
    EXPECT_EQ(shown->notificationId, 1u);
    EXPECT_EQ(shown->notificationType, 3);
    EXPECT_EQ(shown->accountId, 77u);
    EXPECT_EQ(shown->accountPictureURL, "https://pictures.test/");
    EXPECT_EQ(shown->title, L"Kolmarinth");
    window->MouseDown(10);
    EXPECT_EQ(clicked, 1);
    m_timers->Advance(std::chrono::milliseconds(2499));
    EXPECT_EQ(OpenWindows(), 1u);
    m_timers->Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(OpenWindows(), 0u);
    EXPECT_EQ(closed, 0);

    // Without actions a click and a close do nothing more than close.
    const auto bare = Record(L"bare", 0);
    TrayNotification::Show(bare);
    m_pool->Last()->MouseDown(10);
    TrayNotification::Dismiss(bare->identifier);
    EXPECT_EQ(OpenWindows(), 0u);

    record->timeoutMilliseconds = 0;
    record->identifier = 0;
    TrayNotification::Show(record);
    TrayNotification::Dismiss(record->identifier);
    EXPECT_EQ(closed, 1) << "a dismiss runs the record's close action";
    EXPECT_EQ(OpenWindows(), 0u);
}

TEST_F(TrayNotificationTest, WithoutAMainWindowNothingIsShown)
{
    SetMainWindow(nullptr);
    const auto record = Record(L"nobody", 1);
    TrayNotification::Show(record);
    TrayNotification::Show(nullptr);
    TrayNotification::Dismiss(1);
    TrayNotification().SetText(L"x").Show();
    EXPECT_EQ(record->identifier, 0u);
    EXPECT_EQ(OpenWindows(), 0u);
    SetMainWindow(m_mainWindow.m_mainWindow);
}

TEST_F(TrayNotificationTest, ARecordUpdatedAgainBeforeItsWindowOpenedKeepsOneWindow)
{
    // A transfer's progress from a worker: the updates come faster than the
    // main thread opens the first window.
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    const auto record = Record(L"0 %", 1 | 2);
    std::vector<std::uint32_t> ids;
    main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
    const int code = main.RunWith(
        [&]
        {
            std::thread worker(
                [&]
                {
                    for (const wchar_t* text : {L"0 %", L"50 %", L"100 %"})
                    {
                        record->text = text;
                        TrayNotification::Show(record);
                        ids.push_back(record->identifier);
                    }
                });
            worker.join();
            main.loop->Post([&main] { main.loop->Stop(0); });
        });
    SetMainThreadCall(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 1, 1}));
    ASSERT_EQ(OpenWindows(), 1u);
    EXPECT_EQ(m_pool->Last()->GetWindow()->GetLabel("Text"), "100 %");

    // Once shown, the ID is reusable only while its window is open.
    m_pool->Last()->Close();
    EXPECT_FALSE(m_pool->CanBeReused(1, 1));
}

TEST_F(TrayNotificationTest, NoticesFromSeveralThreadsGetIdsOfTheirOwn)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25;
    std::vector<std::shared_ptr<TrayNotificationData>> records;
    for (int i = 0; i < kThreads * kPerThread; ++i)
    {
        records.push_back(Record(L"n", 0));
    }
    main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
    const int code = main.RunWith(
        [&]
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
            {
                threads.emplace_back(
                    [&records, t]
                    {
                        for (int i = 0; i < kPerThread; ++i)
                        {
                            TrayNotification::Show(records[t * kPerThread + i]);
                        }
                    });
            }
            for (auto& thread : threads)
            {
                thread.join();
            }
            // The windows open on this thread, after this unit of work.
            main.loop->Post([&main] { main.loop->Stop(0); });
        });
    SetMainThreadCall(nullptr);
    EXPECT_EQ(code, 0);
    std::set<std::uint32_t> ids;
    for (const auto& record : records)
    {
        ids.insert(record->identifier);
    }
    EXPECT_EQ(ids.size(), records.size());
    EXPECT_EQ(*ids.begin(), 1u);
    EXPECT_EQ(*ids.rbegin(), static_cast<std::uint32_t>(records.size()));
    EXPECT_EQ(OpenWindows(), records.size());
}

}  // namespace
}  // namespace klgui
