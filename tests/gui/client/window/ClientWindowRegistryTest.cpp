#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/client/window/ClientWindowBase.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "gui/contacts/SettingsObserver.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace klgui
{
namespace
{

// A tab that shows content of a given kind and nothing else.
class KindTab : public ClientTabBase
{
public:
    explicit KindTab(int kind) : m_kind(kind) {}
    bool IsClosed() const override { return false; }
    bool FlushPendingMouseMove(int) override { return false; }
    void Close(int) override {}
    void Refresh() override {}
    int GetContentMode() const override { return m_kind; }
    bool SetPanelNotice(int, bool) override { return true; }

private:
    const int m_kind;
};

class KindWindow : public ClientWindowBase
{
public:
    std::shared_ptr<ClientTabBase> CreateTab(const std::weak_ptr<CClient>&,
                                             std::uint32_t kind) override
    {
        auto tab = std::make_shared<KindTab>(static_cast<int>(kind));
        AddTabToList(tab);
        return tab;
    }
};

// Windows made through the registry while the fixture lives are kind
// windows the test holds; the registry itself holds them only weakly.
class ClientWindowRegistryTest : public ::testing::Test
{
protected:
    ClientWindowRegistryTest()
    {
        ClientWindowBase::SetFactory([](bool) { return std::make_shared<KindWindow>(); });
    }
    ~ClientWindowRegistryTest() override { ClientWindowBase::SetFactory(nullptr); }

    // A registered window with a first tab of each kind given (0: no tab)
    // and the tab mode given.
    std::shared_ptr<ClientWindowBase> Window(std::vector<int> kinds, bool tabsEnabled = false)
    {
        auto window = ClientWindowBase::CreateWindow();
        for (const int kind : kinds)
        {
            window->CreateTab({}, static_cast<std::uint32_t>(kind));
        }
        if (tabsEnabled)
        {
            window->ToggleTabsEnabled();
        }
        return window;
    }

    void SetClientTabs(bool on) { settings.Set(L"ClientTabs", klhelper::PropertyValue(on)); }

    kltest::GuiSettingsFixture settings;
};

TEST_F(ClientWindowRegistryTest, ANewSessionJoinsTheLastWindowOnlyWhenItAndTheSettingTakeTabs)
{
    struct Case
    {
        const char* name;
        bool clientTabs;
        std::vector<bool> tabModes;  // of the windows in creation order
        int expected;                // index of the window offered, -1 none
    };
    const Case cases[] = {
        {"setting off", false, {true, true}, -1},
        {"last in tab mode", true, {false, true}, 1},
        {"last not in tab mode", true, {true, false}, -1},
        {"one window in tab mode", true, {true}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetClientTabs(c.clientTabs);
        std::vector<std::shared_ptr<ClientWindowBase>> windows;
        for (const bool tabMode : c.tabModes)
        {
            windows.push_back(Window({1}, tabMode));
        }
        const auto offered = ClientWindowBase::FindWindowForNewSession();
        EXPECT_EQ(offered,
                  c.expected < 0 ? nullptr : windows[static_cast<std::size_t>(c.expected)]);
    }
}

TEST_F(ClientWindowRegistryTest, AWindowThatIsGoneIsSkippedAndOneThatLeftIsNotListed)
{
    SetClientTabs(true);
    const auto first = Window({1}, true);
    auto second = Window({1}, true);
    auto third = Window({1}, true);
    ClientWindowBase* const leaving = second.get();

    // The newest window is gone without leaving: the one before it takes
    // the session.
    third.reset();
    EXPECT_EQ(ClientWindowBase::FindWindowForNewSession(), second);

    ClientWindowBase::Unregister(leaving);
    auto listed = ClientWindowBase::GetAllWindows();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), second), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), first), 1);
    EXPECT_EQ(ClientWindowBase::FindWindowForNewSession(), first);
    // Gone windows are not called when the setting changes.
    SetClientTabs(false);
    ClientWindowBase::ApplyTabSetting();
    EXPECT_FALSE(first->AreTabsEnabled());
}

TEST_F(ClientWindowRegistryTest, TurningTabsOnTogglesEveryWindowWithTabsButMeetingsShownFirst)
{
    SetClientTabs(false);
    // The observer holds the settings weakly: they must outlive it here.
    const std::shared_ptr<klhelper::ISettings> observed(&settings.Settings(),
                                                        [](klhelper::ISettings*) {});
    const auto observer = SettingsObserver::Create(observed);
    struct Expected
    {
        std::vector<int> kinds;
        bool tabModeAfterOn;
    };
    const std::vector<Expected> expected = {
        {{1}, true},      // remote control
        {{}, false},      // no tab yet
        {{3, 1}, false},  // a meeting first keeps its mode
        {{1, 3}, true},   // a meeting later does not
        {{8}, true},      // the other meeting kind
        {{2}, true},      // session player
        {{6}, true},      // remote support
    };
    std::vector<std::shared_ptr<ClientWindowBase>> windows;
    for (const Expected& each : expected)
    {
        windows.push_back(Window(each.kinds));
        EXPECT_EQ(windows.back()->GetTabCount(), each.kinds.size());
    }

    // The settings observer applies the change.
    SetClientTabs(true);
    for (std::size_t i = 0; i < windows.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(windows[i]->AreTabsEnabled(), expected[i].tabModeAfterOn);
    }
    EXPECT_EQ(ClientWindowBase::FindWindowForNewSession(), windows.back());

    // Off again: the toggled windows come back, the others stay as they were.
    SetClientTabs(false);
    for (const auto& window : windows)
    {
        EXPECT_FALSE(window->AreTabsEnabled());
    }
    EXPECT_EQ(ClientWindowBase::FindWindowForNewSession(), nullptr);

    // Applying the unchanged setting again toggles nothing.
    ClientWindowBase::ApplyTabSetting();
    for (const auto& window : windows)
    {
        EXPECT_FALSE(window->AreTabsEnabled());
    }
}

}  // namespace
}  // namespace klgui
