#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/KLWidgetAudioConference.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/connect/ConferencePhoneNumberWire.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/gui/RecordingWidget.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using Script = kltest::ScriptedNetworkSide;

constexpr std::uint32_t kConferenceSession = 7870;

// The real widget core under a recording view: what the controller hands
// it shows as the model's changes and the failures it reports, one line
// each.
class RecordingConferenceWidget : public kltest::BasicRecordingWidget<KLWidgetAudioConference>
{
public:
    RecordingConferenceWidget(const std::shared_ptr<IControl>& control, bool collapsed)
        : BasicRecordingWidget(kWidgetTypeAudioConference, control, collapsed),
          madeCollapsed(collapsed)
    {
        const auto model = GetModel();
        connections.push_back(model->ConnectSessionNumberChanged(
            [this, model] { calls.push_back(L"number " + model->GetSessionNumber()); }));
        connections.push_back(model->ConnectTelephoneListChanged(
            [this, model]
            { calls.push_back(L"list " + std::to_wstring(model->GetTelephoneList().size())); }));
        connections.push_back(model->ConnectCustomConferenceTextChanged(
            [this, model] { calls.push_back(L"text " + model->GetCustomConferenceText()); }));
        connections.push_back(model->ConnectModeChanged(
            [this, model]
            { calls.push_back(L"mode " + std::to_wstring(model->GetExtendedMode())); }));
    }

    // The core's own start (its request objects, main mode 0 and selection
    // 2), not recorded.
    void InitWidget() override
    {
        KLWidgetAudioConference::InitWidget();
        calls.clear();
    }
    void ShowTelephoneList(const TelephoneList&) override {}
    void OnSessionNumberChanged() override {}
    void ShowTelephoneListError() override { calls.push_back(L"phone table error"); }
    void ShowSessionNumberError(bool, bool, const std::wstring&) override
    {
        calls.push_back(L"session number error");
    }
    void RefreshView() override {}
    void ShowMessage(const std::wstring&, const std::wstring&) override {}
    void ShowReceivingStatus(int) override {}
    void ShowSendingStatus(int) override {}

    std::vector<std::wstring> calls;
    std::vector<boost::signals2::scoped_connection> connections;
    // Made collapsed: asked for without activating it.
    const bool madeCollapsed;
};

klshared::ConferencePhoneNumber ConferencePhoneEntry(std::int32_t country)
{
    klshared::ConferencePhoneNumber entry;
    entry.number = country;
    entry.texts[klshared::ConferencePhoneNumber::kDialCode] = L"43";
    entry.texts[klshared::ConferencePhoneNumber::kTelephoneNumber] = L"+43 1 23";
    return entry;
}

// A meeting session whose panel makes audio-conference widgets on request
// (the manager holds widgets weakly; the test keeps them).
class CClientTelephoneConferenceTest : public kltest::ClientFixture
{
protected:
    CClientTelephoneConferenceTest() : ClientFixture(kConferenceSession)
    {
        param->connectionMode = 9;
        client = kltest::TestableClient::Make(param);
        client->SetPseudoSocket(socket);
        CWidgetManager::SetWidgetCreatorForTests(
            [this](WidgetType type, const std::shared_ptr<IControl>& control, bool collapsed,
                   std::shared_ptr<IKLWidgetView>& view) -> std::shared_ptr<IKLWidget>
            {
                if (type != kWidgetTypeAudioConference || !creatable)
                {
                    return nullptr;
                }
                auto widget = std::make_shared<RecordingConferenceWidget>(control, collapsed);
                view = widget;
                made.push_back(widget);
                return widget;
            });
    }
    ~CClientTelephoneConferenceTest() override
    {
        CWidgetManager::ReleaseInstance();
        CWidgetManager::SetWidgetCreatorForTests(nullptr);
    }

    void WantWidget()
    {
        client->StartParticipantManager();
        Script network(*endpoint, client->GetParticipantManager());
        network.Play(Script::SynchronizationComplete());
        network.Play(Script::MeetingSetting(4, true));
        ASSERT_TRUE(client->GetParticipantManager()->GetMeetingSetting(4));
    }
    // The session's widget, open before the command arrives.
    std::shared_ptr<RecordingConferenceWidget> OpenWidget()
    {
        const auto widget = std::dynamic_pointer_cast<RecordingConferenceWidget>(
            CWidgetManager::GetInstance()->CreateClientWidget(kWidgetTypeAudioConference, client,
                                                              false, true, false, false));
        made.clear();
        return widget;
    }
    void Route(const BCommand& command)
    {
        client->Received_KLCommand(std::make_shared<BCommand>(command));
    }

