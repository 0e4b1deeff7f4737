#include "gui/widgets/base/IKLWidget.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace iklwidget_test
{

using klgui::CServerClientBaseGUI;
using SessionWeak = std::weak_ptr<CServerClientBaseGUI>;

// The smallest session: connect parameters with a session ID and a mode;
// not active until the test says so.
class PlainSession : public CServerClientBaseGUI
{
public:
    PlainSession(std::uint32_t sessionID, std::uint32_t mode)
        : CServerClientBaseGUI(MakeParam(sessionID, mode))
    {
    }
    int GetEndpointSide() const override { return klgui::kSessionKindOutgoing; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
    void MakeActive() { SetActive(true); }

private:
    static std::shared_ptr<klshared::CConnectParam> MakeParam(std::uint32_t sessionID,
                                                              std::uint32_t mode)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = sessionID;
        param->SetConnectionMode(static_cast<klshared::TConnectionMode>(mode));
        return param;
    }
};

// Notes its hooks as "+name" and "-name".
class HookWidget : public klgui::IKLWidget
{
public:
    explicit HookWidget(std::map<const CServerClientBaseGUI*, std::string>& names) : m_names(names)
    {
    }
    klgui::WidgetType GetType() const override { return klgui::kWidgetTypeChat; }
    void SetView(const std::weak_ptr<klgui::IKLWidgetView>&) override {}
    std::shared_ptr<klgui::IKLWidgetView> GetView() const override { return nullptr; }

    std::vector<std::string> hooks;

protected:
    void OnSessionAdded(const SessionWeak& session) override
    {
        hooks.push_back("+" + Name(session));
    }
    void OnSessionRemoved(const SessionWeak& session) override
    {
        hooks.push_back("-" + Name(session));
    }

private:
    std::string Name(const SessionWeak& session) const
    {
        const auto live = session.lock();
        const auto found = m_names.find(live.get());
        return found != m_names.end() ? found->second : "?";
    }

    std::map<const CServerClientBaseGUI*, std::string>& m_names;
};

constexpr std::uint32_t kRemoteControl = 1;
constexpr std::uint32_t kMeeting = 9;

// Sessions a and b share the ID 7; c has 9 and is active; m is a meeting;
// gone has ended before the case starts.
struct Sessions
{
    Sessions()
    {
        c->MakeActive();
        names = {{a.get(), "a"}, {b.get(), "b"}, {c.get(), "c"}, {m.get(), "m"}};
        auto ended = std::make_shared<PlainSession>(11, kRemoteControl);
        gone = ended;
    }

    std::shared_ptr<PlainSession> a = std::make_shared<PlainSession>(7, kRemoteControl);
    std::shared_ptr<PlainSession> b = std::make_shared<PlainSession>(7, kRemoteControl);
    std::shared_ptr<PlainSession> c = std::make_shared<PlainSession>(9, kRemoteControl);
    std::shared_ptr<PlainSession> m = std::make_shared<PlainSession>(12, kMeeting);
    SessionWeak gone;
    std::map<const CServerClientBaseGUI*, std::string> names;
};

struct Case
{
    const char* name;
    std::function<void(HookWidget&, Sessions&)> act;
    std::vector<std::string> hooks;
    // The live sessions in order, and GetSession's ("" for none).
    std::vector<std::string> live;
    std::string first;
    std::set<int> ids;
    int audio;
};

TEST(IKLWidgetTest, SessionsIDsAndHooksFollowTheAttachRules)
{
    const Case cases[] = {
        {"nothing attached", [](HookWidget&, Sessions&) {}, {}, {}, "", {}, 0},
        {"double attach",
         [](HookWidget& w, Sessions& s)
         {
             w.AddSession(s.a);
             w.AddSession(s.a);
         },
         {"+a"},
         {"a"},
         "a",
         {7},
         2},
        {"a live replaced session goes first",
         [](HookWidget& w, Sessions& s)
         {
             w.AddSession(s.a);
             w.AddSession(s.c, s.a);
         },
         {"+a", "-a", "+c"},
         {"c"},
         "c",
         {9},
         0},
        {"an ended replaced session is passed over",
         [](HookWidget& w, Sessions& s)
         {
             w.AddSession(s.c);
             w.AddSession(s.a, s.gone);
         },
         {"+c", "+a"},
         {"c", "a"},
         "c",
         {7, 9},
         2},
        {"expired pointers change nothing",
         [](HookWidget& w, Sessions& s)
         {
             w.AddSession(s.gone);
             EXPECT_FALSE(w.RemoveSession(s.gone));
             EXPECT_FALSE(w.IsSessionAttached(s.gone));
         },
         {},
         {},
         "",
         {},
         0},
        {"removing what is not attached",
         [](HookWidget& w, Sessions& s)
         {
             w.AddSession(s.a);
             EXPECT_FALSE(w.RemoveSession(s.c));
         },
         {"+a"},
         {"a"},
         "a",
         {7},
         2},
        {"shared IDs: the first removal takes the ID",
         [](HookWidget& w, Sessions& s)
         {
             w.AddSession(s.a);
             w.AddSession(s.b);
             EXPECT_EQ(w.GetKLSessionIDs(), std::set<int>{7});
             EXPECT_TRUE(w.RemoveSession(s.a));
             EXPECT_TRUE(w.IsSessionAttached(s.b));
         },
         {"+a", "+b", "-a"},
         {"b"},
         "b",
         {},
         2},
        {"an ended first entry leaves GetSession empty",
         [](HookWidget& w, Sessions& s)
         {
             auto first = std::make_shared<PlainSession>(20, kMeeting);
             s.names[first.get()] = "first";
             w.AddSession(first);
             w.AddSession(s.c);
             s.names.erase(first.get());
             first.reset();
             EXPECT_TRUE(w.HasSessions());
             EXPECT_FALSE(w.HasOneSession());
             EXPECT_TRUE(w.GetFirstSessionWeak().expired());
         },
         {"+first", "+c"},
         {"c"},
         "",
         {9, 20},
         0},
        {"one active session without capability 30",
         [](HookWidget& w, Sessions& s) { w.AddSession(s.c); },
         {"+c"},
         {"c"},
         "c",
         {9},
         0},
        {"a meeting first",
         [](HookWidget& w, Sessions& s)
         {
             w.AddSession(s.m);
             w.AddSession(s.a);
             EXPECT_TRUE(w.HasMeetingSession());
         },
         {"+m", "+a"},
         {"m", "a"},
         "m",
         {7, 12},
         1},
        {"a session not yet active, then a meeting",
         [](HookWidget& w, Sessions& s)
         {
             w.AddSession(s.a);
             w.AddSession(s.m);
         },
         {"+a", "+m"},
         {"a", "m"},
         "a",
         {7, 12},
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sessions sessions;
        HookWidget widget(sessions.names);
        c.act(widget, sessions);
        EXPECT_EQ(widget.hooks, c.hooks);
        std::vector<std::string> live;
        for (const auto& session : widget.GetLiveSessions())
        {
            live.push_back(sessions.names.at(session.get()));
        }
        EXPECT_EQ(live, c.live);
        const auto first = widget.GetSession();
        EXPECT_EQ(first ? sessions.names.at(first.get()) : "", c.first);
        EXPECT_EQ(widget.GetKLSessionIDs(), c.ids);
        EXPECT_EQ(widget.GetAudioSupportState(), c.audio);
    }
}

}  // namespace iklwidget_test
