#include <gtest/gtest.h>

#include "codec/keyboard/KeyCodeMap.h"
#include "codec/keyboard/UnicodeKeyMap.h"
#include "platform/keyboard/AuthPluginNotices.h"
#include "platform/keyboard/KeyboardLayouts.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/codec/KeyCombinations.h"

namespace klshared
{
namespace
{

using kltest::MakeKeyCombination;

bool Same(const KeyCombination& a, const KeyCombination& b)
{
    return a.keyCode == b.keyCode && a.deadKeyCode == b.deadKeyCode &&
           a.modifierFlags == b.modifierFlags && a.deadKeyModifierFlags == b.deadKeyModifierFlags;
}

class UnicodeKeyMapTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        klplatform::KeyboardLayoutSelection::Instance().SetPhysicalType(
            klplatform::PhysicalKeyboardType::ANSI);
    }
};

TEST_F(UnicodeKeyMapTest, TheUSLayoutTypesEachCharacterWithItsSimplestCombination)
{
    UnicodeKeyMap map(klplatform::kUSKeyboardLayoutId);
    struct Case
    {
        std::uint16_t unicode;
        KeyCombination first;
    };
    const Case cases[] = {
        {u'a', MakeKeyCombination(0)},
        {u'A', MakeKeyCombination(0, kCarbonShiftKey)},
        {u' ', MakeKeyCombination(49)},
        {u'~', MakeKeyCombination(50, kCarbonShiftKey)},
        {0xE5, MakeKeyCombination(0, kCarbonOptionKey)},
        // e acute: the Option-e dead key, then e without modifiers.
        {0xE9, MakeKeyCombination(14, 0, 14, kCarbonOptionKey)},
        {0xC9, MakeKeyCombination(14, kCarbonShiftKey, 14, kCarbonOptionKey)},
        {0xF1, MakeKeyCombination(45, 0, 45, kCarbonOptionKey)},
        {0xFF, MakeKeyCombination(16, 0, 32, kCarbonOptionKey)},
        // The accent alone: written by the dead key and space.
        {0xB4, MakeKeyCombination(49, 0, 14, kCarbonOptionKey)},
        // Typed on the keypad's key only when no other key has it: '.' is on
        // key 47 as well, which comes first.
        {u'.', MakeKeyCombination(47)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.unicode);
        const auto entry = map.MappingForUnicode(c.unicode);
        ASSERT_TRUE(entry);
        const auto first = entry->FirstCombination();
        ASSERT_TRUE(first);
        EXPECT_TRUE(Same(*first, c.first)) << first->Description();
    }
    // Control characters never get an entry.
    for (std::uint16_t unit = 0; unit < 32; ++unit)
    {
        EXPECT_FALSE(map.MappingForUnicode(unit)) << unit;
    }
    // A grave accent exists plainly (key 50) and through its dead key with
    // space: typed plainly.
    EXPECT_TRUE(Same(*map.MappingForUnicode(u'`')->FirstCombination(), MakeKeyCombination(50)));
    EXPECT_FALSE(map.MappingForUnicode(0x263A));
}

TEST_F(UnicodeKeyMapTest, OnAnISOKeyboardTheExtraKeyIsTheLastResort)
{
    klplatform::KeyboardLayoutSelection::Instance().SetPhysicalType(
        klplatform::PhysicalKeyboardType::ISO);
    UnicodeKeyMap map(klplatform::kISOKeyboardLayoutId);
    // Only key 10 writes the plus-minus sign.
    EXPECT_TRUE(Same(*map.MappingForUnicode(0xB1)->FirstCombination(),
                     MakeKeyCombination(10, kCarbonOptionKey)));
    // The tilde is on key 10 and on key 50 with the same modifiers.
    const auto tilde = map.MappingForUnicode(u'~');
    // (The key order never calls key 10 equal to itself, so its combinations
    // in every modifier state are kept.)
    EXPECT_EQ(tilde->KeyCombinations().size(), 4u);
    EXPECT_TRUE(Same(*tilde->FirstCombination(), MakeKeyCombination(50, kCarbonShiftKey)));
    // Fewer modifiers still win over the key order.
    EXPECT_TRUE(Same(*map.MappingForUnicode(0xA7)->FirstCombination(), MakeKeyCombination(10)));
    // The US map of an ANSI keyboard has no key 10 at all.
    klplatform::KeyboardLayoutSelection::Instance().SetPhysicalType(
        klplatform::PhysicalKeyboardType::ANSI);
    UnicodeKeyMap ansi(klplatform::kISOKeyboardLayoutId);
    EXPECT_FALSE(ansi.MappingForUnicode(0xB1));
}

