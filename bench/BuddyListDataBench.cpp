// The contact list's download of 5,000 entries in 50 groups, with a machine
// under each contact, read by the list-data reader into the group, entry
// and machine records, beside the bare walk of the same bytes with the
// length-prefixed field readers alone (each field read as its kind and
// dropped: the least any reader of the form does). The two run in
// alternating batches within one benchmark, so that both see the same
// machine, and the benchmark prints both times and the ratio. A second
// benchmark reads the same download into a fresh contact tree, as the
// receiver does (with the legacy cipher's decryption of each entry's
// password and note).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes/ByteRangeReadBuffer.h"
#include "core/bytes/LengthPrefixedFields.h"
#include "gui/contacts/receive/BuddyListDataReader.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "tests/support/gui/BuddyListDataWriter.h"

namespace
{

constexpr std::uint32_t kGroups = 50;
constexpr std::uint32_t kEntriesPerGroup = 100;
// Of each group's entries, the first ones are contacts (each signed in on
// one machine), the others computers.
constexpr std::uint32_t kContactsPerGroup = 80;
constexpr int kBatch = 4;

std::string DownloadOf5000Entries()
{
    kltest::BuddyListDataWriter list;
    std::uint32_t entryID = 1000;
    for (std::uint32_t g = 1; g <= kGroups; ++g)
    {
        list.Group()
            .U32(17, g)
            .Text(10, L"Group " + std::to_wstring(g))
            .U32(65, 1)
            .Flag(79, false)
            .Flag(80, g % 2 == 0)
            .Field(89, std::string(48, '\x5A'))
            .U32(57, 1)
            .U32(58, 2);
        for (std::uint32_t e = 0; e < kEntriesPerGroup; ++e, ++entryID)
        {
            const bool contact = e < kContactsPerGroup;
            list.Entry()
                .U32(18, entryID)
                .U32(17, g)
                .U32(7, contact ? 0 : 100000000 + entryID)
                .U32(24, contact ? 500000 + entryID : 0)
                .Text(9, L"Partner " + std::to_wstring(entryID))
                .U32(25, entryID % 3)
                .U32(27, 1)
                .U32(28, 6)
                .Field(35, std::string(32, '\x11'))
                .Field(36, std::string(48, '\x22'))
                .U32(40, 0x1F)
                .U32(45, 1)
                .Flag(50, true)
                .U32(60, 3);
            if (contact)
            {
                list.Text(8, L"partner" + std::to_wstring(entryID) + L"@example.org")
                    .Text(33, L"Partner")
                    .Field(114, "https://pictures.example/a/");
                list.Machine()
                    .U32(18, entryID)
                    .U32(7, 200000000 + entryID)
                    .U32(26, 900000 + entryID)
                    .U32(39, 1)
                    .U32(40, 0x1F)
                    .U32(45, 1);
            }
        }
    }
    return list.Bytes();
}

// The reader's records, kept as the download would keep them.
struct KeepingVisitor : klgui::BuddyListDataVisitor
{
    void OnGroup(const klbuddytypes::GroupRecord& group) override { groups.push_back(group); }
    void OnEntry(const klbuddytypes::EntryRecord& entry) override { entries.push_back(entry); }
    void OnMachine(const klbuddytypes::MachineRecord& machine) override
    {
        machines.push_back(machine);
    }

