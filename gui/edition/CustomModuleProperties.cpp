/*
 * Works out how the running module looks and behaves from the configuration stored for its bundle,
 * and keeps the result in members that the getters copy out under a lock. Update does the filling
 * step by step: session code and texts, predefined password, logo and colours, contact-list
 * values, disclaimer and finally the password strength. Beside the members it writes user defaults
 * and process-wide overrides for named colours and the logo picture, which other windows use. One
 * global mutex guards the replaceable sources of the bundle path and image list, and a mutex in
 * the instance guards the values.
 */
#include "gui/edition/CustomModuleProperties.h"

#include <filesystem>

#include "app/environment/AppBundle.h"
#include "app/text/TranslateStringID.h"
#include "core/bytes/PropertyValue.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/edition/CustomConfigurationWrapper.h"
#include "gui/edition/ServerGUIInterface.h"
#include "gui/edition/customization/CustomConfigurationFolders.h"
#include "gui/edition/customization/CustomConfigurationJson.h"
#include "gui/mainwindow/colors/KLColor.h"
#include "gui/mainwindow/state/IDFormatter.h"
#include "gui/preferences/SRPPasswordWrapper.h"
#include "platform/application/windows/NamedColours.h"
#include "platform/process/ChildProcess.h"
#include "settings/plist/PlistDocument.h"
#include "settings/plist/PlistValue.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace
{

namespace cc = klcustomizable;
using klgui::KLColor;

// The picture a module without a logo of its own shows.
constexpr const char* kStandardLogoPictureName = "logo_pockethelp";

// Guards both sources below, which may be replaced while another thread fills or reads properties.
std::mutex g_sourceMutex;
CustomModuleProperties::BundlePathSource g_bundlePathSource;
CustomModuleProperties::MountedImagesSource g_mountedImagesSource;

std::string BundlePath()
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    // The source runs while the lock is held, so it must not call BundlePath or either setter
    // itself: the mutex is not recursive.
    return g_bundlePathSource ? g_bundlePathSource() : AppBundle::AppBundlePath();
}

std::optional<std::string> MountedImagesInfo()
{
    // The source is copied under the lock and called after it is released, so a slow listing does
    // not hold up other users of the mutex.
    CustomModuleProperties::MountedImagesSource source;
    {
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        source = g_mountedImagesSource;
    }
    if (source)
    {
        return source();
    }
    std::string output;
    int status = 0;
    int error = 0;
    // Only a tool that cannot be run ends here. The exit status is not consulted; output that is
    // no property list gives an empty code in SessionCodeOfMountedImage.
    if (!klplatform::RunAndCaptureOutput({"/usr/bin/hdiutil", "info", "-plist"}, output, status,
                                         error, klplatform::ChildErrorOutput::Discard, true))
    {
        klhelper::Log(L"CustomModuleProperties: no disk-image tool, no session code from an image",
                      klhelper::LogLevelInfo);
        return std::nullopt;
    }
    return output;
}

// Looks a key up without copying. The pointer refers into the given dictionary and lives no longer
// than it; null stands both for a missing key and for a value that is no dictionary, so lookups
// can be chained with one test.
const klhelper::PlistValue* Entry(const klhelper::PlistValue& dictionary, const char* key)
{
    if (!dictionary.Is(klhelper::PlistValue::Type::Dictionary))
    {
        return nullptr;
    }
    const auto found = dictionary.DictionaryValue().find(key);
    return found == dictionary.DictionaryValue().end() ? nullptr : &found->second;
}

// The password strength a configuration's security value enforces; none
// for 0, which leaves the strength alone.
std::optional<int> MappedPasswordStrength(int security)
{
    // The mapping is a table and not a scale: 6 gives 1, 8 gives 4, but 10 gives 2. Any other
    // nonzero value, such as 7, gives strength 0, which is enforced like the rest and differs from
    // the "none" of case 0.
    switch (security)
    {
        case 0:
            return std::nullopt;
        case 6:
            return 1;
        case 8:
            return 4;
        case 10:
            return 2;
        default:
            return 0;
    }
}

