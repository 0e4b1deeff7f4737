#include <gtest/gtest.h>

#include "platform/keyboard/KeyEventPoster.h"
#include "platform/keyboard/KeyboardLayouts.h"

namespace klplatform
{
namespace
{

std::u16string Type(const KeyboardLayoutData* layout, std::uint16_t key, std::uint32_t state,
                    std::uint32_t& deadKeyState)
{
    std::u16string output;
    EXPECT_TRUE(TranslateKey(layout, key, state, true, deadKeyState, output));
    return output;
}

TEST(KeyboardLayoutsTest, OptionDeadKeysComposeWithTheNextKeyOrWriteTheAccentAndTheKey)
{
    const KeyboardLayoutData* us = FindKeyboardLayout(kUSKeyboardLayoutId);
    ASSERT_NE(us, nullptr);
    struct Case
    {
        std::uint16_t deadKey;
        std::uint16_t key;
        std::uint32_t keyState;
        std::u16string expected;
    };
    const Case cases[] = {
        {14, 14, 0, u"\u00E9"}, {14, 14, 0x02, u"\u00C9"}, {50, 0, 0, u"\u00E0"},
        {34, 31, 0, u"\u00F4"}, {32, 16, 0, u"\u00FF"},    {45, 45, 0, u"\u00F1"},
        {14, 49, 0, u"\u00B4"}, {14, 11, 0, u"\u00B4b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        std::uint32_t state = 0;
        EXPECT_EQ(Type(us, c.deadKey, 0x08, state), u"");
        EXPECT_NE(state, 0u);
        EXPECT_EQ(Type(us, c.key, c.keyState, state), c.expected);
        EXPECT_EQ(state, 0u);
    }
    std::uint32_t state = 0;
    EXPECT_EQ(Type(us, 0, 0x10, state), u"\x01");
    EXPECT_EQ(Type(us, 0, 0x0A, state), u"\u00C5");
    // Without dead-key processing the dead key writes its accent.
    std::u16string output;
    EXPECT_TRUE(TranslateKey(us, 14, 0x08, false, state, output));
    EXPECT_EQ(output, u"\u00B4");
    EXPECT_EQ(state, 0u);
    EXPECT_FALSE(TranslateKey(nullptr, 0, 0, true, state, output));
    EXPECT_EQ(FindKeyboardLayout("com.apple.keylayout.Nowhere"), nullptr);
}

TEST(KeyboardLayoutsTest, OnlyTheISOLayoutHasTheExtraKeyAndSelectionChangesAreAnnounced)
{
    std::uint32_t state = 0;
    EXPECT_EQ(Type(FindKeyboardLayout(kUSKeyboardLayoutId), 10, 0, state), u"");
    EXPECT_EQ(Type(FindKeyboardLayout(kISOKeyboardLayoutId), 10, 0, state), u"\u00A7");

    KeyboardLayoutSelection& selection = KeyboardLayoutSelection::Instance();
    std::vector<std::string> seen;
    const auto id = selection.AddObserver([&] { seen.push_back(selection.CurrentLayoutId()); });
    selection.SelectLayout(kISOKeyboardLayoutId);
    selection.SelectLayout(kUSKeyboardLayoutId);
    selection.RemoveObserver(id);
    selection.SelectLayout(kUSKeyboardLayoutId);
    EXPECT_EQ(seen, (std::vector<std::string>{kISOKeyboardLayoutId, kUSKeyboardLayoutId}));
}

TEST(KeyEventRecorderTest, KeepsSourcesAndEventsInOrderAndCanRefuseSources)
{
    KeyEventRecorder recorder;
    {
        const auto source = recorder.CreateEventSource();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(recorder.CountLiveSources(), 1);
        source->Post(KeyEvent{4, true, 0x20000, {}});
    }
    EXPECT_EQ(recorder.CountLiveSources(), 0);
    const auto entries = recorder.GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].kind, KeyEventRecorder::Entry::Kind::SourceCreated);
    EXPECT_EQ(entries[1].event, (KeyEvent{4, true, 0x20000, {}}));
    EXPECT_EQ(entries[2].kind, KeyEventRecorder::Entry::Kind::SourceReleased);
    recorder.SetSourcesAvailable(false);
    EXPECT_EQ(recorder.CreateEventSource(), nullptr);
}

}  // namespace
}  // namespace klplatform
