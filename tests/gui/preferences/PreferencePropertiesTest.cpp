#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "core/text/TextConversion.h"
#include "gui/preferences/properties/PreferencesAccessControlProperty.h"
#include "gui/preferences/properties/PreferencesAudioProperty.h"
#include "gui/preferences/properties/PreferencesObjectProperty.h"
#include "gui/preferences/properties/PreferencesQualityProperty.h"
#include "gui/preferences/properties/PreferencesVideoProperty.h"
#include "media/audio/devices/AudioDevice.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/video/HeadlessCameraHardware.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/gui/PreferencesTestHome.h"

namespace
{

using klhelper::PropertyValue;

// A validator that answers as told and counts the questions.
class ScriptedPropertyValidator : public PreferencesPropertyValidating
{
public:
    ScriptedPropertyValidator(bool answer, std::string error)
        : m_answer(answer), m_error(std::move(error))
    {
    }
    bool ValidateWithError(std::string& error) const override
    {
        ++asked;
        if (!m_answer)
        {
            error = m_error;
        }
        return m_answer;
    }
    mutable int asked = 0;

private:
    bool m_answer;
    std::string m_error;
};

// Records what it was asked to write.
class RecordingPropertyCommitter : public PreferencesPropertyCommitting
{
public:
    void CommitPreference(const std::wstring& key, const PropertyValue& newValue,
                          const PropertyValue& originalValue) override
    {
        commits.push_back({key, newValue, originalValue});
    }
    struct Commit
    {
        std::wstring key;
        PropertyValue newValue;
        PropertyValue originalValue;
    };
    std::vector<Commit> commits;
};

class PreferencePropertiesTest : public ::testing::Test
{
protected:
    kltest::PreferencesTestHome home;
};

// "Security_Adminrights" reserves every kind to administrators, live: a
// change of the key enables or disables the properties at once, whatever
// their enforcement, and tells their observers.
TEST_F(PreferencePropertiesTest, AdministratorRightsDisableAndEnableEveryPropertyLive)
{
    PreferencesObjectProperty number(L"TestNumber");
    PreferencesVideoProperty camera(klshared::UserSettingsKeys::MultiMedia_VideoSrc_Mac);
    int told = 0;
    number.AddObserver([&told] { ++told; });
    EXPECT_TRUE(number.IsEnabled());

    struct Case
    {
        bool adminRights;
        bool administrator;
        bool enabled;
    };
    for (const Case& c : {Case{true, false, false}, Case{false, false, true},
                          Case{true, true, true}, Case{true, false, false}})
    {
        SCOPED_TRACE(std::to_string(c.adminRights) + std::to_string(c.administrator));
        home.administrator = c.administrator;
        const int before = told;
        // Written twice so that the last one is a change whatever came before.
        home.Defaults()->SetBool(!c.adminRights, L"Security_Adminrights");
        home.Defaults()->SetBool(c.adminRights, L"Security_Adminrights");
        EXPECT_GT(told, before);
        EXPECT_EQ(number.HasInsufficientPrivileges(), !c.enabled);
        EXPECT_EQ(number.IsEnabled(), c.enabled);
        EXPECT_EQ(camera.IsEnabled(), c.enabled);
    }
}

// An edit is modified until applied; a change of the stored value made
// elsewhere and a change of the key's enforcement give it up; an enforced
// key refuses the write, so the property shows the stored value again.
TEST_F(PreferencePropertiesTest, AnObjectPropertyGivesUpItsEditOnOutsideChangesAndEnforcement)
{
    int reloads = 0;
    auto& center = klgui::NotificationCenter::DefaultCenter();
    const auto reloaded = center.AddObserver(PreferencesObjectProperty::kDidReloadNotification,
                                             [&reloads](const klgui::Notification&) { ++reloads; });
    PreferencesObjectProperty number(L"TestNumber");
    EXPECT_EQ(number.PropertyValue(), PropertyValue(7));
    EXPECT_FALSE(number.IsModified());
    EXPECT_EQ(reloads, 1) << "read at its creation";

    number.SetPropertyValue(PropertyValue(8));
    EXPECT_TRUE(number.IsModified());
    EXPECT_EQ(number.Description(), L"PreferencesBaseProperty '' 'TestNumber':'7'->'8'");
    number.Commit();
    EXPECT_FALSE(number.IsModified());
    EXPECT_EQ(home.Defaults()->IntegerForKey(L"TestNumber"), 8);

    number.SetPropertyValue(PropertyValue(9));
    home.Defaults()->SetInteger(3, L"TestNumber");
    EXPECT_EQ(number.PropertyValue(), PropertyValue(3)) << "a change made elsewhere wins";
    EXPECT_FALSE(number.IsModified());

    number.SetPropertyValue(PropertyValue(10));
    home.Enforce(L"TestNumber", PropertyValue(11));
    EXPECT_TRUE(number.IsEnforced());
    EXPECT_FALSE(number.IsEnabled());
    EXPECT_FALSE(number.IsModified()) << "enforcement discards the pending edit";
    EXPECT_EQ(number.PropertyValue(), PropertyValue(11));

    number.SetPropertyValue(PropertyValue(12));
    number.Commit();
    EXPECT_EQ(number.PropertyValue(), PropertyValue(11)) << "the enforced value stays";
    EXPECT_FALSE(number.IsModified());
    EXPECT_GE(reloads, 4) << "a commit, a change elsewhere and an enforcement each read again";
    center.RemoveObserver(reloaded);
}

// The quality record comes from its five keys and goes back to them; the
// fields without a key keep a new record's values. Changes made elsewhere
// leave a pending edit alone, and the enforcement of any one key (here the
// last, aero) makes the whole record enforced.
TEST_F(PreferencePropertiesTest, AQualityPropertyEditsTheRecordOfItsFiveKeys)
{
    const auto defaults = home.Defaults();
    defaults->SetInteger(2, L"Remote_QualityMode");
    defaults->SetInteger(16, L"Remote_Colors");
    defaults->SetInteger(60, L"Remote_Compression");
    defaults->SetBool(false, L"Remote_UseHooks");
    defaults->SetBool(true, L"Remote_UseAeroGlass");
    PreferencesQualityProperty quality(L"Remote_QualityMode", L"Remote_Colors",
                                       L"Remote_Compression", L"Remote_UseHooks",
                                       L"Remote_UseAeroGlass");
    int told = 0;
    quality.AddObserver([&told] { ++told; });
    quality.Reload();
    klshared::TQualitySettingsStruct expected;
    expected.QualityMode = 2;
    expected.Colors = 16;
    expected.Compression = 60;
    expected.UseHooks = false;
    expected.UseAeroGlass = true;
    EXPECT_EQ(quality.PropertyValue(), expected);
    EXPECT_EQ(quality.OriginalValue(), expected);
    EXPECT_FALSE(quality.IsModified());

    quality.SetMode(3);
    EXPECT_TRUE(quality.IsModified());
    klshared::TQualitySettingsStruct edited = quality.PropertyValue();
    edited.Colors = 32;
    edited.UseHooks = true;
    quality.SetPropertyValue(edited);
    // Made elsewhere: the edit stays and so does the value read.
    defaults->SetInteger(1, L"Remote_QualityMode");
    EXPECT_EQ(quality.PropertyValue().QualityMode, 3u);
    EXPECT_EQ(quality.OriginalValue().QualityMode, 2u);
    EXPECT_TRUE(quality.IsModified());

    quality.Commit();
    EXPECT_FALSE(quality.IsModified());
    EXPECT_EQ(defaults->IntegerForKey(L"Remote_QualityMode"), 3);
    EXPECT_EQ(defaults->IntegerForKey(L"Remote_Colors"), 32);
    EXPECT_EQ(defaults->IntegerForKey(L"Remote_Compression"), 60);
    EXPECT_TRUE(defaults->BoolForKey(L"Remote_UseHooks"));
    EXPECT_TRUE(defaults->BoolForKey(L"Remote_UseAeroGlass"));

    EXPECT_FALSE(quality.IsEnforced());
    quality.SetMode(0);
    const int before = told;
    home.Enforce(L"Remote_UseAeroGlass", PropertyValue(false));
    EXPECT_GT(told, before);
    EXPECT_TRUE(quality.IsEnforced());
    EXPECT_FALSE(quality.IsEnabled());
    EXPECT_EQ(quality.PropertyValue().QualityMode, 0u) << "enforcement reads nothing again";
}

// A committer writes in place of the user defaults; the property reads
// them again all the same. One that went writes nothing.
TEST_F(PreferencePropertiesTest, ACommitterWritesInsteadOfTheUserDefaults)
{
    PreferencesObjectProperty text(L"TestText");
    auto committer = std::make_shared<RecordingPropertyCommitter>();
    text.SetCommitter(committer);
    text.SetPropertyValue(PropertyValue(L"edited"));
    text.Commit();
    ASSERT_EQ(committer->commits.size(), 1u);
    EXPECT_EQ(committer->commits[0].key, L"TestText");
    EXPECT_EQ(committer->commits[0].newValue, PropertyValue(L"edited"));
    EXPECT_EQ(committer->commits[0].originalValue, PropertyValue(L"plain"));
    EXPECT_EQ(home.Defaults()->StringForKey(L"TestText"), std::wstring(L"plain"));
    EXPECT_EQ(text.PropertyValue(), PropertyValue(L"plain"));
    EXPECT_FALSE(text.IsModified());

    text.SetPropertyValue(PropertyValue(L"again"));
    committer.reset();
    text.Commit();
    EXPECT_EQ(home.Defaults()->StringForKey(L"TestText"), std::wstring(L"plain"));
}

// Validators are asked in order; the first refusal ends the check with its
// error; none, or all agreeing, let it pass.
TEST_F(PreferencePropertiesTest, TheFirstRefusingValidatorEndsTheCheck)
{
    PreferencesObjectProperty number(L"TestNumber");
    std::string error;
    EXPECT_TRUE(number.ValidateWithError(error));
    const auto agrees = std::make_shared<ScriptedPropertyValidator>(true, "");
    const auto refuses = std::make_shared<ScriptedPropertyValidator>(false, "too big");
    const auto after = std::make_shared<ScriptedPropertyValidator>(false, "never asked");
    number.AddValidator(nullptr);
    number.AddValidator(agrees);
    number.AddValidator(refuses);
    number.AddValidator(after);
    EXPECT_FALSE(number.ValidateWithError(error));
    EXPECT_EQ(error, "too big");
    EXPECT_EQ(agrees->asked, 1);
    EXPECT_EQ(after->asked, 0);
    number.RemoveValidator(refuses);
    number.RemoveValidator(after);
    EXPECT_TRUE(number.ValidateWithError(error));
}

// A stored microphone that is not plugged in (or none stored) gives way to
// the default device, whose UID is written at once: the property is not
// modified by it. A name edited is written as its device's UID.
TEST_F(PreferencePropertiesTest, AnAbsentAudioDeviceGivesWayToTheDefaultOneAtOnce)
{
    const std::wstring key = klshared::UserSettingsKeys::MultiMedia_RecordingDeviceMac;
    klplatform::HeadlessAudioHardware::Standin().PlugIn(
        {61, "usb-microphone", "USB microphone", false, 1, 0}, {0}, false);
    home.Defaults()->SetObjectForKey(PropertyValue(L"unplugged-microphone"), key);
    const auto device = klmultimedia::AudioDevice::Create(klmultimedia::AudioDevice::Scope::Input,
                                                          key, false, [](auto work) { work(); });
    PreferencesAudioProperty microphone(key, device);
    microphone.Reload();
    EXPECT_EQ(microphone.PropertyValue(), device->DefaultDeviceName());
    EXPECT_FALSE(microphone.IsModified());
    EXPECT_EQ(home.Defaults()->StringForKey(key).value_or(L""),
              klhelper::Utf8ToWString(
                  device->AudioDeviceUUIDForAudioDeviceName(device->DefaultDeviceName())));

    microphone.SetPropertyValue(L"USB microphone");
    EXPECT_TRUE(microphone.IsModified());
    EXPECT_EQ(home.Defaults()->StringForKey(key).value_or(L""),
              klhelper::Utf8ToWString(
                  device->AudioDeviceUUIDForAudioDeviceName(device->DefaultDeviceName())))
        << "nothing is written before the commit";
    microphone.Commit();
    EXPECT_EQ(home.Defaults()->StringForKey(key), std::wstring(L"usb-microphone"));
    EXPECT_EQ(microphone.PropertyValue(), L"USB microphone");
    EXPECT_FALSE(microphone.IsModified());
}

// Without a camera the video property holds none and is not modified; with
// one, an unknown stored ID gives way to the default camera, written at once.
TEST_F(PreferencePropertiesTest, TheVideoPropertyHoldsNoneWithoutACameraAndTheDefaultOtherwise)
{
    const std::wstring key = klshared::UserSettingsKeys::MultiMedia_VideoSrc_Mac;
    auto& cameras = klplatform::HeadlessCameraHardware::Standin();
    const auto standIn = cameras.Devices();
    ASSERT_FALSE(standIn.empty());
    home.Defaults()->SetObjectForKey(PropertyValue(L"gone-camera"), key);
    {
        PreferencesVideoProperty camera(key);
        camera.Reload();
        ASSERT_TRUE(camera.PropertyValue());
        EXPECT_EQ(camera.PropertyValue()->uniqueId, standIn.front().uniqueId);
        EXPECT_FALSE(camera.IsModified());
        EXPECT_EQ(home.Defaults()->StringForKey(key).value_or(L""),
                  klhelper::Utf8ToWString(standIn.front().uniqueId));
    }
    for (const auto& device : standIn)
    {
        cameras.Unplug(device.uniqueId);
    }
    PreferencesVideoProperty camera(key);
    camera.Reload();
    EXPECT_FALSE(camera.PropertyValue());
    EXPECT_FALSE(camera.IsModified());
    camera.Commit();
    EXPECT_FALSE(camera.IsModified());
}

// The access-control kind follows its wrapper: an edit of the profile is
// an edit of the property, a commit stores and reads the record again; a
// wrapper that names no enforcing key is never enforced.
TEST_F(PreferencePropertiesTest, AnAccessControlPropertyFollowsItsWrapper)
{
    // A kind of no direction: it loads a record that denies everything and
    // stores nothing, and no key makes it read-only.
    auto wrapper = std::make_shared<klgui::AccessControlWrapper>(2);
    ASSERT_TRUE(wrapper->KeysAffectingEnforced().empty());
    PreferencesAccessControlProperty access(wrapper);
    int told = 0;
    access.AddObserver([&told] { ++told; });
    access.Reload();
    EXPECT_FALSE(access.IsModified());
    EXPECT_FALSE(access.IsEnforced());

    wrapper->SetAccessControlType(0);
    EXPECT_TRUE(access.IsModified()) << "everything allowed differs from the record read";
    EXPECT_GT(told, 1);
    access.Commit();
    EXPECT_FALSE(access.IsModified());
    EXPECT_FALSE(access.IsEnforced());
    EXPECT_TRUE(access.IsEnabled());
}

}  // namespace
