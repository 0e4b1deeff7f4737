#include "settings/userdefaults/UserDefaultsMirror.h"

#include <gtest/gtest.h>

#include <limits>

#include <boost/signals2/connection.hpp>

#include "settings/store/PropertyHandler.h"
#include "settings/store/Settings.h"
#include "settings/store/SettingsDomainBase.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/SettingsTestHome.h"

namespace
{
using klhelper::ByteArrayTuple;
using klhelper::PropertyValue;
using klhelper::Settings;

// Knows exactly the keys its settings object has registered.
class SettingsResolver : public KLUserDefaultsSettingsResolving
{
public:
    explicit SettingsResolver(std::shared_ptr<Settings> settings) : m_settings(std::move(settings))
    {
    }
    std::shared_ptr<klhelper::ISettings> SettingsForProperty(const std::wstring& key,
                                                             std::uint64_t* propertyType) override
    {
        ++questions;
        if (!m_settings->IsPropertyRegistered(key))
        {
            return nullptr;
        }
        if (propertyType)
        {
            *propertyType = m_settings->GetPropertyFlags(key).ToUInt64();
        }
        return m_settings;
    }
    std::set<std::wstring> KnownProperies() override
    {
        std::set<std::wstring> keys;
        m_settings->ForEachProperty([&keys](const std::wstring& key, const auto&, const auto&)
                                    { keys.insert(key); },
                                    false);
        return keys;
    }
    int questions = 0;

private:
    std::shared_ptr<Settings> m_settings;
};

std::shared_ptr<Settings> NewSettings()
{
    return std::make_shared<Settings>(klhelper::kUserSettingsKind,
                                      std::vector<std::shared_ptr<klhelper::ISettingsConverter>>());
}

ByteArrayTuple Bytes(std::initializer_list<std::uint8_t> bytes)
{
    const std::vector<std::uint8_t> copy(bytes);
    return ByteArrayTuple::Copy(copy.data(), static_cast<std::uint32_t>(copy.size()));
}

class UserDefaultsMirrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_settings->RegisterProperty(L"Double", 0.25, 0x40000012, 0x01);
        m_settings->RegisterProperty(L"Int", 7, 0x40000012, 0x02);
        m_settings->RegisterProperty(L"Int64", std::int64_t{1} << 40, 0x40000012, 0x04);
        m_settings->RegisterProperty(L"Text", L"plain", 0x40000012, 0x08);
        m_settings->RegisterProperty(L"Secret", L"hidden", 0x40000012, 0x88);
        m_settings->RegisterProperty(L"Flag", true, 0x40000012, 0x10);
        m_settings->RegisterProperty(L"Data", Bytes({1, 2}), 0x40000012, 0xA0);
        m_settings->RegisterProperty(L"Ints", std::vector<int>{1, 2}, 0x40000012, 0xC2);
        m_settings->RegisterProperty(L"Texts", std::vector<std::wstring>{L"a"}, 0x40000012, 0x48);
        m_settings->RegisterProperty(L"Flags", std::vector<bool>{true}, 0x40000012, 0x50);
        m_settings->RegisterProperty(L"DataList", std::vector<ByteArrayTuple>{Bytes({9})},
                                     0x40000012, 0x60);
        m_settings->RegisterProperty(L"EmptyInts", std::vector<int>(), 0x40000012, 0x42);
        m_settings->RegisterProperty(L"Int64List", std::vector<std::int64_t>{1}, 0x40000012, 0x44);
        m_mirror.AddSettingsResolver(m_resolver);
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<Settings> m_settings = NewSettings();
    std::shared_ptr<SettingsResolver> m_resolver = std::make_shared<SettingsResolver>(m_settings);
    KLUserDefaults m_mirror;
};

