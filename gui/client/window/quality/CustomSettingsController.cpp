#include "gui/client/window/quality/CustomSettingsController.h"

#include <string>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

const char* OnOff(bool value)
{
    return value ? "on" : "off";
}

// A whole decimal number from `low` to `high`.
bool ParseWithin(const std::string& text, std::uint32_t low, std::uint32_t high,
                 std::uint32_t& value)
{
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
    {
        return false;
    }
    const unsigned long long parsed = std::stoull(text);
    if (parsed < low || parsed > high)
    {
        return false;
    }
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

}  // namespace

CustomSettingsController::CustomSettingsController() : DialogBaseWindowController("Custom settings")
{
    const auto& window = GetWindow();
    window->SetFrame({0, 0, kWidth, kHeight});
    // The colour depth as its choice: 0 to 3 for 4, 8, 16 and 32 bits.
    window->AddTextField("Colours",
                         [this](const std::string& text)
                         {
                             std::uint32_t choice = 0;
                             if (ParseWithin(text, 0, 3, choice))
                             {
                                 m_settings->SetBitsPerPixel(ChoiceToBitsPerPixel(choice));
                             }
                             ShowContent();
                         });
    window->AddTextField(
        "Quality",
        [this](const std::string& text)
        {
            std::uint32_t quality = 0;
            if (BitsPerPixelEnablesQuality(m_settings->BitsPerPixel()).value_or(false) &&
                ParseWithin(text, 0, 100, quality))
            {
                m_settings->SetQuality(quality);
            }
            ShowContent();
        });
    ShowContent();
}

void CustomSettingsController::SetDisplayQualitySettings(const DisplayQualitySettings& settings)
{
    m_settings = settings.Copy();
    ShowContent();
}

void CustomSettingsController::AwakeFromNib()
{
    DialogBaseWindowController::AwakeFromNib();
    const auto& window = GetWindow();
    if (!m_remoteWindows)
    {
        klplatform::WindowFrame frame = window->GetFrame();
        frame.height = kHeightWithoutWindowsOptions;
        window->SetFrame(frame);
    }
    window->Center();
    ShowContent();
}

void CustomSettingsController::CloseDialogOK()
{
    if (!IsModalPanel() && !IsSheet())
    {
        NotificationCenter::DefaultCenter().Post(kQualitySettingsChangedNotification);
    }
    DialogBaseWindowController::CloseDialogOK();
}

void CustomSettingsController::Toggle(bool (DisplayQualitySettings::*get)() const,
                                      void (DisplayQualitySettings::*set)(bool))
{
    ((*m_settings).*set)(!((*m_settings).*get)());
    ShowContent();
}

void CustomSettingsController::ShowContent()
{
    const auto& window = GetWindow();
    const DisplayQualitySettings& settings = *m_settings;
    const std::uint32_t bitsPerPixel = settings.BitsPerPixel();
    window->SetLabel("Colours", std::to_string(BitsPerPixelToChoice(bitsPerPixel)) + " (" +
                                    std::to_string(bitsPerPixel) + " bits per pixel)");
    const bool qualityUsable = BitsPerPixelEnablesQuality(bitsPerPixel).value_or(false);
    window->SetLabel("Quality",
                     std::to_string(settings.Quality()) + (qualityUsable ? " %" : " % (disabled)"));
    window->SetLabel("Remove wallpaper", OnOff(settings.IsWallpaperRemoved()));
    window->SetLabel("Disable animations", OnOff(settings.IsAnimationsDisabled()));
    window->SetLabel("Video codec", OnOff(settings.IsVideoCodecUsed()));
    using Button = klplatform::HeadlessWindow::Button;
    std::vector<Button> buttons = {
        {"Remove wallpaper", "", true,
         [this]
         {
             Toggle(&DisplayQualitySettings::IsWallpaperRemoved,
                    &DisplayQualitySettings::SetWallpaperRemoved);
         }},
        {"Disable animations", "", true,
         [this]
         {
             Toggle(&DisplayQualitySettings::IsAnimationsDisabled,
                    &DisplayQualitySettings::SetAnimationsDisabled);
         }},
        {"Video codec", "", true,
         [this] {
             Toggle(&DisplayQualitySettings::IsVideoCodecUsed,
                    &DisplayQualitySettings::SetVideoCodecUsed);
         }},
    };
    if (m_remoteWindows)
    {
        window->SetLabel("Use hooks", OnOff(settings.IsHooksUsed()));
        window->SetLabel("Aero glass", OnOff(settings.IsAeroUsed()));
        buttons.push_back({"Use hooks", "", true, [this] {
                               Toggle(&DisplayQualitySettings::IsHooksUsed,
                                      &DisplayQualitySettings::SetHooksUsed);
                           }});
        buttons.push_back({"Aero glass", "", true, [this] {
                               Toggle(&DisplayQualitySettings::IsAeroUsed,
                                      &DisplayQualitySettings::SetAeroUsed);
                           }});
    }
    else
    {
        window->RemoveLabel("Use hooks");
        window->RemoveLabel("Aero glass");
    }
    buttons.push_back({"Cancel", "\x1b", true, [this] { CloseDialogCancel(); }});
    buttons.push_back({"OK", "\r", true, [this] { CloseDialogOK(); }});
    window->SetButtons(std::move(buttons));
}

}  // namespace klgui
