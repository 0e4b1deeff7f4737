#include "settings/network/CClientMID.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/text/TextConversion.h"
#include "settings/network/MACAddressSelectionMac.h"
#include "settings/store/Settings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/support/FixedIdentitySource.h"
#include "tests/support/SettingsTestHome.h"

namespace
{

using klhelper::BaseSettingsKeys::MIDBetaVersion;
using klhelper::BaseSettingsKeys::MIDVersion;
using klnetwork::CClientMID;

using kltest::FixedIdentitySource;

class CClientMIDTest : public ::testing::Test
{
protected:
    std::shared_ptr<CClientMID> MakeIdentity()
    {
        auto identity = std::make_shared<CClientMID>(
            std::make_shared<klnetwork::MACAddressSelectionMac>(), m_settings);
        identity->AddSource(std::make_shared<FixedIdentitySource>(0, L"zero text"));
        identity->AddSource(std::make_shared<FixedIdentitySource>(-1, L"minus one text"));
        return identity;
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<klhelper::Settings> m_settings = std::make_shared<klhelper::Settings>(
        klhelper::kMachineSettingsKind,
        std::vector<std::shared_ptr<klhelper::ISettingsConverter>>{});
};

TEST_F(CClientMIDTest, TheConfiguredVersionChoosesTheText)
{
    struct Case
    {
        int configured;
        int version;
        std::wstring text;
    };
    for (const Case& c : {Case{0, 0, L"zero text"}, Case{-1, -1, L"minus one text"},
                          Case{-2, -2, L""}, Case{4, 0, L"zero text"}})
    {
        SCOPED_TRACE(c.configured);
        m_settings->SetProperty(MIDVersion, c.configured, false, klhelper::ChangedByUser);
        const auto identity = MakeIdentity();
        identity->UpdateAll();
        EXPECT_EQ(c.version, identity->GetVersion());
        EXPECT_EQ(c.text, identity->GetMIDString());
        // The effective version is written back.
        EXPECT_EQ(c.version, m_settings->GetInt(MIDVersion));
    }
}

TEST_F(CClientMIDTest, SetVersionRewritesTheSetting)
{
    const auto identity = MakeIdentity();
    identity->UpdateAll();
    identity->SetVersion(-1);
    EXPECT_EQ(-1, m_settings->GetInt(MIDVersion));
    identity->SetVersion(3);
    EXPECT_EQ(0, m_settings->GetInt(MIDVersion));
    EXPECT_EQ(L"zero text", identity->GetMIDString());
}

TEST_F(CClientMIDTest, BetaVersionIsOnlyRead)
{
    m_settings->SetProperty(MIDBetaVersion, 7, false, klhelper::ChangedByUser);
    const auto identity = MakeIdentity();
    identity->UpdateAll();
    EXPECT_EQ(7, identity->GetStoredBetaVersion());
    EXPECT_EQ(7, m_settings->GetInt(MIDBetaVersion));
}

TEST_F(CClientMIDTest, CreateInstanceStoresTheProcessWideIdentityOfThisMachine)
{
    const auto identity = CClientMID::CreateInstance(m_settings);
    EXPECT_EQ(identity, klhelper::MID::GetInstance());
    EXPECT_EQ(0, identity->GetVersion());
    const std::string text = klhelper::WStringToUtf8(identity->GetMIDString());
    EXPECT_TRUE(std::regex_match(text, std::regex("0x([0-9a-f]{12})?_.+_MacVersion"))) << text;
    klhelper::MID::SetInstance(nullptr);
}

// A version-0 source whose text changes with every question.
class CountingIdentitySource : public klhelper::MIDHandling
{
public:
    CountingIdentitySource() : MIDHandling(nullptr) {}
    std::wstring ComputeMIDString() override { return L"text " + std::to_wstring(++m_calls); }
    int GetMIDVersion() override { return 0; }

private:
    int m_calls = 0;
};

TEST_F(CClientMIDTest, AChangedClientICRecomputesTheTextAndRewritesTheVersion)
{
    auto identity = std::make_shared<CClientMID>(
        std::make_shared<klnetwork::MACAddressSelectionMac>(), m_settings);
    identity->AddSource(std::make_shared<CountingIdentitySource>());
    identity->AddSource(std::make_shared<FixedIdentitySource>(-1, L"minus one text"));
    m_settings->SetProperty(MIDVersion, -1, false, klhelper::ChangedByUser);
    CClientMID::Install(identity);
    EXPECT_EQ(L"text 1", identity->GetAllMIDs().at(0));
    EXPECT_EQ(L"minus one text", identity->GetMIDString());

    // Someone else wrote another version meanwhile; the change puts the
    // identity's own back.
    m_settings->SetProperty(MIDVersion, -2, false, klhelper::ChangedByUser);
    m_settings->SetProperty(klhelper::BaseSettingsKeys::ClientIC, 1234, false,
                            klhelper::ChangedByLogic);
    EXPECT_EQ(L"text 2", identity->GetAllMIDs().at(0));
    EXPECT_EQ(-1, m_settings->GetInt(MIDVersion));

    // Once the identity is gone, a change is harmless.
    klhelper::MID::SetInstance(nullptr);
    identity.reset();
    m_settings->SetProperty(klhelper::BaseSettingsKeys::ClientIC, 99, false,
                            klhelper::ChangedByLogic);
}

}  // namespace