std::optional<klgui::Color> NamedColor(bool customised, const char* customName,
                                       const char* plainName)
{
    return KLColor::ColorWithName(customised ? customName : plainName);
}

// The configuration's own colour text as a colour; none where it gives none
// or a text that is no colour.
std::optional<std::wstring> ConfiguredText(const klgui::CustomConfigurationWrapper* wrapper,
                                           unsigned id)
{
    // A null wrapper counts as a configuration without the property, so callers need no test of
    // their own.
    return wrapper ? wrapper->StringForPropertyId(id) : std::nullopt;
}

// A text that does not parse is logged and then treated as absent, so one bad value costs only
// that colour and ModuleColorFor falls back to the catalogue.
std::optional<klgui::Color> ConfiguredColor(const klgui::CustomConfigurationWrapper* wrapper,
                                            unsigned id)
{
    if (wrapper)
    {
        if (const auto text = wrapper->StringForPropertyId(id))
        {
            // The text is read in the order blue, green, red, so it cannot be swapped for an
            // RRGGBB value without exchanging the outer pairs.
            if (const auto color = KLColor::ColorWithHexBGR(*text))
            {
                return color;
            }
            klhelper::Log(klhelper::LogFormat(L"CustomModuleProperties: colour %1% is no "
                                              L"hexadecimal BGR colour") %
                              id,
                          klhelper::LogLevelWarning);
        }
    }
    return std::nullopt;
}

// A desktop view draws the module's own colour for the named colour it
// replaces, the catalogue's where the module gives none.
std::optional<klgui::Color> ModuleColorFor(const std::optional<klgui::Color>& own, const char* name)
{
    // The call is made without an own colour too, passing none, so that an override from an
    // earlier Update does not stay behind.
    klplatform::SetNamedColourOverride(
        name, own ? std::optional<klplatform::RgbaColour>(
                        klplatform::RgbaColour{own->red, own->green, own->blue, own->alpha})
                  : std::nullopt);
    return own ? own : KLColor::ColorWithName(name);
}

}  // namespace

// Does the same lookup as Wrapper() and drops the loaded configuration at once, so the answer
// describes this moment only; Update loads it again for itself.
bool CustomModuleProperties::HasCustomProperties()
{
    return klgui::CustomConfigurationWrapper::WithConfigurationId(CustomConfigurationId(),
                                                                  BundlePath()) != nullptr;
}

std::wstring CustomModuleProperties::CustomConfigurationId()
{
    return klhelper::Utf8ToWString(cc::CustomConfigurationId(BundlePath()).value_or(""));
}

// Takes effect on the next lookup. Values already filled stay as they are until Update runs again.
void CustomModuleProperties::SetBundlePathSource(BundlePathSource source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_bundlePathSource = std::move(source);
}

void CustomModuleProperties::SetMountedImagesSource(MountedImagesSource source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_mountedImagesSource = std::move(source);
}

// The header picture and the header and id colours are chosen once here, by whether a
// configuration exists; Update does not revisit them. They are written without the lock because no
// other thread can reach the object before its constructor ends.
CustomModuleProperties::CustomModuleProperties()
{
    const bool customised = HasCustomProperties();
    m_headerButtonImage =
        klgui::ModuleImage::Named(customised ? "module_preferences_custom" : "module_preferences");
    m_headerTextColor =
        NamedColor(customised, "KLModuleCustomHeaderTextColor", "KLModuleHeaderTextColor");
    m_headerBoxBackgroundColor = NamedColor(customised, "KLModuleCustomHeaderBoxBackgoundColor",
                                            "KLModuleHeaderBoxBackgoundColor");
    m_headerBoxBorderColor = NamedColor(customised, "KLModuleCustomHeaderBoxBorderColor",
                                        "KLModuleHeaderBoxBorderColor");
    m_idColor = NamedColor(customised, "KLModuleCustomIDColor", "KLModuleIDColor");
    Update();
}

