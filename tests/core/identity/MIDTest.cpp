#include "core/identity/MID.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/identity/MACAddressSelection.h"
#include "core/identity/MIDHandling.h"

namespace
{

using klhelper::MID;

class NoSelection : public klhelper::MACAddressSelection
{
public:
    void SelectAdapters() override {}
};

class FixedSource : public klhelper::MIDHandling
{
public:
    FixedSource(int version, std::wstring text)
        : MIDHandling(nullptr), m_version(version), m_text(std::move(text))
    {
    }
    std::wstring ComputeMIDString() override
    {
        ++asked;
        return m_text;
    }
    int GetMIDVersion() override { return m_version; }
    int asked = 0;

private:
    int m_version;
    std::wstring m_text;
};

// Keeps the "stored" version in a plain field and records every store.
class RecordingMID : public MID
{
public:
    RecordingMID() : MID(std::make_shared<NoSelection>()) {}
    void ApplyStoredVersion() override { SetVersion(storedVersion); }
    void StoreVersion() override { stores.push_back(GetVersion()); }
    int GetStoredBetaVersion() override { return 0; }

    int storedVersion = 0;
    std::vector<int> stores;
};

TEST(MIDTest, StartsWithAnEmptyTextOfVersionZero)
{
    RecordingMID mid;
    EXPECT_EQ(L"", mid.GetMIDString());
    EXPECT_EQ(0, mid.GetVersion());
    EXPECT_EQ((std::map<int, std::wstring>{{0, L""}}), mid.GetAllMIDs());
    EXPECT_TRUE(mid.stores.empty());
}

TEST(MIDTest, SetVersionKeepsZeroAndBelowAndStoresTheEffectiveVersion)
{
    struct Case
    {
        int requested;
        int effective;
    };
    for (const Case c : {Case{3, 0}, Case{1, 0}, Case{0, 0}, Case{-1, -1}, Case{-7, -7}})
    {
        SCOPED_TRACE(c.requested);
        RecordingMID mid;
        mid.AddSource(std::make_shared<FixedSource>(0, L"zero"));
        mid.UpdateAll();
        mid.stores.clear();
        mid.SetVersion(c.requested);
        EXPECT_EQ(c.effective, mid.GetVersion());
        EXPECT_EQ(std::vector<int>{c.effective}, mid.stores);
        // Only version 0 has a text here.
        EXPECT_EQ(c.effective == 0 ? L"zero" : L"", mid.GetMIDString());
    }
}

TEST(MIDTest, UpdateAllCollectsEverySourceAndAppliesTheStoredVersion)
{
    RecordingMID mid;
    mid.storedVersion = -1;
    mid.AddSource(std::make_shared<FixedSource>(0, L"first zero"));
    mid.AddSource(std::make_shared<FixedSource>(-1, L"minus one"));
    mid.AddSource(std::make_shared<FixedSource>(0, L"second zero"));
    mid.UpdateAll();

    // The later source of a version wins.
    EXPECT_EQ((std::map<int, std::wstring>{{-1, L"minus one"}, {0, L"second zero"}}),
              mid.GetAllMIDs());
    EXPECT_EQ(-1, mid.GetVersion());
    EXPECT_EQ(L"minus one", mid.GetMIDString());
    EXPECT_EQ(std::vector<int>{-1}, mid.stores);
}

TEST(MIDTest, UpdateVersionZeroAsksOnlyVersionZeroSources)
{
    RecordingMID mid;
    auto zero = std::make_shared<FixedSource>(0, L"zero");
    auto other = std::make_shared<FixedSource>(-2, L"minus two");
    mid.AddSource(zero);
    mid.AddSource(other);
    mid.UpdateAll();
    mid.stores.clear();

    mid.UpdateVersionZero();
    EXPECT_EQ(2, zero->asked);
    EXPECT_EQ(1, other->asked);
    EXPECT_EQ(L"minus two", mid.GetAllMIDs().at(-2));
    EXPECT_EQ(std::vector<int>{0}, mid.stores);
}

TEST(MIDTest, TheProcessWideInstanceIsWhatWasStored)
{
    EXPECT_EQ(nullptr, MID::GetInstance());
    auto mid = std::make_shared<RecordingMID>();
    MID::SetInstance(mid);
    EXPECT_EQ(mid, MID::GetInstance());
    MID::SetInstance(nullptr);
    EXPECT_EQ(nullptr, MID::GetInstance());
}

}  // namespace
