#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/boxes/KLSingleton.h"
#include "gui/edition/mainwindow/ModuleImage.h"
#include "gui/mainwindow/colors/CommonDesignProperties.h"

namespace klgui
{
class CustomConfigurationWrapper;
}

// The appearance and behaviour of the running module as the windows take
// them: colours, title and description, logo and header images, the
// instant-support id and a few flags. A customised module takes them from
// the newest stored configuration of its id and, while filling, writes the
// configuration's contact-list and password values into the user defaults;
// without a configuration every value is the plain support edition's.
//
// Threads: filled on the thread that first asks for the shared instance
// (the main thread at launch); the values may be read from any thread.
class CustomModuleProperties : public KLSingleton<CustomModuleProperties>,
                               public klgui::CommonDesignProperties
{
public:
    using BundlePathSource = std::function<std::string()>;
    // The text of the disk-image tool's "info -plist" output; none when the
    // tool cannot be run.
    using MountedImagesSource = std::function<std::optional<std::string>()>;

    // The process-wide instance, made and filled on first use.
    static std::shared_ptr<CustomModuleProperties> SharedProperties() { return SharedInstance(); }
    // Whether a valid configuration is stored for the bundle's configuration
    // id; loads it anew on every call.
    static bool HasCustomProperties();
    // The bundle's configuration id; empty when it has none.
    static std::wstring CustomConfigurationId();
    // Where the application bundle lies and how the mounted disk images are
    // listed; empty restores the running program's own.
    static void SetBundlePathSource(BundlePathSource source);
    static void SetMountedImagesSource(MountedImagesSource source);

    CustomModuleProperties();

    // Fills every value from the configuration (or the plain defaults) and
    // writes the contact-list and password values into the user defaults.
    void Update();
    // The instant-support id becomes the formatted session code.
    void SetInstantSupportSessionCode(std::int64_t code);
    // The support session code of the disk image the application was
    // started from; empty when there is none.
    std::wstring ReadDefaultId() const;
    // The session code named by the disk image mounted at `mountPoint` in
    // the disk-image tool's list (a property list); empty when none is.
    static std::wstring SessionCodeOfMountedImage(const std::string& imagesInfo,
                                                  const std::string& mountPoint);

    std::optional<klgui::Color> TextColor() const;
    std::optional<klgui::Color> HeaderTextColor() const;
    std::optional<klgui::Color> HeaderBoxBackgroundColor() const;
    std::optional<klgui::Color> HeaderBoxBorderColor() const;
    // The main window's background colour.
    std::optional<klgui::Color> BackgroundColor() const;
    std::optional<klgui::Color> IDRunnerArrowColor() const;
    void SetIDRunnerArrowColor(std::optional<klgui::Color> color);
    std::optional<klgui::Color> IDColor() const;
    std::wstring TitleText() const;
    std::wstring DescriptionText() const;
    bool HasCustomDescriptionText() const;
    std::wstring InstantSupportId() const;
    std::optional<std::wstring> Disclaimer() const;
    klgui::ModuleImage LogoImage() const;
    bool IsStandardLogo() const;
    klgui::ModuleImage HeaderButtonImage() const;
    bool IsStatusIconShown() const;
    bool IsInstantSupportDescriptionShown() const;
    bool IsServiceQueue() const;
    // An instant-support id of more than one character, or a service queue.
    bool IsInstantSupport() const;
    bool HasValidInstantSupportId() const;
    // The instant-support id's digits as a number (0 when there are none).
    std::uint64_t InstantSupportIdValue() const;

    // Values nothing here fills; callers set them.
    std::optional<klgui::ModuleImage> HeaderImage() const;
    void SetHeaderImage(std::optional<klgui::ModuleImage> image);
    std::wstring Password() const;
    void SetPassword(std::wstring password);
    std::wstring MeetingId() const;
    void SetMeetingId(std::wstring meetingId);
    std::wstring MeetingPassword() const;
    void SetMeetingPassword(std::wstring password);

private:
    std::shared_ptr<klgui::CustomConfigurationWrapper> Wrapper() const;
    bool HasValidInstantSupportIdLocked() const;
    // A predefined password of a module without an account goes to the
    // user defaults as its verifier record.
    void StorePredefinedPassword(const klgui::CustomConfigurationWrapper* wrapper);
    void TakeLogoAndColours(const klgui::CustomConfigurationWrapper* wrapper);
    void WriteContactListValues(const klgui::CustomConfigurationWrapper* wrapper);
    void EnforcePasswordStrength(const klgui::CustomConfigurationWrapper& wrapper);

    mutable std::mutex m_mutex;
    std::optional<klgui::Color> m_textColor;
    std::optional<klgui::Color> m_headerTextColor;
    std::optional<klgui::Color> m_headerBoxBackgroundColor;
    std::optional<klgui::Color> m_headerBoxBorderColor;
    std::optional<klgui::Color> m_backgroundColor;
    std::optional<klgui::Color> m_idRunnerArrowColor;
    std::optional<klgui::Color> m_idColor;
    std::wstring m_titleText;
    std::wstring m_descriptionText;
    bool m_hasCustomDescriptionText = false;
    std::wstring m_instantSupportId;
    std::optional<std::wstring> m_disclaimer;
    klgui::ModuleImage m_logoImage;
    bool m_standardLogo = true;
    klgui::ModuleImage m_headerButtonImage;
    bool m_statusIconShown = true;
    bool m_instantSupportDescriptionShown = false;
    bool m_serviceQueue = false;
    std::optional<klgui::ModuleImage> m_headerImage;
    std::wstring m_password;
    std::wstring m_meetingId;
    std::wstring m_meetingPassword;
};
