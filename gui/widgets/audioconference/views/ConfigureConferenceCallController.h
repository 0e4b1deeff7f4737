#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"

namespace klplatform
{
class EditableFieldView;
class PopUpView;
}  // namespace klplatform

namespace klgui
{

// Whether the dialog's telephone choice can be changed: exactly for the
// telephone button's value (2) of the main mode.
struct ConfigureConferenceCallControllerEnabledTransformer
{
    static bool TransformedValue(std::uint32_t buttonValue) { return buttonValue == 2; }
};

// The dialog "Conference call" in which the user picks the main
// conference mode, the kind of telephone conference and the own text.
// OK and Cancel of a free-standing dialog post
// "ConfigureConferenceCallControllerClosedNotification" and
// "ConfigureConferenceCallControllerCanceledNotification" (userInfo
// "object": a std::weak_ptr<ConfigureConferenceCallController>) and let
// go of the dialog's own reference; a sheet or a modal run posts neither.
//
// Printed: "Main mode: <mode>" (a pop-up, disabled while the main mode is
// fixed), "Telephone conference: <kind>" (enabled for the telephone mode),
// "Text: <own text>", the buttons "OK" and "Cancel". The verbs: `set
// <dialog> Main mode <title>`, `set <dialog> Telephone conference
// <title>`, `set <dialog> Text <text>`, `press <dialog> OK|Cancel`.
//
// Threads: the main thread.
class ConfigureConferenceCallController : public DialogBaseWindowController
{
public:
    static constexpr const char* kClosedNotification =
        "ConfigureConferenceCallControllerClosedNotification";
    static constexpr const char* kCanceledNotification =
        "ConfigureConferenceCallControllerCanceledNotification";
    static constexpr const char* kNotificationObject = "object";
    static constexpr const char* kMainModePopUp = "Main mode";
    static constexpr const char* kPhoneModePopUp = "Telephone conference";
    static constexpr const char* kTextField = "Text";
    // The telephone conference kinds the pop-up offers (selections 0 to 3).
    static constexpr int kPhoneConferenceModes = 4;

    ConfigureConferenceCallController();
    ~ConfigureConferenceCallController() override;

    bool IsMainModeEnabled() const { return m_mainModeEnabled; }
    void SetMainModeEnabled(bool enabled);
    // 0 none, 1 telephone conference, 2 voice over the connection.
    std::int32_t GetMainConferenceMode() const { return m_mainConferenceMode; }
    void SetMainConferenceMode(std::int32_t mode);
    std::int32_t GetPhoneConferenceMode() const { return m_phoneConferenceMode; }
    void SetPhoneConferenceMode(std::int32_t mode);
    const std::wstring& GetCustomText() const { return m_customText; }
    void SetCustomText(std::wstring text);

    void CloseDialogOK() override;
    void CloseDialogCancel() override;

private:
    void Finish(const char* notification);
    void ShowValues();

    bool m_mainModeEnabled = true;
    std::int32_t m_mainConferenceMode = 0;
    std::int32_t m_phoneConferenceMode = 0;
    std::wstring m_customText;
    std::shared_ptr<klplatform::PopUpView> m_mainMode;
    std::shared_ptr<klplatform::PopUpView> m_phoneMode;
    std::shared_ptr<klplatform::EditableFieldView> m_text;
};

}  // namespace klgui
