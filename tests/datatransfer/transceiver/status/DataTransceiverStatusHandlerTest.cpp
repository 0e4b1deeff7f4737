#include <gtest/gtest.h>

#include "app/text/TranslateStringID.h"

#include <string>
#include <vector>

#include "datatransfer/transceiver/IDataTransceiverLogDriver.h"
#include "datatransfer/transceiver/ITransmission.h"
#include "datatransfer/transceiver/status/ClipboardTransferStatusHandler.h"

namespace kldatatransceiver
{
namespace
{
using namespace std::chrono_literals;

struct ManualClock
{
    StatusTime now = StatusTime(std::chrono::seconds(1700000000));
    void Advance(std::chrono::milliseconds step) { now += step; }
};

class RecordingDriver : public IDataTransceiverLogDriver
{
public:
    explicit RecordingDriver(std::uint32_t id) : m_id(id) {}
    std::uint32_t GetId() const override { return m_id; }
    std::shared_ptr<void> CreateStatusEntry() override
    {
        ++entries;
        return std::make_shared<int>(0);
    }
    void Signal(std::uint32_t first, std::uint32_t second) override
    {
        signals.push_back(first * 1000 + second);
    }
    void Show(const std::shared_ptr<DataTransceiverStatus>&, const std::wstring& message,
              const std::wstring& title, std::uint32_t displayMilliseconds,
              const std::function<void()>& cancel) override
    {
        shown.push_back(message + L"|" + std::to_wstring(displayMilliseconds));
        lastTitle = title;
        lastCancel = cancel;
    }

    int entries = 0;
    std::vector<std::uint32_t> signals;
    std::vector<std::wstring> shown;
    std::wstring lastTitle;
    std::function<void()> lastCancel;

private:
    const std::uint32_t m_id;
};

class FakeTransmission : public ITransmission
{
public:
    void StopTransmission(std::uint32_t id) override { stopped.push_back(id); }
    std::uint32_t GetTransmissionId() const override { return 9; }
    std::vector<std::uint32_t> stopped;
};

// The handler's rules with a text of its own and every status shown by
// driver 1 only.
class TestStatusHandler : public DataTransceiverStatusHandler
{
public:
    TestStatusHandler(const std::shared_ptr<Drivers>& drivers, ManualClock& clock)
        : DataTransceiverStatusHandler(7, drivers, [&clock] { return clock.now; })
    {
    }
    std::wstring GetProgressFormat() const override { return format; }
    std::wstring GetCancelText() const override { return L"Cancel"; }
    std::uint32_t DecideDriver(const std::shared_ptr<DataTransceiverStatus>&,
                               std::uint32_t driver) const override
    {
        ++decisions;
        return driver == 1 ? 1 : 0;
    }
    std::wstring format = L"%1% %%";
    mutable int decisions = 0;
};

struct Fixture
{
    ManualClock clock;
    std::shared_ptr<RecordingDriver> shows = std::make_shared<RecordingDriver>(1);
    std::shared_ptr<RecordingDriver> hides = std::make_shared<RecordingDriver>(5);
    std::shared_ptr<TestStatusHandler> handler = std::make_shared<TestStatusHandler>(
        std::make_shared<DataTransceiverStatusHandler::Drivers>(
            DataTransceiverStatusHandler::Drivers{shows, hides}),
        clock);
    std::shared_ptr<FakeTransmission> transmission = std::make_shared<FakeTransmission>();

