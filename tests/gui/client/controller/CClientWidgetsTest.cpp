/*
 * Hands widgets attached to an incoming session over to an outgoing client through
 * RestoreServerWidgets and checks which session each one ends up with. The fixture supplies the
 * client and an IncomingEnd with the same session ID, and WidgetOf builds widgets that already
 * serve that incoming end. One test follows a list that restores fully around an excluded widget.
 * The other puts an unusable entry in the middle and checks that the widgets before it stay moved
 * while those after it are untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/client/controller/CClient.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "session/connect/CConnectParam.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/RecordingWidget.h"

namespace klgui
{
namespace client_widgets_test
{

constexpr std::uint32_t kRestoringSession = 6420;
const std::string kInvalidWidgetLine =
    "Widget has invalid SCB Pointers. Not all widgets could be restored in "
    "RestoreServerWidgets().";

// The incoming session the widgets served before the change of direction.
class IncomingEnd : public CServerClientBaseGUI
{
public:
    explicit IncomingEnd(std::uint32_t sessionID) : CServerClientBaseGUI(MakeParam(sessionID)) {}
    int GetEndpointSide() const override { return kSessionKindIncoming; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

private:
    static std::shared_ptr<klshared::CConnectParam> MakeParam(std::uint32_t sessionID)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = sessionID;
        return param;
    }
};

// A widget that the restore leaves behind (as the back monitor is).
class ExcludedWidget : public kltest::RecordingWidget
{
public:
    ExcludedWidget() : RecordingWidget(kWidgetTypeBackMonitor, {}, false) {}
    bool IsExcludedFromRestore() const override { return true; }
};

// A null session gives a widget with no session at all, which one of the failure cases needs.
std::shared_ptr<kltest::RecordingWidget> WidgetOf(WidgetType type,
                                                  const std::shared_ptr<CServerClientBaseGUI>& on)
{
    auto widget = kltest::RecordingWidget::Make(type, {}, false);
    if (on)
    {
        widget->AddSession(on);
    }
    // AddSession may leave calls in the record, so it is emptied here; whatever Calls() shows
    // later then comes from the restore alone.
    widget->Clear();
    return widget;
}

bool Has(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class CClientWidgetsTest : public kltest::ClientFixture
{
protected:
    // The client and the incoming end are default member initialisers, so they are built before
    // this body starts the capture. GoogleTest allows one stdout capture at a time, so the
    // destructor has to end it or the next test's capture would abort; the captured text is thrown
    // away.
    CClientWidgetsTest() : ClientFixture(kRestoringSession) { testing::internal::CaptureStdout(); }
    ~CClientWidgetsTest() override { testing::internal::GetCapturedStdout(); }

    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
    std::shared_ptr<IncomingEnd> incoming = std::make_shared<IncomingEnd>(kRestoringSession);
};

TEST_F(CClientWidgetsTest, RestoredWidgetsMoveFromTheirIncomingSessionIntoThePanel)
{
    const auto chat = WidgetOf(kWidgetTypeChat, incoming);
    // Built directly and not through Make, so its self and view pointers are set by hand. It
    // stands between the two others in the list, so the board moves only if the restore carries on
    // past an excluded widget.
    const auto excluded = std::make_shared<ExcludedWidget>();
    excluded->SetSelf(excluded);
    excluded->SetView(excluded);
    excluded->AddSession(incoming);
    excluded->Clear();
    const auto board = WidgetOf(kWidgetTypeWhiteboard, incoming);
    kltest::LogFileCapture log(klhelper::LogLevelError);

    client->RestoreServerWidgets({chat, excluded, board});

    const auto panel = client->GetControl();
    ASSERT_TRUE(panel) << "the panel is made for the widgets";
    for (const auto& moved : {chat, board})
    {
        SCOPED_TRACE(moved->GetType());
        EXPECT_TRUE(moved->IsSessionAttached(client));
        EXPECT_FALSE(moved->IsSessionAttached(incoming));
        EXPECT_TRUE(moved->HasOneSession());
        EXPECT_EQ(moved->GetSessionKind(), kSessionKindOutgoing);
        EXPECT_EQ(moved->GetControl(), panel);
        const auto calls = moved->Calls();
        EXPECT_TRUE(Has(calls, "Unhide(1)"));
    }
    // Being excluded is no error: the widget keeps its old session, receives no call and causes no
    // log line.
    EXPECT_TRUE(excluded->IsSessionAttached(incoming));
    EXPECT_FALSE(excluded->IsSessionAttached(client));
    EXPECT_TRUE(excluded->Calls().empty());
    EXPECT_FALSE(log.Contains(kInvalidWidgetLine));
}

TEST_F(CClientWidgetsTest, AWidgetWithoutExactlyOneLivePreviousSessionIsLoggedAndStopsTheRestore)
{
    const auto other = std::make_shared<IncomingEnd>(kRestoringSession + 1);
    struct Case
    {
        const char* name;
        // A factory, so that each widget is built inside the loop, under the trace of its own
        // case.
        std::function<std::shared_ptr<kltest::RecordingWidget>()> make;
    };
    const Case cases[] = {
        {"no session", [] { return WidgetOf(kWidgetTypeFileShare, nullptr); }},
        {"two sessions",
         [&]
         {
             auto widget = WidgetOf(kWidgetTypeFileShare, incoming);
             widget->AddSession(other);
             return widget;
         }},
        {"its one session ended",
         []
         {
             // The test holds no reference to this session once the lambda returns. The case
             // relies on the widget not keeping it alive, so that the restore finds an entry whose
             // session is gone.
             auto ended = std::make_shared<IncomingEnd>(kRestoringSession + 2);
             return WidgetOf(kWidgetTypeFileShare, ended);
         }},
        {"no widget", [] { return std::shared_ptr<kltest::RecordingWidget>(); }},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        const auto before = WidgetOf(kWidgetTypeChat, incoming);
        const auto invalid = each.make();
        const auto after = WidgetOf(kWidgetTypeVideo, incoming);
        kltest::LogFileCapture log(klhelper::LogLevelError);

        client->RestoreServerWidgets({before, invalid, after});

        EXPECT_EQ(log.CountContaining(kInvalidWidgetLine), 1u);
        // There is no rollback: a widget moved before the bad entry stays with the client.
        EXPECT_TRUE(before->IsSessionAttached(client));
        // The last case passes a null pointer, which has no attachment to ask about.
        if (invalid)
        {
            EXPECT_FALSE(invalid->IsSessionAttached(client));
        }
        EXPECT_TRUE(after->IsSessionAttached(incoming));
        EXPECT_FALSE(after->IsSessionAttached(client));
        EXPECT_TRUE(after->Calls().empty()) << "the restore stopped before it";
    }
}

}  // namespace client_widgets_test
}  // namespace klgui
