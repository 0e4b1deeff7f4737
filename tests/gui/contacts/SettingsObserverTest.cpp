// The eight observed settings: what each change does, that a set to the
// same value does nothing, the keyed values as they go over the link, and
// nothing after the observer or the settings are gone.
#include "gui/contacts/SettingsObserver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{
using klhelper::PropertyValue;

class SettingsObserverTest : public ::testing::Test
{
protected:
    SettingsObserverTest()
    {
        EXPECT_TRUE(m_settings->LoadUserSettings());
        m_observer = klgui::SettingsObserver::Create(m_settings, Actions());
    }

    klgui::SettingsObserver::Actions Actions()
    {
        klgui::SettingsObserver::Actions actions;
        actions.sendClientInfo = [this](bool withHide)
        { m_done.push_back(withHide ? "client info with hide" : "client info"); };
        actions.enforcePasswordSecurity = [this](int level)
        { m_done.push_back("password security " + std::to_string(level)); };
        actions.applyClientTabs = [this] { m_done.push_back("tabs"); };
        return actions;
    }

    void Set(const std::wstring& key, const PropertyValue& value)
    {
        m_settings->SetProperty(key, value, true, klhelper::ChangedByUser);
    }

    // The keyed values sent since the last call, as "key=value", read from
    // the wire form: type 23, class 1, 4-byte key and 8-byte value, both
    // little-endian. The settings' own exchange of changed values goes by.
    std::vector<std::string> TakeKeyedValues()
    {
        std::vector<std::string> values;
        for (const auto& sent : m_endpoint->TakeSent())
        {
            const klhelper::BCommand& command = sent.command;
            if (command.GetCommandType() != 23)
            {
                continue;
            }
            EXPECT_EQ(1, command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second);
            const klhelper::ByteArrayTuple key = command.GetParam(1);
            const klhelper::ByteArrayTuple value = command.GetParam(2);
            EXPECT_EQ(4u, key.Length());
            EXPECT_EQ(8u, value.Length());
            std::uint32_t k = 0;
            std::uint64_t v = 0;
            for (std::size_t i = 0; i < key.Length() && i < 4; ++i)
            {
                k |= static_cast<std::uint32_t>(key.Data()[i]) << (8 * i);
            }
            for (std::size_t i = 0; i < value.Length() && i < 8; ++i)
            {
                v |= static_cast<std::uint64_t>(value.Data()[i]) << (8 * i);
            }
            // The user settings report the tab mode (119) themselves.
            if (k != 119)
            {
                values.push_back(std::to_string(k) + "=" + std::to_string(v));
            }
        }
        return values;
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::RecordingIpcEndpoint> m_endpoint =
        std::make_shared<kltest::RecordingIpcEndpoint>(2, 1);
    kltest::ScopedIpcEndpoint m_scope{m_endpoint};
    std::shared_ptr<kltest::TestUserSettings> m_settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<klgui::SettingsObserver> m_observer;
    std::vector<std::string> m_done;
};

TEST_F(SettingsObserverTest, EachKeyActsOnAChangeAndNotOnTheSameValue)
{
    const struct
    {
        const char* what;
        const wchar_t* key;
        PropertyValue before;
        PropertyValue after;
        std::vector<std::string> done;
        std::vector<std::string> keyed;
    } cases[] = {
        {"chat to this machine off",
         L"ChatToThisMachine",
         PropertyValue(true),
         PropertyValue(false),
         {"client info"},
         {"89=1"}},
        {"chat to this machine on",
         L"ChatToThisMachine",
         PropertyValue(false),
         PropertyValue(true),
         {"client info"},
         {"89=0"}},
        {"hide the online state",
         L"HideOnlineStateOfKL",
         PropertyValue(false),
         PropertyValue(true),
         {"client info with hide"},
         {}},
        {"password strength",
         L"Security_PasswordStrength",
         PropertyValue(0),
         PropertyValue(2),
         {"password security 2"},
         {}},
        {"client tabs", L"ClientTabs", PropertyValue(true), PropertyValue(false), {"tabs"}, {}},
        {"user name",
         L"Username",
         PropertyValue(std::wstring(L"ann")),
         PropertyValue(std::wstring(L"bob")),
         {},
         {}},
        {"always online", L"Always_Online", PropertyValue(false), PropertyValue(true), {}, {}},
        {"presentation autostart",
         L"AccessControl\\AC_Pres_Autostart",
         PropertyValue(false),
         PropertyValue(true),
         {},
         {"114=1"}},
        {"admin rights",
         L"Security_Adminrights",
         PropertyValue(true),
         PropertyValue(false),
         {},
         {"23=0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Set(c.key, c.before);
        m_done.clear();
        TakeKeyedValues();
        // The same value again: the signal fires, nothing happens.
        Set(c.key, c.before);
        EXPECT_TRUE(m_done.empty());
        EXPECT_TRUE(TakeKeyedValues().empty());

        Set(c.key, c.after);
        EXPECT_EQ(c.done, m_done);
        EXPECT_EQ(c.keyed, TakeKeyedValues());
        m_done.clear();
    }
}

TEST_F(SettingsObserverTest, NothingActsOnceTheObserverOrTheSettingsAreGone)
{
    Set(L"ChatToThisMachine", PropertyValue(true));
    TakeKeyedValues();
    m_done.clear();
    m_observer.reset();
    Set(L"ChatToThisMachine", PropertyValue(false));
    EXPECT_TRUE(m_done.empty());
    EXPECT_TRUE(TakeKeyedValues().empty());

    // An observer of settings that are gone subscribes nothing and needs
    // nothing at its end.
    const auto orphan = klgui::SettingsObserver::Create(nullptr, Actions());
    EXPECT_NE(nullptr, orphan);
}

}  // namespace