TEST_F(UnicodeKeyMapTest, StringLookUpsUseTheUSTableWhateverTheCurrentLayout)
{
    UnicodeKeyMap map(klplatform::kISOKeyboardLayoutId);
    EXPECT_FALSE(map.MappingForString(u"ab"));
    EXPECT_FALSE(map.MappingForString(u""));
    const auto z = map.MappingForString(u"z");
    ASSERT_TRUE(z);
    EXPECT_TRUE(Same(*z->FirstCombination(), MakeKeyCombination(6)));
    EXPECT_FALSE(map.MappingForString(u"\u00A7\u00A7"));
}

TEST_F(UnicodeKeyMapTest, AnUnknownLayoutLogsEveryTranslationAndYieldsNoEntries)
{
    kltest::LogFileCapture log;
    UnicodeKeyMap map("com.apple.keylayout.Nowhere");
    EXPECT_TRUE(map.HasMappings());
    EXPECT_FALSE(map.MappingForUnicode(u'a'));
    EXPECT_EQ(log.CountContaining("UCKeyTranslate failed for keyCode"),
              8 * KeyboardDefinitions::UnicodeVirtualKeysANSI().size());
}

TEST_F(UnicodeKeyMapTest, CombinationsAddedToAnEntryKeepOnlyTheUsefulOnes)
{
    struct Case
    {
        const char* name;
        KeyCombination existing;
        KeyCombination added;
        bool kept;
    };
    const Case cases[] = {
        {"same key, other modifiers", MakeKeyCombination(0), MakeKeyCombination(0, kCarbonShiftKey),
         false},
        {"same key and modifiers, no dead keys", MakeKeyCombination(0), MakeKeyCombination(0),
         false},
        {"other key", MakeKeyCombination(0), MakeKeyCombination(1), true},
        {"dead key beside plain, same modifiers", MakeKeyCombination(0),
         MakeKeyCombination(0, 0, 14, 0x800), false},
        {"other dead key, same modifiers", MakeKeyCombination(0, 0, 14, 0x800),
         MakeKeyCombination(0, 0, 32, 0x800), true},
        {"same dead key, more dead modifiers", MakeKeyCombination(0, 0, 14, 0x800),
         MakeKeyCombination(0, 0, 14, 0xA00), true},
        {"same dead key, fewer dead modifiers", MakeKeyCombination(0, 0, 14, 0xA00),
         MakeKeyCombination(0, 0, 14, 0x800), false},
        {"same dead key and dead modifiers, other modifiers", MakeKeyCombination(0, 0, 14, 0x800),
         MakeKeyCombination(0, 0x200, 14, 0x800), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UnicodeKeyMapEntry entry(u'x');
        entry.AddKeyCombination(c.existing);
        entry.AddKeyCombination(c.added);
        EXPECT_EQ(entry.KeyCombinations().size(), c.kept ? 2u : 1u);
    }
    EXPECT_LT(CompareKeyCodes(std::nullopt, 0), 0);
    EXPECT_GT(CompareKeyCodes(std::uint16_t{10}, std::uint16_t{92}), 0);
    EXPECT_LT(CompareKeyCodes(std::uint16_t{92}, std::uint16_t{10}), 0);
    EXPECT_EQ(CompareKeyCodes(std::nullopt, std::nullopt), 0);
    EXPECT_EQ(CarbonFlagsToEventFlags(0x1F00 | 0x1), 0x1F0000u);
    EXPECT_EQ(MakeKeyCombination(0, 0x200, 14, 0x800).Description(),
              "KeyCombination keyCode:'0000 (A)' deadKeyCode:'0x0e (E)' modifiers:'S|-|-|-|-' "
              "deadKeyModifiers:'-|-|O|-|-'");
}

// At the login window: builds run at once, time-outs wait until the test
// lets the clock reach them.
class LoginWindowKeyMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        klplatform::SetRunningInSystemAccount(true);
        klplatform::KeyboardLayoutSelection::Instance().SetPhysicalType(
            klplatform::PhysicalKeyboardType::ISO);
        UnicodeKeyMapFactory::Instance().SetRunner([](UnicodeKeyMapFactory::Job job) { job(); });
        UnicodeKeyMapFactory::Instance().SetDelayedRunner(
            [this](std::chrono::milliseconds delay, UnicodeKeyMapFactory::Job job)
            { m_waiting.emplace_back(delay, std::move(job)); });
        m_requests = klplatform::AuthPluginNotices::Instance().AddObserver(
            klplatform::kAuthPluginKeyboardLayoutRequestNotification,
            [this](const klplatform::AuthPluginNotices::UserInfo& userInfo)
            {
                EXPECT_TRUE(userInfo.empty());
                ++m_requestCount;
                if (!m_answer.empty())
                {
                    Answer(m_answer);
                }
            });
    }

    void TearDown() override
    {
        klplatform::AuthPluginNotices::Instance().RemoveObserver(m_requests);
        UnicodeKeyMapFactory::Instance().SetDelayedRunner(nullptr);
        UnicodeKeyMapFactory::Instance().SetRunner(nullptr);
        klplatform::SetRunningInSystemAccount(false);
        klplatform::KeyboardLayoutSelection::Instance().SelectLayout(
            klplatform::kUSKeyboardLayoutId);
        klplatform::KeyboardLayoutSelection::Instance().SetPhysicalType(
            klplatform::PhysicalKeyboardType::ANSI);
    }

    static void Answer(const std::string& inputSourceId)
    {
        klplatform::AuthPluginNotices::Instance().Post(
            klplatform::kAuthPluginKeyboardLayoutChangedNotification,
            {{klplatform::kAuthPluginKeyboardLayoutInputSourceIdKey, inputSourceId}});
    }

    // Moves the clock by two seconds: the time-out waiting then runs.
    void TwoSecondsPass()
    {
        ASSERT_EQ(m_waiting.size(), 1u);
        EXPECT_EQ(m_waiting[0].first, std::chrono::milliseconds(2000));
        auto job = std::move(m_waiting[0].second);
        m_waiting.clear();
        job();
    }

    // Whether the ISO layout (the section sign alone on key 10) is in use.
    static bool UsesISOLayout(const UnicodeKeyMap& map)
    {
        const auto entry = map.MappingForUnicode(0xA7);
        return entry && Same(*entry->FirstCombination(), MakeKeyCombination(10));
    }

    std::string m_answer;
    int m_requestCount = 0;
    klplatform::AuthPluginNotices::ObserverId m_requests = 0;
    std::vector<std::pair<std::chrono::milliseconds, UnicodeKeyMapFactory::Job>> m_waiting;
};

