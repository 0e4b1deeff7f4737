#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "datatransfer/transceiver/transmission/TransmissionControl.h"
#include "datatransfer/transceiver/transmission/Transmitter.h"
#include "datatransfer/transceiver/transmission/items/ExtendedData.h"
#include "datatransfer/transceiver/transmission/items/NSDataStream.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"

namespace kldatatransceiver
{
namespace
{

TEST(TransmissionControlTest, ScalesWithTheTotalSizeOnlyWithDynamicFeatures)
{
    struct Case
    {
        std::uint64_t total;
        std::uint32_t packageSize;
        std::uint32_t sendAhead;
    };
    const Case cases[] = {
        {0, 32255, 15},
        {10'000'000, 4 * 32255, 15},
        {1'000'000'000, 1'032'160, 120},
        {100'000'000'000, 1'032'160, 120},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.total);
        TransmissionControl control(TransmissionControl::ModeDataStream, 2);
        EXPECT_EQ(1u, control.GetBundling());
        control.SetDynamicChunksByTotalSize(c.total);
        EXPECT_EQ(c.packageSize, control.GetPackageSize());
        EXPECT_EQ(c.sendAhead, control.GetSendAhead());
    }

    kltest::LogFileCapture log;
    for (const auto& [mode, version] : {std::pair<std::uint32_t, std::uint32_t>{2, 1}, {1, 2}})
    {
        TransmissionControl control(mode, version);
        EXPECT_EQ(0u, control.GetBundling());
        control.SetDynamicChunksByTotalSize(1'000'000'000);
        control.SetPackageSize(100);
        control.SetSendAhead(3);
        control.SetBundling(1);
        EXPECT_EQ(32255u, control.GetPackageSize());
        EXPECT_EQ(15u, control.GetSendAhead());
        EXPECT_EQ(0u, control.GetBundling());
    }
    EXPECT_EQ(2u, log.CountContaining("no dynamic package size and send ahead supported"));
    EXPECT_EQ(2u, log.CountContaining("no dynamic package size supported"));
    EXPECT_EQ(2u, log.CountContaining("no dynamic send ahead supported"));
    EXPECT_EQ(2u, log.CountContaining("no bundling of data supported"));
}

// Records the transmitter's events, with copies of the package bytes.
struct TransmitterEventLog
{
    struct Entry
    {
        std::uint32_t type;
        std::vector<std::uint8_t> bytes;
        std::vector<klhelper::ByteArrayTuple> extras;
    };

    void Add(const TransmitterEvent& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({event.type,
                           std::vector<std::uint8_t>(event.data, event.data + event.length),
                           event.extras});
        changed.notify_all();
    }

    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries.size();
    }

    std::vector<std::uint32_t> Types() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::uint32_t> types;
        for (const auto& entry : entries)
        {
            types.push_back(entry.type);
        }
        return types;
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
};

klhelper::ByteArrayTuple PackageBytes(std::uint32_t size)
{
    auto bytes = klhelper::ByteArrayTuple::Allocate(size);
    for (std::uint32_t i = 0; i < size; ++i)
    {
        bytes.Data()[i] = static_cast<std::uint8_t>(i % 251);
    }
    return bytes;
}

struct TransmitterFixture : ::testing::Test
{
    std::shared_ptr<Transmitter> Make(std::uint32_t mode = TransmissionControl::ModeFileStream)
    {
        control = std::make_shared<TransmissionControl>(mode, 2);
        return std::make_shared<Transmitter>([this](const TransmitterEvent& e) { log.Add(e); }, 5,
                                             77, control, klhelper::ParticipantIdentifier());
    }

    // Waits until `count` events arrived and then a moment more, long enough
    // for the thread to have sent anything the window still allowed.
    bool WaitForEvents(std::size_t count)
    {
        return kltest::WaitUntil([&] { return log.Count() >= count; });
    }

    TransmitterEventLog log;
    std::shared_ptr<TransmissionControl> control;
};

TEST_F(TransmitterFixture, PausesAfterTheSixteenthUnacknowledgedPackage)
{
    auto transmitter = Make();
    transmitter->SetData(std::make_shared<NSDataStream>(PackageBytes(32255 * 40)));
    transmitter->Transmit(0, Transmitter::kFirstItem, 0, {});
    ASSERT_TRUE(WaitForEvents(16));
    // The window is shut: the thread waits for an acknowledgement and sends
    // nothing more (it stopped right after the 16th package).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(16u, log.Count());
    EXPECT_TRUE(transmitter->IsTransmitting());

    transmitter->Ack();
    ASSERT_TRUE(WaitForEvents(17));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(17u, log.Count());
    EXPECT_EQ(17u * 32255, transmitter->GetBytesSent());

    // Acknowledging everything lets the rest go: 40 full packages, an empty
    // last one, then the end.
    for (int i = 0; i < 40; ++i)
    {
        transmitter->Ack();
    }
    ASSERT_TRUE(WaitForEvents(42));
    const auto types = log.Types();
    EXPECT_EQ(std::vector<std::uint32_t>(41, TransmitterEvent::Package),
              std::vector<std::uint32_t>(types.begin(), types.begin() + 41));
    EXPECT_EQ(TransmitterEvent::LastPackageSent, types.back());
    EXPECT_TRUE(log.entries[40].bytes.empty());
    EXPECT_FALSE(transmitter->IsTransmitting());
}

TEST_F(TransmitterFixture, PackagesCarryTheSourceBytesAndEndWithAShortOne)
{
    struct Case
    {
        std::uint32_t size;
        std::vector<std::size_t> lengths;
    };
    const Case cases[] = {{32255, {32255, 0}}, {100, {100}}, {0, {0}}, {40000, {32255, 7745}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        log.entries.clear();
        auto transmitter = Make();
        const auto data = PackageBytes(c.size);
        transmitter->SetData(std::make_shared<NSDataStream>(data));
        transmitter->Transmit(0, Transmitter::kFirstItem, 0, {});
        ASSERT_TRUE(WaitForEvents(c.lengths.size() + 1));
        std::vector<std::uint8_t> joined;
        std::vector<std::size_t> lengths;
        for (std::size_t i = 0; i < c.lengths.size(); ++i)
        {
            EXPECT_EQ(TransmitterEvent::Package, log.entries[i].type);
            lengths.push_back(log.entries[i].bytes.size());
            joined.insert(joined.end(), log.entries[i].bytes.begin(), log.entries[i].bytes.end());
        }
        EXPECT_EQ(c.lengths, lengths);
        EXPECT_EQ(TransmitterEvent::LastPackageSent, log.entries[c.lengths.size()].type);
        ASSERT_EQ(c.size, joined.size());
        EXPECT_TRUE(klhelper::ByteArrayTuple::Copy(joined.data(), c.size).ContentEquals(data));
    }
}

TEST_F(TransmitterFixture, AbortReportsOnlyWhileRunningAndRestartsCleanly)
{
    auto transmitter = Make();
    transmitter->SetData(std::make_shared<NSDataStream>(PackageBytes(32255 * 20)));
    transmitter->Transmit(0, Transmitter::kFirstItem, 0, {});
    ASSERT_TRUE(WaitForEvents(16));
    transmitter->Abort();
    EXPECT_EQ(TransmitterEvent::Aborted, log.Types().back());
    EXPECT_FALSE(transmitter->IsTransmitting());
    EXPECT_FALSE(transmitter->HasData());

    const std::size_t before = log.Count();
    transmitter->Abort();
    EXPECT_EQ(before, log.Count());

    // A new source on the same transmitter: counters start again at 0.
    log.entries.clear();
    transmitter->SetData(std::make_shared<NSDataStream>(PackageBytes(10)));
    transmitter->Transmit(0, 0, 0, {});
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ((std::vector<std::uint32_t>{1, 2}), log.Types());

    transmitter->SignalNoData();
    EXPECT_EQ(TransmitterEvent::NoData, log.Types().back());
}

TEST_F(TransmitterFixture, AnOwnerMayDropTheTransmitterFromItsCallback)
{
    // Only the callback's holder keeps the transmitter once the test has let
    // go of its own reference; the callback drops it on the thread.
    std::shared_ptr<Transmitter> holder;
    std::atomic<bool> released{false};
    std::atomic<bool> dropped{false};
    std::mutex mutex;
    std::vector<std::uint32_t> types;
    control = std::make_shared<TransmissionControl>(1, 2);
    holder = std::make_shared<Transmitter>(
        [&](const TransmitterEvent& event)
        {
            std::size_t seen = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                types.push_back(event.type);
                seen = types.size();
            }
            if (event.type == TransmitterEvent::Package && seen == 3)
            {
                kltest::WaitUntil([&] { return released.load(); });
                const bool last = holder.use_count() == 1;
                holder.reset();
                dropped = last;
            }
        },
        1, 2, control, klhelper::ParticipantIdentifier());
    std::weak_ptr<Transmitter> watch = holder;
    {
        auto keep = holder;
        keep->SetData(std::make_shared<NSDataStream>(PackageBytes(32255 * 10)));
        keep->Transmit(0, 0, 0, {});
    }
    released = true;
    // Set once the destructor, run on the transmitter's thread, has returned.
    ASSERT_TRUE(kltest::WaitUntil([&] { return dropped.load(); }));
    EXPECT_TRUE(watch.expired());
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(TransmitterEvent::Aborted, types[3]);
}

// A source of several small items that may be bundled.
class ItemSource : public ITransmissionData
{
public:
    explicit ItemSource(std::vector<std::uint32_t> sizes) : m_sizes(std::move(sizes)) {}
    void Open() override {}
    void Close() override {}
    void SelectItem(std::uint32_t index) override
    {
        m_index = index;
        m_offset = 0;
    }
    std::uint32_t GetItemCount() override { return static_cast<std::uint32_t>(m_sizes.size()); }
    void StoreCopy(const std::wstring&) override {}
    std::uint64_t GetTotalSize() override { return 0; }
    std::uint64_t GetItemSize() override { return m_sizes.at(m_index); }
    LegacyFileInfo GetFileInfo() override { return LegacyFileInfo(); }
    void Rewind() override {}
    ReadStatus Read(std::uint8_t* destination, std::uint32_t maximum,
                    std::uint32_t& length) override
    {
        const std::uint32_t left = m_sizes.at(m_index) - m_offset;
        length = left < maximum ? left : maximum;
        std::fill(destination, destination + length, static_cast<std::uint8_t>(m_index));
        m_offset += length;
        return ReadOk;
    }
    bool SupportsBundling() override { return true; }

private:
    std::vector<std::uint32_t> m_sizes;
    std::uint32_t m_index = 0;
    std::uint32_t m_offset = 0;
};

TEST_F(TransmitterFixture, SmallFollowingItemsRideOnTheLastPackage)
{
    auto transmitter = Make(TransmissionControl::ModeDataStream);
    // 100 + (12 + 50) + (12 + 0) fit; 32200 more would reach the package size.
    transmitter->SetData(
        std::make_shared<ItemSource>(std::vector<std::uint32_t>{100, 50, 0, 32200, 1}));
    transmitter->Transmit(9, 0, 0, {});
    ASSERT_TRUE(WaitForEvents(2));
    ASSERT_EQ(2u, log.entries[0].extras.size());
    const auto first = ExtendedData::Parse(log.entries[0].extras[0]);
    EXPECT_EQ(9u, first.GetFormat());
    EXPECT_EQ(1u, first.GetIndex());
    EXPECT_EQ(50u, first.GetData().Length());
    EXPECT_EQ(1, first.GetData().Data()[0]);
    const auto second = ExtendedData::Parse(log.entries[0].extras[1]);
    EXPECT_EQ(2u, second.GetIndex());
    EXPECT_EQ(0u, second.GetData().Length());
    EXPECT_EQ(100u, transmitter->GetBytesSent());

    // Without the bundling switch nothing rides along.
    log.entries.clear();
    auto plain = Make(TransmissionControl::ModeFileStream);
    plain->SetData(std::make_shared<ItemSource>(std::vector<std::uint32_t>{100, 50}));
    plain->Transmit(9, 0, 0, {});
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_TRUE(log.entries[0].extras.empty());
}

}  // namespace
}  // namespace kldatatransceiver