    kltest::ManualMainThread mainThread;
    std::shared_ptr<kltest::TestableClient> client;
    bool creatable = true;
    std::vector<std::shared_ptr<RecordingConferenceWidget>> made;
    // Whether each widget made was made collapsed, in order.
    std::vector<bool> Creations() const
    {
        std::vector<bool> collapsed;
        for (const auto& widget : made)
        {
            collapsed.push_back(widget->madeCollapsed);
        }
        return collapsed;
    }
};

// A widget made to be shown is activated; one made for a text is not, and
// so starts collapsed.
constexpr bool kConferenceShown = false;
constexpr bool kConferenceForText = true;

TEST_F(CClientTelephoneConferenceTest, CommandsReachTheWidgetAsTheirParametersSay)
{
    struct Case
    {
        const char* name;
        bool open;         // the session's widget exists beforehand
        bool wanted;       // the meeting wants the widget (setting 4)
        BCommand command;  // type 48
        std::vector<std::wstring> calls;
        std::vector<bool> creations;
    };
    const auto command = [](auto fill)
    {
        BCommand built(48, 4, nullptr);
        fill(built);
        return built;
    };
    const auto list = klshared::WriteConferencePhoneNumber(ConferencePhoneEntry(1));
    std::vector<Case> cases = {
        {"session number error makes the widget and ends there",
         false,
         false,
         command(
             [](BCommand& c)
             {
                 c.AddParamUInt(5, 4);
                 c.AddParam(1, std::wstring(L"ignored"));
             }),
         {L"session number error"},
         {kConferenceShown}},
        {"phone table error on a widget that did not ask, then the rest",
         true,
         false,
         command(
             [](BCommand& c)
             {
                 c.AddParamUInt(5, 3);
                 c.AddParam(1, std::wstring(L"m1-2"));
             }),
         {L"number m1-2"},
         {}},
        {"session number makes the widget",
         false,
         false,
         command([](BCommand& c) { c.AddParam(1, std::wstring(L"m9")); }),
         {L"number m9"},
         {kConferenceShown}},
        {"phone list only on an open widget",
         false,
         false,
         command(
             [&](BCommand& c)
             {
                 c.SetParamVector(3, std::vector<klhelper::ByteArrayTuple>{list, list},
                                  [](const klhelper::ByteArrayTuple& t) { return t; });
             }),
         {},
         {}},
        {"phone list on an open widget that did not ask",
         true,
         false,
         command(
             [&](BCommand& c)
             {
                 c.SetParamVector(3, std::vector<klhelper::ByteArrayTuple>{list, list},
                                  [](const klhelper::ByteArrayTuple& t) { return t; });
             }),
         {},
         {}},
        {"text without a widget where the meeting does not want one",
         false,
         false,
         command([](BCommand& c) { c.AddParam(8, std::wstring(L"Call us")); }),
         {},
         {}},
        {"text makes the widget the meeting wants",
         false,
         true,
         command([](BCommand& c) { c.AddParam(8, std::wstring(L"Call us")); }),
         {L"text Call us"},
         {kConferenceForText}},
        {"index 2 without a kind is mode 3",
         true,
         false,
         command([](BCommand& c) { c.AddParamUInt(9, 2); }),
         {L"mode 3"},
         {}},
        {"kind 0 is mode 0, kind 2 mode 1",
         true,
         false,
         command(
             [](BCommand& c)
             {
                 c.AddParamUInt(9, 3);
                 c.AddParamUInt(11, 2);
             }),
         {L"mode 1"},
         {}},
        // Mode 4 is voice only for a participant who may speak.
        {"a large index is mode 4, on a widget made for it, without the right to speak",
         false,
         true,
         command([](BCommand& c) { c.AddParamUInt(9, 7); }),
         {L"mode 0"},
         {kConferenceShown}},
        {"a kind without an index changes nothing",
         true,
         true,
         command([](BCommand& c) { c.AddParamUInt(11, 0); }),
         {},
         {}},
    };
    for (Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        CWidgetManager::ReleaseInstance();
        client = kltest::TestableClient::Make(param);
        client->SetPseudoSocket(socket);
        made.clear();
        if (each.wanted)
        {
            WantWidget();
        }
        std::shared_ptr<RecordingConferenceWidget> open = each.open ? OpenWidget() : nullptr;
        Route(each.command);
        const auto widget = open ? open : (made.empty() ? nullptr : made.back());
        EXPECT_EQ(widget ? widget->calls : std::vector<std::wstring>(), each.calls);
        EXPECT_EQ(Creations(), each.creations);
    }
}