std::shared_ptr<klgui::CustomConfigurationWrapper> CustomModuleProperties::Wrapper() const
{
    return klgui::CustomConfigurationWrapper::WithConfigurationId(CustomConfigurationId(),
                                                                  BundlePath());
}

void CustomModuleProperties::Update()
{
    // The shared pointer keeps the configuration alive for the whole call, while the steps below
    // borrow the raw pointer. Null means no configuration and leads each step to its plain
    // behaviour.
    const auto wrapper = Wrapper();
    const klgui::CustomConfigurationWrapper* configuration = wrapper.get();
    const auto text = [configuration](unsigned id) { return ConfiguredText(configuration, id); };

    // A code carried by the bundle wins. Only when that is missing or empty is the name of the
    // mounted image consulted, which may start a child process and is therefore done before
    // m_mutex is taken.
    std::wstring code = klhelper::Utf8ToWString(cc::SupportSessionCode(BundlePath()).value_or(""));
    if (code.empty())
    {
        code = ReadDefaultId();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The id has to be set before the description is chosen, because the choice below tests
        // it.
        m_instantSupportId = klgui::InstantSupportIdFormatter().ValidateID(code);
        m_titleText =
            text(cc::kPropertyTitle).value_or(TranslateStringID(L"IDS_KOLMARINTH_POCKETHELP"));
        if (const auto description = text(cc::kPropertyExplanation))
        {
            m_descriptionText = *description;
            m_hasCustomDescriptionText = true;
        }
        else
        {
            m_hasCustomDescriptionText = false;
            // The variant without a lock is needed here: HasValidInstantSupportId would lock
            // m_mutex a second time on this thread.
            const bool instantSupport = HasValidInstantSupportIdLocked() || m_serviceQueue;
            m_descriptionText = TranslateStringID(instantSupport ? L"IDS_POCKETHELP_INSTANT_SUPPORT"
                                                                 : L"IDS_PH_EXPLANATION");
        }
    }

    // The block above has to release m_mutex first, since TakeLogoAndColours and
    // WriteContactListValues lock it themselves. As the lock is taken anew for each step, a reader
    // on another thread may see new texts beside the previous logo.
    StorePredefinedPassword(configuration);
    TakeLogoAndColours(configuration);
    WriteContactListValues(configuration);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_disclaimer = configuration ? configuration->Disclaimer() : std::nullopt;
    }
    if (configuration)
    {
        EnforcePasswordStrength(*configuration);
    }
}

void CustomModuleProperties::StorePredefinedPassword(
    const klgui::CustomConfigurationWrapper* configuration)
{
    const auto defaults = ::KLUserDefaults::GetKLUserDefaults();
    const auto verifier = ConfiguredText(configuration, cc::kPropertyPasswordVerifier);
    const auto salt = ConfiguredText(configuration, cc::kPropertyPasswordSalt);
    const auto passwordId = ConfiguredText(configuration, cc::kPropertyPasswordSrpId);
    // All three texts have to be present and the account id has to be 0; otherwise the stored
    // password values stay as they are. The pointer is tested first because the last operand
    // dereferences it.
    if (configuration && verifier && salt && passwordId &&
        configuration->IntegerForPropertyId(cc::kPropertyAccount) == 0)
    {
        defaults->SetObjectForKey(klhelper::PropertyValue(*passwordId), L"CPHPasswordId");
        // In SRP the side that checks a password needs only a verifier and a salt, so the password
        // itself does not appear here. Both become one serialized record.
        if (const auto record = SRPPasswordWrapper::SerializedPasswordVerifier(
                klhelper::WStringToUtf8(*verifier), klhelper::WStringToUtf8(*salt)))
        {
            defaults->SetObjectForKey(klhelper::PropertyValue(*record), L"CPHPasswordData");
        }
        else
        {
            klhelper::Log(
                L"CustomModuleProperties: the predefined password's verifier or salt "
                L"holds no bytes",
                klhelper::LogLevelWarning);
        }
    }
}

