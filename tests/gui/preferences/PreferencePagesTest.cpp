/*
 * Checks the preference pages without a real window or sound device: label colons, property
 * announcements, row redrawing, check box layout, the microphone choice and the capture behind the
 * level meter. The tests share a fixture that owns the settings home, and they drive pages by
 * calling them directly, so RegisterProperties and TabDidShow are called by hand before a page is
 * used. Services are passed in as callbacks; the microphone test runs posted work inline, while
 * the capture test queues it on a loop that it has to turn itself. Shared objects such as the
 * notification center and the main thread call outlive a test, so what a test hooks into them is
 * taken out again before its locals go.
 */
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "media/audio/capture/VoiceCaptureUnit.h"
#include "media/audio/devices/KLAudioUnit.h"
#include "media/voip/sender/VoiceSender.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"

#include "app/events/NotificationCenter.h"
#include "core/text/TextConversion.h"
#include "gui/preferences/pages/PreferenceRowView.h"
#include "gui/preferences/pages/PreferencesAudioConferencingViewController.h"
#include "gui/preferences/pages/PreferencesBaseViewController.h"
#include "gui/preferences/properties/PreferencesAudioProperty.h"
#include "gui/preferences/properties/PreferencesObjectProperty.h"
#include "media/audio/devices/AudioDevice.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/gui/PreferencesTestHome.h"

namespace
{

using klgui::PreferencesBaseViewController;
using klplatform::StackView;
using klplatform::TextView;
using klplatform::ViewAlignment;

std::shared_ptr<TextView> PageLabel(const std::string& text, ViewAlignment alignment)
{
    auto label = std::make_shared<TextView>("", text);
    label->SetAlignment(alignment);
    return label;
}

class PreferencePagesTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so this home is set up before the test body
    // and torn down after it. Tests read and write settings through its Defaults().
    kltest::PreferencesTestHome home;
};

// A right-aligned label gets its colon once, a left-aligned one keeps its
// text, and the stacks are entered at every depth.
TEST_F(PreferencePagesTest, RightAlignedLabelsGetOneColon)
{
    StackView page;
    const auto right = PageLabel("Camera", ViewAlignment::Trailing);
    const auto left = PageLabel("A note", ViewAlignment::Leading);
    // The nested label sits two stacks below the page (page, box, inner), so a pass that looked
    // only at direct children, or only one level further, would leave "Quality" without its colon.
    auto box = std::make_shared<StackView>();
    auto inner = std::make_shared<StackView>();
    const auto nested = PageLabel("Quality", ViewAlignment::Trailing);
    inner->AddArranged(nested);
    box->AddArranged(inner);
    page.AddArranged(right);
    page.AddArranged(left);
    page.AddArranged(box);
    PreferencesBaseViewController::AddColonToLabels(page);
    EXPECT_EQ(right->GetText(), "Camera:");
    EXPECT_EQ(left->GetText(), "A note");
    EXPECT_EQ(nested->GetText(), "Quality:");
    // A row's own line never shows the colon twice.
    const auto row = klgui::PreferenceRowView::Create(
        "Camera:", std::make_shared<TextView>("Camera", "Stand-in"));
    // The row's label already ends in a colon before the pass, so this covers the case where
    // nothing may be added. The printed line gives the name without a colon.
    PreferencesBaseViewController::AddColonToLabels(*row);
    EXPECT_EQ(row->Label()->GetText(), "Camera:");
    EXPECT_EQ(row->PrintedLine()->first, "Camera");
}

// A page whose properties the test adds and removes.
class AnnouncingTestPage : public PreferencesBaseViewController
{
public:
    // RegisterProperties does nothing here, so the list holds just what the test adds and no other
    // announcement mixes into the recorded sequence.
    AnnouncingTestPage() : PreferencesBaseViewController("Test", "preferences_general") {}
    std::string TabIdentifier() const override { return "PreferenceTabTest"; }
    void RegisterProperties() override {}
};