TEST_F(UserDefaultsMirrorTest, ObjectsFollowTheValueTypeWord)
{
    const std::vector<std::pair<const wchar_t*, PropertyValue>> cases = {
        {L"Double", 0.25},
        {L"Int", 7},
        {L"Int64", std::int64_t{1} << 40},
        {L"Text", L"plain"},
        {L"Secret", L"hidden"},
        {L"Flag", true},
        {L"Data", Bytes({1, 2})},
        {L"Ints", std::vector<int>{1, 2}},
        {L"Texts", std::vector<std::wstring>{L"a"}},
        {L"Flags", std::vector<bool>{true}},
        {L"DataList", std::vector<ByteArrayTuple>{Bytes({9})}},
        {L"Int64List", PropertyValue()},
        {L"Unknown", PropertyValue()},
    };
    for (const auto& [key, expected] : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(key));
        EXPECT_EQ(m_mirror.ObjectForKey(key), expected);
        EXPECT_EQ(m_mirror.DefaultObjectForKey(key), expected);
    }
    m_settings->SetProperty(L"Int", 8, false, klhelper::ChangedByUser);
    EXPECT_EQ(m_mirror.ObjectForKey(L"Int"), PropertyValue(8));
    EXPECT_EQ(m_mirror.DefaultObjectForKey(L"Int"), PropertyValue(7));
}

TEST_F(UserDefaultsMirrorTest, WritesConvertTheObjectToTheKeysKind)
{
    struct Case
    {
        const wchar_t* key;
        PropertyValue object;
        PropertyValue expected;
    };
    const std::vector<Case> cases = {
        {L"Int", PropertyValue(), 0},
        {L"Text", PropertyValue(), L""},
        {L"Data", PropertyValue(), ByteArrayTuple()},
        {L"Ints", PropertyValue(), std::vector<int>()},
        {L"Int", L"42 apples", 42},
        {L"Int", 3.9, 3},
        {L"Double", 2, 2.0},
        {L"Flag", L"yes", true},
        {L"Flag", L"0", false},
        {L"Int64", true, std::int64_t{1}},
        {L"Ints", std::vector<bool>{true, false}, std::vector<int>{1, 0}},
        {L"Texts", std::vector<int>{5}, std::vector<std::wstring>()},
        // No text reading of a number: the value stays.
        {L"Secret", 5, L"hidden"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(c.key));
        m_mirror.SetObjectForKey(c.object, c.key);
        EXPECT_EQ(m_settings->GetPropertyValue(c.key), c.expected);
    }
    m_mirror.SetObjectForKey(1, L"Unknown");
    EXPECT_FALSE(m_settings->IsPropertyRegistered(L"Unknown"));
}

TEST_F(UserDefaultsMirrorTest, TypedGettersLookAtTheObjectsClass)
{
    EXPECT_FALSE(m_mirror.BoolForKey(L"Text"));
    EXPECT_TRUE(m_mirror.BoolForKey(L"Flag"));
    EXPECT_EQ(m_mirror.IntegerForKey(L"Double"), 0);
    EXPECT_EQ(m_mirror.IntegerForKey(L"Int64"), std::int64_t{1} << 40);
    EXPECT_DOUBLE_EQ(m_mirror.DoubleForKey(L"Int"), 7.0);
    EXPECT_EQ(m_mirror.StringForKey(L"Text"), std::optional<std::wstring>(L"plain"));
    EXPECT_EQ(m_mirror.StringForKey(L"Int"), std::nullopt);
    EXPECT_TRUE(m_mirror.DataForKey(L"Data").has_value());
    EXPECT_EQ(m_mirror.StringArrayForKey(L"EmptyInts"),
              std::optional<std::vector<std::wstring>>(std::vector<std::wstring>()));
    EXPECT_EQ(m_mirror.StringArrayForKey(L"Ints"), std::nullopt);
    EXPECT_EQ(m_mirror.StringArrayForKey(L"Texts"),
              std::optional<std::vector<std::wstring>>(std::vector<std::wstring>{L"a"}));
    m_mirror.SetUnsignedInteger(12, L"Int");
    EXPECT_EQ(m_mirror.UnsignedIntegerForKey(L"Int"), 12u);
    m_mirror.SetBool(false, L"Flag");
    EXPECT_FALSE(m_settings->GetBool(L"Flag"));
}

