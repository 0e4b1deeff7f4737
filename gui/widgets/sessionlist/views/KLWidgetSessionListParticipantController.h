#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/widgets/sessionlist/views/KLWidgetSessionListParticipantBaseController.h"

namespace klplatform
{
class EditableFieldView;
class ImageButtonView;
class PixelPictureView;
class TextView;
}  // namespace klplatform

namespace klgui
{

// The row of a participant: the account picture, the name (or the rename
// field while the row object is editing), the remote-control, audio and
// change-direction buttons where the row offers them, and the menu button
// with the row's actions (only the items the row object does not hide,
// with their check marks).
//
// Printed form: "Participant <name>: <role>[, control on|off][, audio
// on|off]", the buttons ("Image button <name>: Remote control" …) and
// each action "Menu item <name>: <item>". Verbs: `press <box> "<name>:
// <item>"` chooses an action, `press <box> "<name>: Remote control"` (or
// Audio, Change direction) the button, `set <box> "<name>: New name"
// <text>` renames while the rename field is shown.
//
// Threads: the main thread.
class KLWidgetSessionListParticipantController : public KLWidgetSessionListParticipantBaseController
{
public:
    static constexpr const char* kControlOnImage = "widget_session_list_control_on_state";
    static constexpr const char* kControlOffImage = "widget_session_list_control_off_state";
    static constexpr const char* kAudioOnImage = "widget_session_list_audio_on_state";
    static constexpr const char* kAudioOffImage = "widget_session_list_audio_off_state";
    static constexpr const char* kChangeDirectionImage = "widget_session_list_change_direction";
    static constexpr const char* kMenuImage = "widget_session_list_actions";
    static constexpr const char* kRemoteControlTitle = "Remote control";
    static constexpr const char* kAudioTitle = "Audio";
    static constexpr const char* kChangeDirectionTitle = "Change direction";
    static constexpr const char* kActionsTitle = "Actions";
    static constexpr const char* kNewNameTitle = "New name";

    // The menu's items by tag, in the menu's order (the close item takes
    // the row object's title).
    struct MenuItem
    {
        int tag;
        const char* title;
    };
    static const std::vector<MenuItem>& MenuItems();

    void Refresh() override;

    std::string GetRemoteControlButtonImage() const { return m_remoteControlButtonImage; }
    std::string GetAudioButtonImage() const { return m_audioButtonImage; }
    // The shown menu's titles (without the row's name), in order.
    std::vector<std::string> ShownMenuTitles() const;

    // The actions of the row.
    void ShowMenu();
    void ChangeDirection();
    void ChangeAudio();
    void ChangeRemoteControl();
    void RenamingEnde();
    void MenuItemAction(int tag);

protected:
    void BuildRow(RowView& row) override;
    std::pair<std::string, std::string> RowLine() const override;

private:
    void RefreshMenu();
    std::string Prefix() const;

    std::string m_remoteControlButtonImage = kControlOffImage;
    std::string m_audioButtonImage = kAudioOffImage;
    bool m_wasEditing = false;
    std::shared_ptr<klplatform::PixelPictureView> m_picture;
    std::shared_ptr<klplatform::TextView> m_name;
    std::shared_ptr<klplatform::EditableFieldView> m_inputField;
    std::shared_ptr<klplatform::ImageButtonView> m_remoteControlButton;
    std::shared_ptr<klplatform::ImageButtonView> m_audioButton;
    std::shared_ptr<klplatform::ImageButtonView> m_changeDirectionButton;
    std::shared_ptr<klplatform::ImageButtonView> m_popupMenu;
};

}  // namespace klgui