// Every property entering or leaving a page's list is announced with the
// page and the property, once; the page's end announces those it still had.
TEST_F(PreferencePagesTest, PropertiesEnteringAndLeavingAPageAreAnnounced)
{
    using Property = PreferencesBaseViewController::Property;
    // The page pointer is kept for its address only, as the page is gone when the records are
    // checked. The property is held as a shared pointer and stays valid.
    struct Heard
    {
        std::string name;
        const PreferencesBaseViewController* page;
        Property property;
    };
    std::vector<Heard> heard;
    auto& center = klgui::NotificationCenter::DefaultCenter();
    std::vector<klgui::NotificationCenter::ObserverId> observers;
    for (const char* name : {PreferencesBaseViewController::kPropertyAddedNotification,
                             PreferencesBaseViewController::kPropertyRemovedNotification})
    {
        // The lambda writes to a local vector through a reference, so the ids are kept and the
        // observers removed before that vector ends. any_cast needs the exact stored type: a page
        // announced as a pointer to non-const would throw here rather than match.
        observers.push_back(center.AddObserver(
            name,
            [&heard](const klgui::Notification& notification)
            {
                const auto& info = notification.userInfo;
                heard.push_back(
                    {notification.name,
                     std::any_cast<const PreferencesBaseViewController*>(
                         info.at(PreferencesBaseViewController::kPropertyNotificationObjectKey)),
                     std::any_cast<Property>(
                         info.at(PreferencesBaseViewController::kPropertyNotificationKey))});
            }));
    }
    const std::string added = PreferencesBaseViewController::kPropertyAddedNotification;
    const std::string removed = PreferencesBaseViewController::kPropertyRemovedNotification;
    const Property number = std::make_shared<PreferencesObjectProperty>(L"TestNumber");
    const Property text = std::make_shared<PreferencesObjectProperty>(L"TestText");
    auto page = std::make_unique<AnnouncingTestPage>();
    const PreferencesBaseViewController* const pageAddress = page.get();
    page->AddProperty(number);
    // Adding null must announce nothing, and neither must the second removal of the same property
    // below.
    page->AddProperty(nullptr);
    page->AddProperty(text);
    page->RemoveProperty(number);
    page->RemoveProperty(number);
    // Destroying the page has to happen while the observers are still registered, since the last
    // expected record, the removal of the text property, comes from the page's end.
    page.reset();
    for (const auto id : observers)
    {
        center.RemoveObserver(id);
    }
    // Five list calls and the page's end give four records: the null and the repeated removal drop
    // out, and the text property, never removed by hand, is announced last.
    const std::vector<std::pair<std::string, Property>> expected = {
        {added, number}, {added, text}, {removed, number}, {removed, text}};
    // Stops the test on a wrong count, because the loop below indexes the recorded list by the
    // expected size.
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].name, expected[i].first);
        EXPECT_EQ(heard[i].property, expected[i].second);
        EXPECT_EQ(heard[i].page, pageAddress);
    }
}

// The check box takes the width its title needs; its help button follows
// right after it and keeps its height, width and line.
// A row's control changed by the program (a level meter's tick, a list
// chosen elsewhere) reaches its shown window, which prints it again; the
// Qt view draws what the window tells it in the same way.
TEST_F(PreferencePagesTest, ARowsControlChangedByTheProgramShowsInItsWindow)
{
    const auto window = klplatform::HeadlessWindow::Create("Rows");
    const auto meter = std::make_shared<klplatform::ProgressView>("Microphone level");
    meter->SetProgress(0);
    const auto row = klgui::PreferenceRowView::Create("Microphone level", meter);
    window->GetContentView()->AddSubview(row);
    window->Show();
    EXPECT_EQ(meter->GetWindow(), window);
    // Taken after Show, so printing done for showing the window is not counted; the single
    // progress change must then add exactly one.
    const int printed = window->GetPrintCount();
    meter->SetProgress(0.83);
    EXPECT_EQ(window->GetPrintCount(), printed + 1);
    EXPECT_EQ(window->GetLabel("Microphone level").value_or("<none>"), "83%");
    window->Hide();
}

TEST_F(PreferencePagesTest, TheHelpButtonFollowsItsCheckBox)
{
    klplatform::CheckBoxView box("Logging", "Write a log file");
    // The box starts 10 wide, too narrow for its title, and the button starts at x 0, so both must
    // change. The fitted width depends on the text measure, so the checks are relative: a width of
    // 150 would put the button at x 170, still on its own line at y 31.
    box.SetFrame({20, 30, 10, 10});
    klplatform::ButtonView help("?");
    help.SetFrame({0, 31, 21, 22});
    PreferencesBaseViewController::SizeCheckBox(box, help);
    const auto [width, height] = box.FittingSize();
    EXPECT_GT(width, klplatform::TextWidth("Write a log file"));
    EXPECT_EQ(box.GetFrame().width, width);
    EXPECT_EQ(box.GetFrame().height, height);
    EXPECT_EQ(box.GetFrame().x, 20);
    const klplatform::WindowFrame moved = help.GetFrame();
    EXPECT_EQ(moved.x, 20 + width);
    EXPECT_EQ(moved.y, 31);
    EXPECT_EQ(moved.width, 21);
    EXPECT_EQ(moved.height, 22);
}