// A double reads as the 64-bit integer it truncates to, as far as one holds it.
TEST_F(UserDefaultsMirrorTest, IntegerOfADoubleIsTruncatedWithinTheRange)
{
    const struct
    {
        double value;
        std::int64_t integer;
    } cases[] = {
        {-2.7, -2},
        {9.21e18, 9210000000000000000},
        {-9.21e18, -9210000000000000000},
        {9.3e18, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        m_mirror.SetDouble(c.value, L"Double");
        EXPECT_EQ(m_mirror.IntegerForKey(L"Double"), c.integer);
    }
}

TEST_F(UserDefaultsMirrorTest, ResolversAreAskedInTheOrderTheyWereAdded)
{
    auto second = NewSettings();
    second->RegisterProperty(L"Int", 99, 0x40000012, 0x02);
    second->RegisterProperty(L"OnlySecond", L"second", 0x40000012, 0x08);
    auto secondResolver = std::make_shared<SettingsResolver>(second);
    m_mirror.AddSettingsResolver(secondResolver);

    EXPECT_EQ(m_mirror.ObjectForKey(L"Int"), PropertyValue(7));
    EXPECT_EQ(secondResolver->questions, 0);
    EXPECT_EQ(m_mirror.ObjectForKey(L"OnlySecond"), PropertyValue(L"second"));
    EXPECT_EQ(secondResolver->questions, 1);
    const std::set<std::wstring> known = m_mirror.KnownProperties();
    EXPECT_EQ(known.count(L"OnlySecond"), 1u);
    EXPECT_EQ(known.count(L"Texts"), 1u);
}

TEST_F(UserDefaultsMirrorTest, EnforcedKeysAreReportedAndNotWritten)
{
    auto enforced = std::make_shared<klhelper::SettingsDomainBase>(klhelper::Enforced, "Policy", 1,
                                                                   klhelper::SettingsDomainUUID{});
    enforced->SetValue(L"Int", 11);
    m_settings->GetPropertyHandler()->AddEnforcedDomain(enforced);

    EXPECT_TRUE(m_mirror.IsEnforcedForKey(L"Int"));
    EXPECT_TRUE(m_mirror.Enforced().IsEnforcedForKey(L"Int"));
    EXPECT_EQ(m_mirror.ValueForKeyPath(L"enforced.Int"), PropertyValue(true));
    EXPECT_EQ(m_mirror.ValueForKeyPath(L"enforced.Text"), PropertyValue(false));
    EXPECT_EQ(m_mirror.ValueForKeyPath(L"enforced.Unknown"), PropertyValue(false));
    m_mirror.SetInteger(5, L"Int");
    EXPECT_EQ(m_mirror.IntegerForKey(L"Int"), 11);

    // The enforced handler keeps its own observation records.
    m_mirror.Enforced().AddObserver(L"Int", [](const std::wstring&) {});
    EXPECT_EQ(m_mirror.Enforced().GetKLUserDefaultsObserver().ObservationInfos().count(L"Int"), 1u);
    EXPECT_TRUE(m_mirror.GetKLUserDefaultsObserver().ObservationInfos().empty());
}

TEST_F(UserDefaultsMirrorTest, ObserversAreCountedAndNoticesStopWithTheLast)
{
    int notices = 0;
    std::vector<KLKeyValueObservable::ObserverToken> tokens;
    for (int i = 0; i < 3; ++i)
    {
        tokens.push_back(m_mirror.AddObserver(L"Int",
                                              [&notices](const std::wstring& key)
                                              {
                                                  EXPECT_EQ(key, L"Int");
                                                  ++notices;
                                              }));
    }
    const auto infos = m_mirror.GetKLUserDefaultsObserver().ObservationInfos();
    ASSERT_EQ(infos.count(L"Int"), 1u);
    const std::shared_ptr<KLUserDefaultsObservationInfo> info = infos.at(L"Int");
    EXPECT_EQ(info->NumberOfObservers(), 3u);

    m_settings->SetProperty(L"Int", 1, false, klhelper::ChangedByUser);
    EXPECT_EQ(notices, 3);

    m_mirror.RemoveObserver(tokens[0], L"Int");
    m_mirror.RemoveObserver(tokens[1], L"Int");
    EXPECT_TRUE(info->CallbackConnection()->connected());
    m_mirror.RemoveObserver(tokens[2], L"Int");
    EXPECT_FALSE(info->CallbackConnection()->connected());
    EXPECT_TRUE(m_mirror.GetKLUserDefaultsObserver().ObservationInfos().empty());
    m_mirror.RemoveObserver(tokens[2], L"Int");
    EXPECT_EQ(info->NumberOfObservers(), 0u);

    m_settings->SetProperty(L"Int", 2, false, klhelper::ChangedByUser);
    EXPECT_EQ(notices, 3);
}

TEST_F(UserDefaultsMirrorTest, UnknownKeysAreDeferredUntilTheirResolverArrives)
{
    EXPECT_EQ(m_mirror.RegisterDefaultForChangeNotifications(L""), nullptr);
    EXPECT_EQ(m_mirror.RegisterDefaultForChangeNotifications(L"Later"), nullptr);

    int notices = 0;
    const auto token =
        m_mirror.AddObserver(L"Later", [&notices](const std::wstring&) { ++notices; });
    m_mirror.AddObserver(L"AlsoLater", [&notices](const std::wstring&) { ++notices; });
    m_mirror.RemoveObserver(token, L"Later");
    KLUserDefaultsObserver& observer = m_mirror.GetKLUserDefaultsObserver();
    EXPECT_EQ(observer.DeferredObservationKeyPaths(),
              (std::set<std::wstring>{L"AlsoLater", L"Later"}));
    EXPECT_TRUE(observer.ObservationInfos().empty());

    auto machine = NewSettings();
    machine->RegisterProperty(L"Later", 0, 0x40000011, 0x02);
    machine->RegisterProperty(L"AlsoLater", 0, 0x40000011, 0x02);
    m_mirror.AddSettingsResolver(std::make_shared<SettingsResolver>(machine));
    m_mirror.RegisterDeferredObservationKeyPaths();
    m_mirror.RegisterDeferredObservationKeyPaths();

    const auto infos = observer.ObservationInfos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos.at(L"Later")->NumberOfObservers(), 1u);
    EXPECT_EQ(infos.at(L"AlsoLater")->NumberOfObservers(), 1u);
    EXPECT_EQ(observer.DeferredObservationKeyPaths().size(), 2u);

    machine->SetProperty(L"AlsoLater", 4, false, klhelper::ChangedByUser);
    EXPECT_EQ(notices, 1);
}