void CustomModuleProperties::TakeLogoAndColours(
    const klgui::CustomConfigurationWrapper* configuration)
{
    // Gives false without a configuration, so a flag that should then be true needs its own
    // default, as the status icon does below.
    const auto flag = [configuration](unsigned id)
    { return configuration && configuration->BoolForPropertyId(id); };
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto logo = configuration ? configuration->Logo() : std::nullopt;
    m_standardLogo = !logo;
    m_logoImage = logo.value_or(klgui::ModuleImage::Named(kStandardLogoPictureName));
    // A desktop view shows the module's logo file where the standard
    // logo would be.
    klplatform::SetPictureFileOverride(
        kStandardLogoPictureName,
        logo && !logo->representations.empty() ? logo->representations[0] : "");
    m_textColor =
        ModuleColorFor(ConfiguredColor(configuration, cc::kPropertyTextColor), "KLColorTextColor");
    m_backgroundColor = ModuleColorFor(ConfiguredColor(configuration, cc::kPropertyBackgroundColor),
                                       "KLColorDefaultWindowBackgroundColor");
    // Without a configuration the status icon is shown; with one, its flag decides. The problem
    // description below works the other way round and is hidden unless a configuration asks for
    // it.
    m_statusIconShown = configuration ? flag(cc::kPropertyShowStatusIcon) : true;
    m_instantSupportDescriptionShown = flag(cc::kPropertyEnableProblemDescription);
}

void CustomModuleProperties::WriteContactListValues(
    const klgui::CustomConfigurationWrapper* configuration)
{
    const auto defaults = ::KLUserDefaults::GetKLUserDefaults();
    // Written on every call, so running without a configuration turns off a permission that an
    // earlier configuration had stored.
    defaults->SetBool(configuration && configuration->BoolForPropertyId(cc::kPropertyAllowInitChat),
                      L"CPH_ChatInitAllowed");
    if (configuration)
    {
        if (const auto group = configuration->StringForPropertyId(cc::kPropertyGroup))
        {
            defaults->SetObjectForKey(klhelper::PropertyValue(*group), L"CM_PartnerGroupName");
        }
    }
    // The name is read back from the defaults instead of the configuration, so a group stored
    // earlier counts as well.
    const bool groupNamed = !defaults->StringForKey(L"CM_PartnerGroupName").value_or(L"").empty();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A service queue needs the configuration, its flag and a group name together. With the
        // flag set but an empty name this is false, and the main window then uses the temporary
        // contact instead of the token sign-in.
        m_serviceQueue = configuration &&
                         configuration->BoolForPropertyId(cc::kPropertyGroupIsServiceQueue) &&
                         groupNamed;
    }
    if (!configuration)
    {
        return;
    }
    if (const auto token = configuration->StringForPropertyId(cc::kPropertyToken))
    {
        defaults->SetObjectForKey(klhelper::PropertyValue(*token), L"CM_PartnerToken");
    }
    // Zero means the configuration gives no token id and leaves the stored one alone; a negative
    // id is still written, whereas the account id below has to be positive.
    if (const int tokenId = configuration->IntegerForPropertyId(cc::kPropertyTokenId); tokenId != 0)
    {
        defaults->SetInteger(tokenId, L"CM_PartnerTokenId");
    }
    // The account id comes last on purpose of order: MainWindowPHController observes this key and,
    // when it changes, reads the token, the token id and the service-queue flag. Written earlier,
    // it could start a sign-in with the previous token.
    if (const int account = configuration->IntegerForPropertyId(cc::kPropertyAccount); account > 0)
    {
        defaults->SetInteger(account, L"CM_PartnerAccountID");
    }
}

void CustomModuleProperties::EnforcePasswordStrength(
    const klgui::CustomConfigurationWrapper& configuration)
{
    const auto strength =
        MappedPasswordStrength(configuration.IntegerForPropertyId(cc::kPropertyPasswordSecurity));
    if (!strength)
    {
        return;
    }
    const auto stored =
        ::KLUserDefaults::GetKLUserDefaults()->IntegerForKey(L"Security_PasswordStrength");
    // The server interface is called only for a real change. With a security value of 8 the wanted
    // strength is 4: a stored 4 does nothing, a stored 2 leads to a call with 4.
    if (stored != *strength)
    {
        ServerGUIInterface::SharedInstance()->EnforcePasswordSecurity(*strength);
    }
}