// Another microphone chosen on the page is heard at once (the device list
// selects it) but stored only on apply; reverting sets the list back. A
// device chosen elsewhere while the page is shown becomes the page's edit.
TEST_F(PreferencePagesTest, AMicrophoneChoiceIsHeardAtOnceAndStoredOnApply)
{
    const std::wstring key = klshared::UserSettingsKeys::MultiMedia_RecordingDeviceMac;
    // The device's identifier and its shown name differ on purpose: the property works with the
    // name, while the device list, the selectDevices callback and the stored setting use the
    // identifier.
    klplatform::HeadlessAudioHardware::Standin().PlugIn(
        {62, "usb-microphone", "USB microphone", false, 1, 0}, {0}, false);
    klgui::PreferencesAudioServices services;
    // Runs posted work on the spot, so its effects are there when the call returns and no loop is
    // needed.
    services.post = [](std::function<void()> work) { work(); };
    std::vector<std::pair<std::string, std::string>> applied;
    services.selectDevices = [&applied](const std::string& input, const std::string& output)
    { applied.emplace_back(input, output); };
    klgui::PreferencesAudioConferencingViewController page(services);
    page.RegisterProperties();
    page.TabDidShow();
    const auto& microphone = page.InputDeviceProperty();
    // Read before the edit, as the value that must survive until apply and that Reload must bring
    // back. A missing key reads as empty here and in the later comparison alike.
    const std::wstring stored = home.Defaults()->StringForKey(key).value_or(L"");

    microphone->SetPropertyValue(L"USB microphone");
    EXPECT_EQ(page.InputDevice()->GetSelectedDeviceUUID(), "usb-microphone");
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back().first, "usb-microphone");
    EXPECT_EQ(home.Defaults()->StringForKey(key).value_or(L""), stored);
    EXPECT_TRUE(page.IsDirty());

    microphone->Reload();
    EXPECT_EQ(page.InputDevice()->GetSelectedDeviceUUID(), klhelper::WStringToUtf8(stored));
    EXPECT_FALSE(page.IsDirty());

    // Chosen elsewhere: the stored key changes, the list follows it and the
    // page's edit follows the list.
    home.Defaults()->SetObjectForKey(klhelper::PropertyValue(L"usb-microphone"), key);
    EXPECT_EQ(microphone->PropertyValue(), L"USB microphone");

    // Moves to the default device first, so that picking the USB microphone again is a real change
    // and not the value the property already has.
    microphone->SetPropertyValue(page.InputDevice()->DefaultDeviceName());
    microphone->SetPropertyValue(L"USB microphone");
    microphone->Commit();
    EXPECT_EQ(home.Defaults()->StringForKey(key), std::wstring(L"usb-microphone"));
    EXPECT_FALSE(page.IsDirty());
    page.TabDidHide();
}

// Showing the audio page captures the microphone (without sending) so that
// its level shows; hiding the page ends that capture.
TEST_F(PreferencePagesTest, HidingTheAudioPageEndsTheCaptureShowingItStarted)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    const auto device = std::make_shared<klplatform::HeadlessVoiceDevice>();
    device->SetMicrophoneTone(440, 0.5F);
    const auto unit = std::make_shared<klmultimedia::KLAudioUnit>(device);
    // Weak, so the test can see when the last owner lets the sender go without keeping it alive
    // itself.
    std::weak_ptr<klmultimedia::VoiceSender> made;
    klgui::PreferencesAudioServices services;
    services.post = [loop = main.loop.get()](std::function<void()> work)
    { loop->Post(std::move(work)); };
    services.voiceSender = [unit, &made]
    {
        klmultimedia::VoiceSenderEnvironment environment;
        environment.unit = [unit] { return klmultimedia::MakeVoiceCaptureUnit(unit); };
        auto sender = klmultimedia::VoiceSender::Create(environment);
        made = sender;
        return sender;
    };
    // Waiting for a start looks only at the device; waiting for a stop also requires the sender to
    // be destroyed. The wait turns the loop in slices of about 20 ms instead of sleeping, because
    // queued work runs only while the loop does. After 10 seconds it returns false, so a failure
    // is reported instead of hanging.
    const auto runsWithin = [&](bool running)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (device->IsRunning() != running || (!running && !made.expired()))
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                return false;
            }
            // Stop is queued before Run, which would otherwise not return.
            main.loop->PostDelayed(std::chrono::milliseconds(20), [&main] { main.loop->Stop(); });
            main.loop->Run();
        }
        return true;
    };
    {
        // The inner scope ends the page while the loop and the main thread call are still in
        // place.
        klgui::PreferencesAudioConferencingViewController page(services);
        page.RegisterProperties();
        page.TabDidShow();
        // The page reports capturing at once, but the device may start later through queued work,
        // hence the separate wait.
        EXPECT_TRUE(page.IsCapturing());
        EXPECT_TRUE(runsWithin(true)) << "the microphone runs while the page shows";
        page.TabDidHide();
        EXPECT_FALSE(page.IsCapturing());
        EXPECT_TRUE(runsWithin(false)) << "hiding the page ends the capture";
    }
    // One more slice lets work queued by the page's end run before the loop is taken away.
    main.loop->PostDelayed(std::chrono::milliseconds(20), [&main] { main.loop->Stop(); });
    main.loop->Run();
    // The installed call belongs to the local loop, so it is cleared before that loop is
    // destroyed.
    SetMainThreadCall(nullptr);
}

}  // namespace