    std::vector<klbuddytypes::GroupRecord> groups;
    std::vector<klbuddytypes::EntryRecord> entries;
    std::vector<klbuddytypes::MachineRecord> machines;
};

enum class Kind
{
    UInt32,
    Flag,
    Text,
    NarrowText,
    Block,
};

// The kinds of the fields that the fixture uses.
Kind KindOf(int tag)
{
    switch (tag)
    {
        case 79:
        case 80:
        case 50:
            return Kind::Flag;
        case 8:
        case 9:
        case 10:
        case 33:
            return Kind::Text;
        case 114:
            return Kind::NarrowText;
        case 35:
        case 36:
        case 89:
            return Kind::Block;
        default:
            return Kind::UInt32;
    }
}

// Every field read with its reader, the record tags passed over; the
// number of fields.
std::size_t BareWalk(const std::string& bytes)
{
    klhelper::ByteRangeReadBuffer buffer(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                         bytes.size());
    std::size_t fields = 0;
    for (int tag = buffer.sbumpc(); tag != std::char_traits<char>::eof(); tag = buffer.sbumpc())
    {
        if (tag == 19 || tag == 20 || tag == 21)
        {
            continue;
        }
        ++fields;
        switch (KindOf(tag))
        {
            case Kind::UInt32:
                benchmark::DoNotOptimize(klhelper::ReadUInt32Field(buffer));
                break;
            case Kind::Flag:
                benchmark::DoNotOptimize(klhelper::ReadBoolField(buffer));
                break;
            case Kind::Text:
                benchmark::DoNotOptimize(klhelper::ReadStringField(buffer));
                break;
            case Kind::NarrowText:
                benchmark::DoNotOptimize(klhelper::ReadByteStringField(buffer));
                break;
            case Kind::Block:
                benchmark::DoNotOptimize(klhelper::ReadBufferField(buffer));
                break;
        }
    }
    return fields;
}

std::size_t ReadRecords(const std::string& bytes)
{
    KeepingVisitor visitor;
    klgui::BuddyListDataReader::Read(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size(), false, visitor);
    benchmark::DoNotOptimize(visitor.entries.data());
    return visitor.groups.size() + visitor.entries.size() + visitor.machines.size();
}

// Time: the reader into records. Counters: both times per download (ms) and
// the ratio reader / bare walk.
void BM_BuddyListDataBesideBareWalk(benchmark::State& state)
{
    const std::string bytes = DownloadOf5000Entries();
    const std::size_t records = ReadRecords(bytes);
    const std::size_t expected = kGroups + kGroups * kEntriesPerGroup + kGroups * kContactsPerGroup;
    if (records != expected || BareWalk(bytes) == 0)
    {
        state.SkipWithError("the reader did not read every record");
        return;
    }

    using Clock = std::chrono::steady_clock;
    Clock::duration readerTime{};
    Clock::duration walkTime{};
    std::int64_t downloads = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            benchmark::DoNotOptimize(ReadRecords(bytes));
        }
        const Clock::time_point middle = Clock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            benchmark::DoNotOptimize(BareWalk(bytes));
        }
        const Clock::time_point end = Clock::now();
        readerTime += middle - start;
        walkTime += end - middle;
        downloads += kBatch;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count() / kBatch);
    }
    const auto perDownloadMs = [downloads](Clock::duration total)
    { return std::chrono::duration<double, std::milli>(total).count() / downloads; };
    state.counters["reader_ms"] = perDownloadMs(readerTime);
    state.counters["bare_walk_ms"] = perDownloadMs(walkTime);
    state.counters["ratio"] = perDownloadMs(readerTime) / perDownloadMs(walkTime);
    state.SetItemsProcessed(state.iterations() * kGroups * kEntriesPerGroup);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_BuddyListDataBesideBareWalk)->UseManualTime()->Unit(benchmark::kMillisecond);

// Time: one whole download into an empty tree (the tree's release after
// each is not timed).
void BM_BuddyListDownloadIntoTheTree(benchmark::State& state)
{
    const std::string bytes = DownloadOf5000Entries();
    const klhelper::BCommand command = kltest::ListDataCommand(8, bytes);
    klbuddytypes::tAccountProperties account;
    account.accountID = 4711;
    for (auto _ : state)
    {
        auto root = klgui::CBListRoot::Create(nullptr);
        root->SetAccountProperties(account);
        klgui::CBListRoot::SetInstance(root);
        const auto start = std::chrono::steady_clock::now();
        klgui::CBuddyClientReceive::UpdateBuddylist(command, true, false);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (root->GetChildCount() != kGroups ||
            !root->GetItem(1000 + kGroups * kEntriesPerGroup - 1))
        {
            state.SkipWithError("the tree did not take every record");
            break;
        }
        klgui::CBListRoot::SetInstance(nullptr);
    }
    klgui::CBListRoot::SetInstance(nullptr);
    state.SetItemsProcessed(state.iterations() * kGroups * kEntriesPerGroup);
}
BENCHMARK(BM_BuddyListDownloadIntoTheTree)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
