#include "gui/client/window/quality/CustomSettingsController.h"

#include <string>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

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
    // The partner's options as check boxes below the fields; those only a
    // Windows partner knows hide for any other.
    const auto stack = AddDialogStack(*window, 6);
    const auto addBox = [this, &stack](const char* title, void (DisplayQualitySettings::*set)(bool))
    {
        auto box = std::make_shared<klplatform::CheckBoxView>(title, title);
        box->SetToggleHandler(
            [this, set](bool checked)
            {
                ((*m_settings).*set)(checked);
                ShowContent();
            });
        stack->AddArranged(box);
        return box;
    };
    m_wallpaperBox = addBox("Remove wallpaper", &DisplayQualitySettings::SetWallpaperRemoved);
    m_animationsBox = addBox("Disable animations", &DisplayQualitySettings::SetAnimationsDisabled);
    m_videoCodecBox = addBox("Video codec", &DisplayQualitySettings::SetVideoCodecUsed);
    m_hooksBox = addBox("Use hooks", &DisplayQualitySettings::SetHooksUsed);
    m_aeroBox = addBox("Aero glass", &DisplayQualitySettings::SetAeroUsed);
    window->SetButtons({{"Cancel", "\x1b", true, [this] { CloseDialogCancel(); }},
                        {"OK", "\r", true, [this] { CloseDialogOK(); }}});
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
    m_wallpaperBox->SetChecked(settings.IsWallpaperRemoved());
    m_animationsBox->SetChecked(settings.IsAnimationsDisabled());
    m_videoCodecBox->SetChecked(settings.IsVideoCodecUsed());
    m_hooksBox->SetChecked(settings.IsHooksUsed());
    m_aeroBox->SetChecked(settings.IsAeroUsed());
    m_hooksBox->SetHidden(!m_remoteWindows);
    m_aeroBox->SetHidden(!m_remoteWindows);
}

}  // namespace klgui