    void Create(std::uint64_t total, bool flag = true)
    {
        handler->CreateStatus(1, transmission, 9, total, 0x100000002, flag);
        ASSERT_TRUE(handler->AddItem(9, 0, 1, 2, L"item"));
    }
};

TEST(DataTransceiverStatusHandlerTest, PercentageOfTheItemsAgainstTheTotal)
{
    const struct
    {
        std::uint64_t total;
        std::vector<std::uint32_t> bytes;
        std::uint32_t percent;
    } cases[] = {{200, {50}, 25}, {200, {25, 25}, 25}, {200, {300}, 100},
                 {0, {10}, 0},    {3, {1}, 33},        {~0ull, {~0u}, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.total);
        Fixture f;
        f.handler->CreateStatus(1, f.transmission, 9, c.total, 0, true);
        for (std::uint32_t i = 0; i < c.bytes.size(); ++i)
        {
            f.handler->AddItem(9, i, 0, 0, L"");
            f.handler->AddItemBytes(9, i, c.bytes[i]);
        }
        EXPECT_EQ(f.handler->GetStatus(9)->GetPercentage(), c.percent);
    }
}

TEST(DataTransceiverStatusHandlerTest, ASlowTransferReportsAtMostOnceASecondAndAtItsEnd)
{
    for (const std::uint32_t code : {6u, 2u})
    {
        SCOPED_TRACE(code);
        Fixture f;
        f.Create(1000);
        EXPECT_EQ(f.shows->entries, 1);
        EXPECT_EQ(f.hides->entries, 1);
        f.handler->AddItemBytes(9, 0, 100);
        f.clock.Advance(3000ms);
        f.handler->AddItemBytes(9, 0, 100);  // exactly three seconds: still silent
        EXPECT_TRUE(f.shows->shown.empty());
        f.clock.Advance(1ms);
        f.handler->AddItemBytes(9, 0, 100);
        f.clock.Advance(500ms);
        f.handler->AddItemBytes(9, 0, 100);  // within the second
        f.clock.Advance(501ms);
        f.handler->AddItemBytes(9, 0, 100);
        EXPECT_TRUE(f.handler->FinishStatus(9, code));
        EXPECT_FALSE(f.handler->FinishStatus(9, code));
        const std::wstring last = code == 6 ? L"100 %|1000" : L"50 %|1000";
        EXPECT_EQ(f.shows->shown, (std::vector<std::wstring>{L"30 %|60000", L"50 %|60000", last}));
        EXPECT_TRUE(f.hides->shown.empty());
        EXPECT_EQ(f.handler->decisions, 2);  // once per driver, never again
        EXPECT_EQ(f.shows->lastTitle, L"Cancel");
    }
}

TEST(DataTransceiverStatusHandlerTest, AFastTransferNeverShowsANotice)
{
    Fixture f;
    f.Create(1000);
    f.handler->AddItemBytes(9, 0, 600);
    f.clock.Advance(5000ms);
    f.handler->AddItemBytes(9, 0, 100);
    f.clock.Advance(5000ms);
    f.handler->AddItemBytes(9, 0, 100);
    EXPECT_TRUE(f.handler->FinishStatus(9, 6));
    EXPECT_TRUE(f.shows->shown.empty());
}

TEST(DataTransceiverStatusHandlerTest, ItemStatesFinishAStatusWithoutFlagOnly)
{
    Fixture f;
    f.Create(10, false);
    EXPECT_TRUE(f.handler->SetItemState(9, 0, 4));
    EXPECT_FALSE(f.handler->GetStatus(9));

    f.Create(10, true);
    EXPECT_TRUE(f.handler->SetItemState(9, 0, 4));
    ASSERT_TRUE(f.handler->GetStatus(9));
    EXPECT_EQ(f.handler->GetStatus(9)->GetItem(0)->GetState(), 4u);
    EXPECT_FALSE(f.handler->SetItemState(8, 0, 4));
    EXPECT_FALSE(f.handler->AddItemBytes(8, 0, 4));
    EXPECT_FALSE(f.handler->AddItem(8, 0, 0, 0, L""));
}

TEST(DataTransceiverStatusHandlerTest, CancelStopsALiveTargetAndDriversGetSignals)
{
    Fixture f;
    f.Create(1000);
    f.clock.Advance(3001ms);
    f.handler->AddItemBytes(9, 0, 1);
    ASSERT_EQ(f.shows->shown.size(), 1u);
    f.shows->lastCancel();
    EXPECT_EQ(f.transmission->stopped, (std::vector<std::uint32_t>{9}));
    EXPECT_EQ(f.handler->GetStatus(9)->GetCancelTargetId(), 9u);

    f.handler->ForwardToDriver(5, 3, 4);
    f.handler->ForwardToDriver(6, 3, 4);
    EXPECT_EQ(f.hides->signals, (std::vector<std::uint32_t>{3004}));

    f.transmission.reset();
    EXPECT_EQ(f.handler->GetStatus(9)->GetCancelTargetId(), 0u);
    f.shows->lastCancel();  // the target is gone: nothing happens

    f.handler->RemoveLogDriver(f.shows);
    f.clock.Advance(2000ms);
    f.handler->AddItemBytes(9, 0, 1);
    EXPECT_EQ(f.shows->shown.size(), 1u);
}

TEST(DataTransceiverStatusHandlerTest, AFormatWithoutPlaceholderGivesAnEmptyNotice)
{
    Fixture f;
    f.handler->format = L"no placeholder";
    f.Create(1000);
    f.clock.Advance(3001ms);
    f.handler->AddItemBytes(9, 0, 1);
    EXPECT_EQ(f.shows->shown, (std::vector<std::wstring>{L"|60000"}));
}

TEST(ClipboardTransferStatusHandlerTest, DriversShowStatusesByTheirFlag)
{
    const ClipboardTransferStatusHandler handler(nullptr);
    EXPECT_EQ(handler.GetKind(), 4u);
    EXPECT_EQ(handler.GetProgressFormat(), TranslateStringID(L"IDS_CLIPBOARD_SENDING"));
    const auto withFlag =
        std::make_shared<DataTransceiverStatus>(1, std::weak_ptr<ITransmission>(), true,
                                                klhelper::ParticipantIdentifier(), 0, StatusTime());
    const auto withoutFlag =
        std::make_shared<DataTransceiverStatus>(1, std::weak_ptr<ITransmission>(), false,
                                                klhelper::ParticipantIdentifier(), 0, StatusTime());
    const std::uint32_t expected[][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (std::uint32_t driver = 1; driver <= 4; ++driver)
    {
        SCOPED_TRACE(driver);
        EXPECT_EQ(handler.DecideDriver(withFlag, driver), expected[driver - 1][0]);
        EXPECT_EQ(handler.DecideDriver(withoutFlag, driver), expected[driver - 1][1]);
    }
}

}  // namespace
}  // namespace kldatatransceiver