// Replaces whatever code Update found, for instance once the server has assigned a session. A
// later Update reads the bundle and image again and overwrites it.
void CustomModuleProperties::SetInstantSupportSessionCode(std::int64_t code)
{
    const std::wstring formatted =
        klgui::InstantSupportIdFormatter().ValidateID(std::to_wstring(code));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_instantSupportId = formatted;
}

// For a bundle at "/Volumes/Help/Module.app" the mount point looked for is "/Volumes/Help". The
// bundle path must not end in a slash, as parent_path would then strip only the slash and give the
// bundle itself.
std::wstring CustomModuleProperties::ReadDefaultId() const
{
    // The image the application was started from is mounted where the
    // folder that holds the bundle lies.
    const std::string mountPoint = std::filesystem::path(BundlePath()).parent_path().string();
    const auto info = MountedImagesInfo();
    return info ? SessionCodeOfMountedImage(*info, mountPoint) : std::wstring();
}

// Walks from the images to their system entities and compares each mount point. An unreadable list
// or one without an image array gives an empty code, while a malformed image entry is merely
// skipped.
std::wstring CustomModuleProperties::SessionCodeOfMountedImage(const std::string& imagesInfo,
                                                               const std::string& mountPoint)
{
    klhelper::PlistValue list;
    std::string error;
    if (!klhelper::ParsePlist(imagesInfo, list, error))
    {
        return L"";
    }
    std::string code;
    const klhelper::PlistValue* images = Entry(list, "images");
    if (!images || !images->Is(klhelper::PlistValue::Type::Array))
    {
        return L"";
    }
    for (const auto& image : images->ArrayValue())
    {
        const klhelper::PlistValue* entities = Entry(image, "system-entities");
        const klhelper::PlistValue* imagePath = Entry(image, "image-path");
        if (!entities || !entities->Is(klhelper::PlistValue::Type::Array) || !imagePath ||
            !imagePath->Is(klhelper::PlistValue::Type::String))
        {
            continue;
        }
        for (const auto& entity : entities->ArrayValue())
        {
            const klhelper::PlistValue* mounted = Entry(entity, "mount-point");
            // An image can have several entities, and not each of them is mounted. The comparison
            // is by exact text, so a differently spelled path to the same folder does not match.
            if (!mounted || !mounted->Is(klhelper::PlistValue::Type::String) ||
                mounted->StringValue() != mountPoint)
            {
                continue;
            }
            // The stem drops the folder and the last extension: "/tmp/Help-id123456789.dmg"
            // becomes "Help-id123456789". The marker is found at 4, so the code starts at 7 and is
            // "123456789"; a suffix such as " (1)" after it is cut off.
            const std::string name =
                std::filesystem::path(imagePath->StringValue()).stem().string();
            const std::size_t marker = name.find("-id");
            // Without this test npos + 3 would wrap round to 2 and take characters out of a name
            // that has no marker.
            if (marker != std::string::npos)
            {
                // The nine characters after the marker (fewer where the name
                // ends sooner); a later image replaces an earlier one.
                code = name.substr(marker + 3, 9);
            }
        }
    }
    return klhelper::Utf8ToWString(code);
}

// The caller must hold m_mutex. A single character, such as "0", does not count as an id.
bool CustomModuleProperties::HasValidInstantSupportIdLocked() const
{
    return m_instantSupportId.size() > 1;
}

// The returned copy is made before the lock is released, so callers own a consistent value. The
// last argument may be an expression, which runs under the lock too and must not lock again.
#define KL_LOCKED_GETTER(Type, Name, member)       \
    Type CustomModuleProperties::Name() const      \
    {                                              \
        std::lock_guard<std::mutex> lock(m_mutex); \
        return member;                             \
    }