TEST_F(UserDefaultsMirrorTest, NoNoticeReachesADestroyedMirror)
{
    auto mirror = std::make_unique<KLUserDefaults>();
    mirror->AddSettingsResolver(m_resolver);
    int notices = 0;
    mirror->AddObserver(L"Int", [&notices](const std::wstring&) { ++notices; });
    m_settings->SetProperty(L"Int", 1, false, klhelper::ChangedByUser);
    mirror.reset();
    m_settings->SetProperty(L"Int", 2, false, klhelper::ChangedByUser);
    EXPECT_EQ(notices, 1);
}

TEST(KLUserDefaultsSharedTest, ResetGivesANewMirrorWithOnlyTheUserSettingsResolver)
{
    kltest::SettingsTestHome home;
    auto userSettings = NewSettings();
    KLUserDefaults::SetUserSettingsResolverFactory(
        [userSettings] { return std::make_shared<SettingsResolver>(userSettings); });
    KLUserDefaults::ResetKLUserDefaults();

    const std::shared_ptr<KLUserDefaults> first = KLUserDefaults::GetKLUserDefaults();
    EXPECT_EQ(KLUserDefaults::GetKLUserDefaults(), first);
    first->AddSettingsResolver(std::make_shared<SettingsResolver>(NewSettings()));
    EXPECT_EQ(first->SettingsResolver().size(), 2u);

    KLUserDefaults::ResetKLUserDefaults();
    const std::shared_ptr<KLUserDefaults> second = KLUserDefaults::GetKLUserDefaults();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->SettingsResolver().size(), 1u);

    KLUserDefaults::ResetKLUserDefaults();
    KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
}

}  // namespace
