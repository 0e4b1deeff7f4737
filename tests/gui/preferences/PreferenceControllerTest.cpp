#include "gui/preferences/PreferenceController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/preferences/pages/PreferenceRowView.h"
#include "gui/preferences/pages/PreferencesAudioConferencingViewController.h"
#include "gui/preferences/pages/PreferencesGeneralViewController.h"
#include "gui/preferences/pages/PreferencesVideoViewController.h"
#include "gui/preferences/properties/PreferencesObjectProperty.h"
#include "media/video/capture/CameraCapture.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "platform/video/HeadlessCameraHardware.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/gui/PreferencesTestHome.h"

namespace
{

using klgui::PreferencesBaseViewController;
using klhelper::PropertyValue;

std::string TextOfId(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

// The shown window of that title (a closed one of the same title may live on).
std::shared_ptr<klplatform::HeadlessWindow> ShownWindowTitled(const std::string& title)
{
    for (const auto& window : klplatform::HeadlessWindow::All())
    {
        if (window->GetTitle() == title && window->IsVisible())
        {
            return window;
        }
    }
    return nullptr;
}

std::string PrintedOptions(klplatform::HeadlessWindow& window)
{
    testing::internal::CaptureStdout();
    window.Print();
    return testing::internal::GetCapturedStdout();
}

// A page of object properties whose commits land in one list, in order.
class CommitOrderPage : public PreferencesBaseViewController,
                        public PreferencesPropertyCommitting,
                        public std::enable_shared_from_this<CommitOrderPage>
{
public:
    struct PropertyLine
    {
        std::wstring key;
        int priority;
        bool restart;
    };
    CommitOrderPage(std::string tab, std::vector<PropertyLine> lines,
                    std::vector<std::wstring>& order)
        : PreferencesBaseViewController(tab, "preferences_general"),
          m_tab(std::move(tab)),
          m_lines(std::move(lines)),
          m_order(order)
    {
    }
    std::string TabIdentifier() const override { return m_tab; }
    void RegisterProperties() override
    {
        for (const PropertyLine& line : m_lines)
        {
            auto property =
                std::make_shared<PreferencesObjectProperty>(line.key, line.priority, line.restart);
            property->SetCommitter(shared_from_this());
            properties.push_back(property);
            AddProperty(property);
        }
    }
    void CommitPreference(const std::wstring& key, const PropertyValue&,
                          const PropertyValue&) override
    {
        m_order.push_back(key);
    }
    std::vector<std::shared_ptr<PreferencesObjectProperty>> properties;

private:
    std::string m_tab;
    std::vector<PropertyLine> m_lines;
    std::vector<std::wstring>& m_order;
};

// A page that a further part of the program adds and removes by class.
class DynamicTabTestPage : public PreferencesBaseViewController
{
public:
    static constexpr const char* kClass = "DynamicTabTestPage";
    DynamicTabTestPage() : PreferencesBaseViewController("Extra", "preferences_general") {}
    std::string TabIdentifier() const override { return "PreferenceTabExtra"; }
    void RegisterProperties() override
    {
        AddProperty(std::make_shared<PreferencesObjectProperty>(L"TestText"));
    }
};

void PostTabNotification(const char* name, const char* pageClass)
{
    klgui::NotificationUserInfo info;
    if (pageClass != nullptr)
    {
        info[PreferenceController::kAlterTabClassKey] = std::string(pageClass);
    }
    klgui::NotificationCenter::DefaultCenter().Post(name, info);
}

class PreferenceControllerTest : public ::testing::Test
{
protected:
    std::shared_ptr<PreferenceController> MakeOptions()
    {
        klgui::PreferencesAudioServices audio;
        std::vector<std::shared_ptr<PreferencesBaseViewController>> pages = {
            std::make_shared<klgui::PreferencesGeneralPHPMViewController>(),
            std::make_shared<klgui::PreferencesAudioConferencingViewController>(audio),
            std::make_shared<klgui::PreferencesVideoViewController>()};
        return std::make_shared<PreferenceController>(std::move(pages));
    }

    kltest::PreferencesTestHome home;
};

// The segments of the toolbar as the desktop draws them: the index of the
// chosen one and whether each takes a click.
std::pair<int, std::vector<bool>> ShownTabs(const klplatform::ViewDescription& view)
{
    if (view.kind == klplatform::ViewKind::Segments)
    {
        std::vector<bool> enabled;
        for (const auto& item : view.items)
        {
            enabled.push_back(item.enabled);
        }
        return {view.selected, enabled};
    }
    for (const auto& child : view.children)
    {
        auto found = ShownTabs(child);
        if (!found.second.empty())
        {
            return found;
        }
    }
    return {-1, {}};
}

// The shown page's tab is drawn as the chosen one, not greyed out, as it
// follows the page; it still prints as the one that cannot be chosen.
TEST_F(PreferenceControllerTest, TheShownPagesTabIsDrawnAsTheChosenOne)
{
    const auto options = MakeOptions();
    options->Show();
    auto& window = *options->GetWindow();
    const std::vector<bool> all{true, true, true};
    EXPECT_EQ(ShownTabs(window.GetContentView()->DescribeTree()), std::make_pair(0, all));
    ASSERT_TRUE(options->SelectTabWithIdentifier(klgui::kPreferenceTabVideo));
    EXPECT_EQ(ShownTabs(window.GetContentView()->DescribeTree()), std::make_pair(2, all));
    EXPECT_NE(PrintedOptions(window).find("[Video (disabled)]"), std::string::npos);
}

// The window prints its tabs as a toolbar line and each property as a
// labelled line; an edit is "(modified)" until applied, a reopened window
// shows what was applied, and Revert gives an edit up.
TEST_F(PreferenceControllerTest, EditsAreMarkedAppliedAndKeptAcrossReopening)
{
    const auto options = MakeOptions();
    options->Show();
    auto& window = *options->GetWindow();
    EXPECT_EQ(options->GetSelectedTab(), klgui::kPreferenceTabGeneral);
    EXPECT_EQ(window.GetTitle(), TextOfId(L"IDS_OPTIONS_TITLE"));
    std::string printed = PrintedOptions(window);
    EXPECT_NE(printed.find("  Toolbar: [General (disabled)] [Audio conferencing] [Video]\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("  Logging: [x] Write a log file\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  Buttons: [Revert] [Apply] [OK]\n"), std::string::npos) << printed;

    ASSERT_TRUE(window.GetContentView()->PressText("Write a log file"));
    EXPECT_TRUE(options->IsDirty());
    EXPECT_TRUE(PrintedOptions(window).find("  Logging: [ ] Write a log file (modified)\n") !=
                std::string::npos);
    EXPECT_TRUE(home.Defaults()->BoolForKey(L"Logging")) << "nothing is written before Apply";

    ASSERT_TRUE(window.GetContentView()->PressText("Audio conferencing"));
    EXPECT_EQ(options->GetSelectedTab(), klgui::kPreferenceTabAudioConferencing);
    printed = PrintedOptions(window);
    EXPECT_NE(printed.find("  Noise gate threshold: 0.5\n"), std::string::npos) << printed;
    ASSERT_TRUE(window.EditTextField("Noise gate threshold", "0.3"));
    EXPECT_NE(PrintedOptions(window).find("  Noise gate threshold: 0.3 (modified)\n"),
              std::string::npos);

    ASSERT_TRUE(window.Press("Apply"));
    EXPECT_FALSE(options->IsDirty());
    EXPECT_FALSE(home.Defaults()->BoolForKey(L"Logging"));
    EXPECT_EQ(
        home.Defaults()->IntegerForKey(klshared::UserSettingsKeys::MultiMedia_NoiseGateThresholdV3),
        30);
    options->Close();
    EXPECT_EQ(options->GetSelectedTab(), "");

    options->Show();
    EXPECT_EQ(options->GetSelectedTab(), klgui::kPreferenceTabAudioConferencing)
        << "a later show opens the tab selected last";
    EXPECT_NE(PrintedOptions(window).find("  Noise gate threshold: 0.3\n"), std::string::npos);
    ASSERT_TRUE(window.EditTextField("Noise gate threshold", "0.9"));
    ASSERT_TRUE(window.Press("Revert"));
    EXPECT_NE(PrintedOptions(window).find("  Noise gate threshold: 0.3\n"), std::string::npos);
    EXPECT_FALSE(options->IsDirty());
    options->Close();
}

// A refusing validation commits nothing at all, not even the valid edits,
// and says why in a sheet; mended, the next Apply writes everything.
TEST_F(PreferenceControllerTest, AFailedValidationCommitsNothing)
{
    const auto options = MakeOptions();
    options->ShowWithTab(klgui::kPreferenceTabAudioConferencing);
    auto& window = *options->GetWindow();
    ASSERT_TRUE(window.GetContentView()->PressText("Set the threshold automatically"));
    ASSERT_TRUE(window.EditTextField("Noise gate threshold", "loud"));
    EXPECT_NE(PrintedOptions(window).find("  Noise gate threshold: loud (modified)\n"),
              std::string::npos);

    EXPECT_FALSE(options->Apply());
    EXPECT_FALSE(
        home.Defaults()->BoolForKey(klshared::UserSettingsKeys::MultiMedia_AudioAutoNoisegate));
    EXPECT_EQ(
        home.Defaults()->IntegerForKey(klshared::UserSettingsKeys::MultiMedia_NoiseGateThresholdV3),
        50);
    bool sheetShown = false;
    for (const auto& shown : klplatform::HeadlessWindow::All())
    {
        if (shown->GetSheetParent() == window.GetNumber() && shown->IsVisible())
        {
            sheetShown = true;
            EXPECT_EQ(shown->GetLabel("Message"), TextOfId(L"IDS_OPTIONS_NOISE_GATE_INVALID"));
            shown->PerformClose();
        }
    }
    EXPECT_TRUE(sheetShown);

    for (const char* outOfRange : {"1.5", "-0.1"})
    {
        ASSERT_TRUE(window.EditTextField("Noise gate threshold", outOfRange));
        EXPECT_FALSE(options->Apply()) << outOfRange;
    }
    ASSERT_TRUE(window.EditTextField("Noise gate threshold", "0.12"));
    EXPECT_TRUE(options->Apply());
    EXPECT_TRUE(
        home.Defaults()->BoolForKey(klshared::UserSettingsKeys::MultiMedia_AudioAutoNoisegate));
    EXPECT_EQ(
        home.Defaults()->IntegerForKey(klshared::UserSettingsKeys::MultiMedia_NoiseGateThresholdV3),
        12);
    options->Close();
}

// Properties that need no restart are written first, then higher
// priorities first; the pages' order holds among equals.
TEST_F(PreferenceControllerTest, CommitsRunWithoutRestartFirstAndHigherPrioritiesFirst)
{
    std::vector<std::wstring> order;
    auto first =
        std::make_shared<CommitOrderPage>("First",
                                          std::vector<CommitOrderPage::PropertyLine>{
                                              {L"Logging", 10, false}, {L"TestNumber", 90, true}},
                                          order);
    auto second = std::make_shared<CommitOrderPage>(
        "Second",
        std::vector<CommitOrderPage::PropertyLine>{
            {L"TestText", 50, false},
            {klshared::UserSettingsKeys::ConferenceSelection, 50, false},
            {klshared::UserSettingsKeys::CustomConferenceText, 95, true}},
        order);
    const auto options = std::make_shared<PreferenceController>(
        std::vector<std::shared_ptr<PreferencesBaseViewController>>{first, second});
    for (const auto& page : {first, second})
    {
        for (const auto& property : page->properties)
        {
            property->SetPropertyValue(PropertyValue(L"changed"));
        }
    }
    EXPECT_TRUE(options->RequiresRestart());
    ASSERT_TRUE(options->Apply());
    EXPECT_EQ(order, (std::vector<std::wstring>{
                         L"TestText", klshared::UserSettingsKeys::ConferenceSelection, L"Logging",
                         klshared::UserSettingsKeys::CustomConferenceText, L"TestNumber"}));
}

// With one page the toolbar is not shown; with several its tabs are.
TEST_F(PreferenceControllerTest, OnePageHidesTheToolbar)
{
    std::vector<std::wstring> order;
    const auto only = std::make_shared<CommitOrderPage>(
        "Only", std::vector<CommitOrderPage::PropertyLine>{{L"TestText", 50, false}}, order);
    const auto options = std::make_shared<PreferenceController>(
        std::vector<std::shared_ptr<PreferencesBaseViewController>>{only});
    options->Show();
    EXPECT_EQ(PrintedOptions(*options->GetWindow()).find("Toolbar:"), std::string::npos);
    options->Close();
}

// A page class named in the insert notification joins the toolbar and the
// window opens on it; the remove notification takes every page of the
// class away again and shows another page when the shown one left. A
// notification without a class, or with an unknown one, changes nothing.
TEST_F(PreferenceControllerTest, TabsComeAndGoByNotification)
{
    PreferenceController::RegisterPageFactory(
        DynamicTabTestPage::kClass, [] { return std::make_shared<DynamicTabTestPage>(); });
    const auto options = MakeOptions();
    auto& window = *options->GetWindow();
    EXPECT_FALSE(options->IsVisible());

    PostTabNotification(PreferenceController::kInsertTabNotification, DynamicTabTestPage::kClass);
    ASSERT_EQ(options->Pages().size(), 4u);
    EXPECT_TRUE(options->IsVisible());
    EXPECT_EQ(options->GetSelectedTab(), "PreferenceTabExtra");
    EXPECT_EQ(window.GetTitle(), TextOfId(L"IDS_OPTIONS_TITLE"));
    std::string printed = PrintedOptions(window);
    EXPECT_NE(
        printed.find("  Toolbar: [General] [Audio conferencing] [Video] [Extra (disabled)]\n"),
        std::string::npos)
        << printed;
    EXPECT_EQ(options->Properties().size(), 11u) << "the new page's property takes part";

    for (const char* ignored : {static_cast<const char*>(nullptr), "", "NoSuchPageClass"})
    {
        SCOPED_TRACE(ignored ? ignored : "no class");
        PostTabNotification(PreferenceController::kInsertTabNotification, ignored);
        PostTabNotification(PreferenceController::kRemoveTabNotification, ignored);
        EXPECT_EQ(options->Pages().size(), 4u);
        EXPECT_EQ(options->GetSelectedTab(), "PreferenceTabExtra");
    }

    // Two of the class, another tab shown: both go, the shown tab stays.
    PostTabNotification(PreferenceController::kInsertTabNotification, DynamicTabTestPage::kClass);
    ASSERT_EQ(options->Pages().size(), 5u);
    ASSERT_TRUE(options->SelectTabWithIdentifier(klgui::kPreferenceTabVideo));
    PostTabNotification(PreferenceController::kRemoveTabNotification, DynamicTabTestPage::kClass);
    EXPECT_EQ(options->Pages().size(), 3u);
    EXPECT_EQ(options->GetSelectedTab(), klgui::kPreferenceTabVideo);
    printed = PrintedOptions(window);
    EXPECT_NE(printed.find("  Toolbar: [General] [Audio conferencing] [Video (disabled)]\n"),
              std::string::npos)
        << printed;

    // The shown page leaves: the window shows the first one.
    PostTabNotification(PreferenceController::kInsertTabNotification, DynamicTabTestPage::kClass);
    EXPECT_EQ(options->GetSelectedTab(), "PreferenceTabExtra");
    PostTabNotification(PreferenceController::kRemoveTabNotification, DynamicTabTestPage::kClass);
    EXPECT_EQ(options->GetSelectedTab(), klgui::kPreferenceTabGeneral);
    EXPECT_EQ(options->Properties().size(), 10u);
    options->Close();
}

// Below the Video page's rows the running camera's picture shows, and a
// note says why the page shows no camera of the machine: the stand-in in
// use (this test binary chose it), or a camera another program holds,
// which the page then does not start (and shows no picture of).
TEST_F(PreferenceControllerTest, TheVideoPageSaysWhyNoCameraOfTheMachineShows)
{
    auto& standIn = klplatform::HeadlessCameraHardware::Standin();
    const std::string camera = klplatform::HeadlessCameraHardware::kCameraUniqueId;
    const auto options = MakeOptions();
    options->Show();
    auto& window = *options->GetWindow();
    struct Look
    {
        bool heldElsewhere;
        std::string note;
    };
    const Look looks[] = {
        {false, "The stand-in camera is in use, as chosen"},
        {true, "Stand-in camera is in use by another program"},
        {false, "The stand-in camera is in use, as chosen"},
    };
    for (const Look& look : looks)
    {
        SCOPED_TRACE(look.note);
        standIn.SetInUseByAnotherProgram(camera, look.heldElsewhere);
        // Shown anew: the page looks at the camera as it starts it.
        options->SelectTabWithIdentifier(klgui::kPreferenceTabGeneral);
        ASSERT_TRUE(options->SelectTabWithIdentifier(klgui::kPreferenceTabVideo));
        const std::string printed = PrintedOptions(window);
        EXPECT_NE(printed.find("  Camera note: " + look.note + "\n"), std::string::npos) << printed;
        const auto* page = dynamic_cast<const klgui::PreferencesVideoViewController*>(
            options->Pages().back().get());
        ASSERT_NE(nullptr, page);
        ASSERT_NE(nullptr, page->CameraCapture());
        EXPECT_EQ(!look.heldElsewhere, page->CameraCapture()->IsRunning());
        // The camera's picture shows below the rows while the camera runs.
        EXPECT_EQ(!look.heldElsewhere, printed.find("\n  Video: ") != std::string::npos) << printed;
    }
    // Hidden with its tab: no camera runs, no picture shows.
    options->SelectTabWithIdentifier(klgui::kPreferenceTabGeneral);
    ASSERT_TRUE(options->SelectTabWithIdentifier(klgui::kPreferenceTabVideo));
    options->SelectTabWithIdentifier(klgui::kPreferenceTabGeneral);
    const auto* page =
        dynamic_cast<const klgui::PreferencesVideoViewController*>(options->Pages().back().get());
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(nullptr, page->CameraCapture());
    options->Close();
}

// The pop-up of that name in a window's tree of views; none without one.
std::optional<klplatform::ViewDescription> PopUpNamed(const klplatform::ViewDescription& view,
                                                      const std::string& name)
{
    if (view.kind == klplatform::ViewKind::PopUp && view.name == name)
    {
        return view;
    }
    for (const auto& child : view.children)
    {
        if (auto found = PopUpNamed(child, name))
        {
            return found;
        }
    }
    return std::nullopt;
}

// The shown Video page follows the cameras: once the last one is unplugged
// its pop-up says none is connected, takes no choice and nothing runs; a
// camera plugged in later is listed, chosen and started, and the pop-up
// takes a choice again, without the page shown anew.
TEST_F(PreferenceControllerTest, TheVideoPageFollowsACameraPluggedInLater)
{
    auto& standIn = klplatform::HeadlessCameraHardware::Standin();
    const auto options = MakeOptions();
    options->Show();
    auto& window = *options->GetWindow();
    ASSERT_TRUE(options->SelectTabWithIdentifier(klgui::kPreferenceTabVideo));
    const auto* page =
        dynamic_cast<const klgui::PreferencesVideoViewController*>(options->Pages().back().get());
    ASSERT_NE(nullptr, page);
    ASSERT_NE(nullptr, page->CameraCapture());
    struct Step
    {
        bool plugged;
        std::string row;
        bool running;
    };
    const Step steps[] = {
        {false, "  Camera: No camera connected ▾\n", false},
        {true, "  Camera: Stand-in camera ▾\n", true},
    };
    const klplatform::CameraDeviceInfo camera{klplatform::HeadlessCameraHardware::kCameraUniqueId,
                                              klplatform::HeadlessCameraHardware::kCameraName};
    auto& loop = klplatform::MainLoop::Instance();
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.row);
        std::string printed;
        // The hardware's notice reaches the page on a later turn of the loop.
        loop.PostDelayed(std::chrono::seconds(10), [&loop] { loop.Stop(1); });
        loop.Post(
            [&]
            {
                if (step.plugged)
                {
                    standIn.PlugIn(camera);
                }
                else
                {
                    standIn.Unplug(camera.uniqueId);
                }
                loop.RunUntil(
                    [&]
                    {
                        printed = PrintedOptions(window);
                        return printed.find(step.row) != std::string::npos;
                    });
                loop.Stop(0);
            });
        EXPECT_EQ(0, loop.Run()) << printed;
        EXPECT_EQ(step.running, page->CameraCapture()->IsRunning());
        const auto popUp =
            PopUpNamed(window.GetContentView()->DescribeTree(), TextOfId(L"IDS_OPTIONS_CAMERA"));
        ASSERT_TRUE(popUp);
        EXPECT_EQ(step.plugged, popUp->enabled);
    }
    options->Close();
    standIn.Restore();
}

// An enforced setting is marked and cannot be edited, and the window says
// who manages it; while the options are reserved to administrators and the
// user is none, every line is disabled.
TEST_F(PreferenceControllerTest, EnforcedAndReservedSettingsAreMarked)
{
    home.Enforce(L"Logging", PropertyValue(false));
    const auto options = MakeOptions();
    options->Show();
    auto& window = *options->GetWindow();
    std::string printed = PrintedOptions(window);
    EXPECT_NE(printed.find("  Logging: [ ] Write a log file (enforced) (disabled)\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(window.GetLabel("Policy"),
              "Some options are managed by Example IT and cannot be changed.");
    EXPECT_FALSE(window.GetContentView()->PressText("Write a log file"));

    home.Defaults()->SetBool(true, L"Security_Adminrights");
    ASSERT_TRUE(window.GetContentView()->PressText("Audio conferencing"));
    printed = PrintedOptions(window);
    EXPECT_NE(printed.find("  Noise gate threshold: 0.5 (disabled)\n"), std::string::npos)
        << printed;
    EXPECT_FALSE(window.EditTextField("Noise gate threshold", "0.2"));
    home.Defaults()->SetBool(false, L"Security_Adminrights");
    EXPECT_NE(PrintedOptions(window).find("  Noise gate threshold: 0.5\n"), std::string::npos);
    options->Close();
}

// Closing with pending edits asks first: Cancel keeps the window and the
// edits, Don't apply drops them and closes.
TEST_F(PreferenceControllerTest, ClosingWithPendingEditsAsksFirst)
{
    const auto options = MakeOptions();
    options->Show();
    const auto window = options->GetWindow();
    ASSERT_TRUE(window->GetContentView()->PressText("Write a log file"));
    const auto question = [&window]() -> std::shared_ptr<klplatform::HeadlessWindow>
    {
        for (const auto& shown : klplatform::HeadlessWindow::All())
        {
            if (shown->GetSheetParent() == window->GetNumber() && shown->IsVisible())
            {
                return shown;
            }
        }
        return nullptr;
    };
    window->PerformClose();
    auto sheet = question();
    ASSERT_TRUE(sheet);
    auto buttons = sheet->GetButtonTitles();
    std::sort(buttons.begin(), buttons.end());
    std::vector<std::string> expected = {TextOfId(L"IDS_APPLY"), TextOfId(L"IDS_DONT_APPLY"),
                                         TextOfId(L"IDS_CANCEL")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(buttons, expected);
    ASSERT_TRUE(sheet->Press(TextOfId(L"IDS_CANCEL")));
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(options->IsDirty());

    window->PerformClose();
    sheet = question();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->Press(TextOfId(L"IDS_DONT_APPLY")));
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(options->IsDirty());
    EXPECT_TRUE(home.Defaults()->BoolForKey(L"Logging"));
}

// With an options password the window opens only after it was given; a
// wrong one asks again, Cancel leaves the window closed. The field never
// shows the password.
TEST_F(PreferenceControllerTest, TheOptionsPasswordIsAskedBeforeTheWindowOpens)
{
    home.Defaults()->SetObjectForKey(PropertyValue(L"s3cret"), L"OptionsPasswordAES");
    const auto options = MakeOptions();
    const std::string title = TextOfId(L"IDS_OPTIONS_PASSWORD_TITLE");
    struct Attempt
    {
        const char* typed;
        const char* button;
        bool opens;
        bool asksAgain;
    };
    for (const Attempt& attempt :
         {Attempt{"wrong", "OK", false, true}, Attempt{"", "Cancel", false, false},
          Attempt{"s3cret", "OK", true, false}})
    {
        SCOPED_TRACE(attempt.typed);
        if (!ShownWindowTitled(title))
        {
            options->Show();
        }
        const auto dialog = ShownWindowTitled(title);
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(options->IsVisible());
        ASSERT_TRUE(dialog->EditTextField("Password", attempt.typed));
        const std::string printed = PrintedOptions(*dialog);
        EXPECT_EQ(printed.find("wrong"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("s3cret"), std::string::npos) << printed;
        ASSERT_TRUE(dialog->Press(
            TextOfId(attempt.button == std::string("OK") ? L"IDS_OK" : L"IDS_CANCEL")));
        EXPECT_EQ(options->IsVisible(), attempt.opens);
        EXPECT_EQ(ShownWindowTitled(title) != nullptr, attempt.asksAgain);
    }
    options->Close();
}

}  // namespace