KL_LOCKED_GETTER(std::optional<klgui::Color>, TextColor, m_textColor)
KL_LOCKED_GETTER(std::optional<klgui::Color>, HeaderTextColor, m_headerTextColor)
KL_LOCKED_GETTER(std::optional<klgui::Color>, HeaderBoxBackgroundColor, m_headerBoxBackgroundColor)
KL_LOCKED_GETTER(std::optional<klgui::Color>, HeaderBoxBorderColor, m_headerBoxBorderColor)
KL_LOCKED_GETTER(std::optional<klgui::Color>, BackgroundColor, m_backgroundColor)
KL_LOCKED_GETTER(std::optional<klgui::Color>, IDRunnerArrowColor, m_idRunnerArrowColor)
KL_LOCKED_GETTER(std::optional<klgui::Color>, IDColor, m_idColor)
KL_LOCKED_GETTER(std::wstring, TitleText, m_titleText)
KL_LOCKED_GETTER(std::wstring, DescriptionText, m_descriptionText)
KL_LOCKED_GETTER(bool, HasCustomDescriptionText, m_hasCustomDescriptionText)
KL_LOCKED_GETTER(std::wstring, InstantSupportId, m_instantSupportId)
KL_LOCKED_GETTER(std::optional<std::wstring>, Disclaimer, m_disclaimer)
KL_LOCKED_GETTER(klgui::ModuleImage, LogoImage, m_logoImage)
KL_LOCKED_GETTER(bool, IsStandardLogo, m_standardLogo)
KL_LOCKED_GETTER(klgui::ModuleImage, HeaderButtonImage, m_headerButtonImage)
KL_LOCKED_GETTER(bool, IsStatusIconShown, m_statusIconShown)
KL_LOCKED_GETTER(bool, IsInstantSupportDescriptionShown, m_instantSupportDescriptionShown)
KL_LOCKED_GETTER(bool, IsServiceQueue, m_serviceQueue)
KL_LOCKED_GETTER(std::optional<klgui::ModuleImage>, HeaderImage, m_headerImage)
KL_LOCKED_GETTER(std::wstring, Password, m_password)
KL_LOCKED_GETTER(std::wstring, MeetingId, m_meetingId)
KL_LOCKED_GETTER(std::wstring, MeetingPassword, m_meetingPassword)
KL_LOCKED_GETTER(bool, HasValidInstantSupportId, HasValidInstantSupportIdLocked())

#undef KL_LOCKED_GETTER

bool CustomModuleProperties::IsInstantSupport() const
{
    // Both parts are read under one lock, so the answer cannot mix values from before and after a
    // change.
    std::lock_guard<std::mutex> lock(m_mutex);
    return HasValidInstantSupportIdLocked() || m_serviceQueue;
}

std::uint64_t CustomModuleProperties::InstantSupportIdValue() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Characters other than digits are passed over, so "123 456 789" gives 123456789. Up to
    // nineteen digits fit; a value beyond 64 bits would wrap round.
    std::uint64_t value = 0;
    for (const wchar_t c : m_instantSupportId)
    {
        if (c >= L'0' && c <= L'9')
        {
            value = value * 10 + static_cast<std::uint64_t>(c - L'0');
        }
    }
    return value;
}

// Update does not write the arrow colour, header image, password or meeting values, so what
// callers set through these setters survives a refill.
void CustomModuleProperties::SetIDRunnerArrowColor(std::optional<klgui::Color> color)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idRunnerArrowColor = std::move(color);
}

void CustomModuleProperties::SetHeaderImage(std::optional<klgui::ModuleImage> image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_headerImage = std::move(image);
}

// A non-empty password makes the main window of a customised module drop its password menu. That
// is decided in AwakeFromNib, so a password set later does not change the menu.
void CustomModuleProperties::SetPassword(std::wstring password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_password = std::move(password);
}

void CustomModuleProperties::SetMeetingId(std::wstring meetingId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meetingId = std::move(meetingId);
}

void CustomModuleProperties::SetMeetingPassword(std::wstring password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meetingPassword = std::move(password);
}