// The partner's list and its report that it has none are answers: only a
// widget whose list request is under way takes them, once.
TEST_F(CClientTelephoneConferenceTest, TheListAndItsErrorReachAWidgetThatAskedOnce)
{
    // A meeting asks nobody for the list: this is a remote-control session,
    // whose widget asks its partner (command 48 with parameter 4).
    param->connectionMode = klshared::kRemoteControlConnection;
    int asked = 0;
    const auto countAsked = [this, &asked]
    {
        for (const BCommand& sent : TakeSentOf(48, 4))
        {
            asked += sent.GetParamBool(4).second ? 1 : 0;
        }
    };
    const auto widget = OpenWidget();
    const auto entry = klshared::WriteConferencePhoneNumber(ConferencePhoneEntry(1));
    BCommand listCommand(48, 4, nullptr);
    listCommand.SetParamVector(3, std::vector<klhelper::ByteArrayTuple>{entry, entry},
                               [](const klhelper::ByteArrayTuple& t) { return t; });
    BCommand errorCommand(48, 4, nullptr);
    errorCommand.AddParamUInt(5, 3);

    widget->RequestTelephoneList(true);
    Route(listCommand);
    Route(listCommand);
    widget->RequestTelephoneList(true);  // the list is fresh now: nothing asked
    countAsked();
    EXPECT_EQ(asked, 1);
    widget->GetModel()->SetTelephoneList({});
    widget->RequestTelephoneList(true);
    Route(errorCommand);
    Route(errorCommand);
    countAsked();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(widget->calls,
              (std::vector<std::wstring>{L"list 2", L"list 0", L"phone table error"}));
}

TEST_F(CClientTelephoneConferenceTest, APhoneTableErrorWithoutAWidgetOnlyLogs)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    BCommand command(48, 4, nullptr);
    command.AddParamUInt(5, 3);
    Route(command);
    EXPECT_TRUE(log.Contains("Phone table error."));
    EXPECT_TRUE(
        log.Contains("Telephone conference widget couldn't be retrieved when getting "
                     "phone table error."));
    EXPECT_EQ(log.Lines().size(), 2u) << log.Text();
    EXPECT_TRUE(made.empty());
}

TEST_F(CClientTelephoneConferenceTest, AMalformedListIsLoggedAndTheRestStillApplies)
{
    const auto widget = OpenWidget();
    kltest::LogFileCapture log(klhelper::LogLevelError);
    const auto whole = klshared::WriteConferencePhoneNumber(ConferencePhoneEntry(2));
    BCommand command(48, 4, nullptr);
    command.SetParamVector(
        3, std::vector<klhelper::ByteArrayTuple>{klhelper::ByteArrayTuple::Copy(whole.Data(), 9)},
        [](const klhelper::ByteArrayTuple& t) { return t; });
    command.AddParam(8, std::wstring(L"still here"));
    Route(command);
    EXPECT_TRUE(
        log.Contains("ReceivedTelephoneConferenceCommand, could not parse "
                     "KLCmdTelephoneConference_PhoneListTable:"))
        << log.Text();
    EXPECT_EQ(widget->calls, std::vector<std::wstring>{L"text still here"});
}

TEST_F(CClientTelephoneConferenceTest, AMissingWidgetForTheSessionNumberStopsTheCommand)
{
    creatable = false;
    kltest::LogFileCapture log(klhelper::LogLevelError);
    BCommand command(48, 4, nullptr);
    command.AddParam(1, std::wstring(L"m1"));
    command.AddParamUInt(9, 1);
    Route(command);
    EXPECT_TRUE(log.Contains("when getting session number."));
    EXPECT_EQ(log.CountContaining("Telephone conference"), 1u) << log.Text();
}

TEST_F(CClientTelephoneConferenceTest, FileTransferAndVpnSessionsIgnoreTheCommand)
{
    for (const int mode : {5, 6})
    {
        SCOPED_TRACE(mode);
        param->connectionMode = mode;
        const auto widget = OpenWidget();
        kltest::LogFileCapture log(klhelper::LogLevelError);
        BCommand command(48, 4, nullptr);
        command.AddParamUInt(5, 4);
        command.AddParam(1, std::wstring(L"m1"));
        command.AddParam(8, std::wstring(L"text"));
        command.AddParamUInt(9, 0);
        Route(command);
        EXPECT_TRUE(widget->calls.empty());
        EXPECT_TRUE(made.empty());
        EXPECT_TRUE(log.Lines().empty()) << log.Text();
    }
}

}  // namespace
}  // namespace klgui