TEST_F(LoginWindowKeyMapTest, TheAuthorisationPluginsAnswerChoosesTheLayout)
{
    kltest::LogFileCapture log;
    m_answer = klplatform::kISOKeyboardLayoutId;
    UnicodeKeyMap map;
    EXPECT_EQ(m_requestCount, 1);
    EXPECT_TRUE(log.Contains(std::string("UnicodeKeyMap: received layout from auth plugin:") +
                             klplatform::kISOKeyboardLayoutId));
    EXPECT_TRUE(UsesISOLayout(map));
    // The selected layout of the session does not count at the login window.
    klplatform::KeyboardLayoutSelection::Instance().SelectLayout(klplatform::kUSKeyboardLayoutId);
    EXPECT_TRUE(UsesISOLayout(map));
    TwoSecondsPass();
    EXPECT_FALSE(log.Contains("auth plugin isn't responding"));
    EXPECT_TRUE(UsesISOLayout(map));
    // A later answer of the plug-in replaces the layout.
    Answer(klplatform::kUSKeyboardLayoutId);
    EXPECT_FALSE(UsesISOLayout(map));
}

TEST_F(LoginWindowKeyMapTest, WithoutAnAnswerTheSelectedLayoutComesAfterTwoSeconds)
{
    kltest::LogFileCapture log;
    klplatform::KeyboardLayoutSelection::Instance().SelectLayout(klplatform::kISOKeyboardLayoutId);
    UnicodeKeyMap map;
    EXPECT_EQ(m_requestCount, 1);
    EXPECT_FALSE(map.HasMappings());
    // An answer without an id is logged and changes nothing.
    Answer("");
    EXPECT_TRUE(log.Contains("UnicodeKeyMap: received layout from auth plugin:"));
    EXPECT_FALSE(map.HasMappings());
    TwoSecondsPass();
    EXPECT_TRUE(log.Contains(
        "UnicodeKeyMap: auth plugin isn't responding, loading default keyboard layout"));
    EXPECT_TRUE(map.HasMappings());
    EXPECT_TRUE(UsesISOLayout(map));

    // A map gone before its time-out leaves the time-out nothing to do.
    {
        UnicodeKeyMap gone;
    }
    const std::size_t before = log.CountContaining("auth plugin isn't responding");
    TwoSecondsPass();
    EXPECT_EQ(log.CountContaining("auth plugin isn't responding"), before);
}

}  // namespace
}  // namespace klshared
