#include "gui/widgets/sessionlist/views/KLWidgetSessionListParticipantController.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/text/TextConversion.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListEntry.h"
#include "gui/widgets/sessionlist/entries/ISessionListParticipantEntry.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

namespace session_list_participant_row
{
constexpr double kButtonSize = 16;
constexpr double kPictureSize = KLWidgetSessionListEntry::kPictureSize;

const char* RoleOf(const KLWidgetSessionListEntry& object)
{
    const auto& entry = object.GetEntry();
    if (!entry)
    {
        return "gone";
    }
    switch (entry->GetEntryKind())
    {
        case ISessionListParticipantEntry::kKindMyself:
            return "you";
        case ISessionListParticipantEntry::kKindPartner:
            return "partner";
        default:
            return "participant";
    }
}

std::shared_ptr<klplatform::ImageButtonView> MakeRowButton(const std::function<void()>& action)
{
    auto button = std::make_shared<klplatform::ImageButtonView>();
    button->SetFrameSize(kButtonSize, kButtonSize);
    button->SetAction(action);
    return button;
}
}  // namespace session_list_participant_row

const std::vector<KLWidgetSessionListParticipantController::MenuItem>&
KLWidgetSessionListParticipantController::MenuItems()
{
    using Entry = KLWidgetSessionListEntry;
    static const std::vector<MenuItem> items = {
        {Entry::kTagSendChat, "Chat"},
        {Entry::kTagRename, "Rename"},
        {Entry::kTagAddContact, "Add to contacts"},
        {Entry::kTagNominateOrganizer, "Make organizer"},
        {Entry::kTagNominatePresenter, "Make presenter"},
        {Entry::kTagChangeDirection, "Change direction"},
        {Entry::kTagAllowedControl, "Allow remote control"},
        {Entry::kTagAllowedPoint, "Allow pointing"},
        {Entry::kTagAllowedDraw, "Allow drawing"},
        {Entry::kTagAllowedSendAudio, "Allow audio"},
        {Entry::kTagAllowedSendVideo, "Allow video"},
        {Entry::kTagAllowedSendChat, "Allow chat"},
        {Entry::kTagAllowedSendFiles, "Allow file sharing"},
        {Entry::kTagPreferences, "Connection info"},
        {Entry::kTagCloseConnection, nullptr},
    };
    return items;
}

void KLWidgetSessionListParticipantController::BuildRow(RowView& row)
{
    using namespace session_list_participant_row;
    const std::weak_ptr<KLWidgetSessionListParticipantController> weak =
        std::static_pointer_cast<KLWidgetSessionListParticipantController>(shared_from_this());
    const auto run = [weak](void (KLWidgetSessionListParticipantController::*action)())
    {
        return [weak, action]
        {
            if (const auto self = weak.lock())
            {
                ((*self).*action)();
            }
        };
    };
    m_picture = std::make_shared<klplatform::PixelPictureView>();
    m_picture->SetFrameSize(kPictureSize, kPictureSize);
    row.AddArranged(m_picture, klplatform::ViewAlignment::Centre);
    m_name = std::make_shared<klplatform::TextView>();
    // A long name gives way to the row's buttons, which keep their room in
    // the panel's narrow list, its tool tip the whole name while it is cut.
    m_name->SetElides(true);
    row.AddArranged(m_name, klplatform::ViewAlignment::Centre);
    m_inputField = std::make_shared<klplatform::EditableFieldView>();
    m_inputField->SetCommitsOnReturn(true);
    m_inputField->SetHidden(true);
    m_inputField->SetEditHandler(
        [weak](const std::string&)
        {
            if (const auto self = weak.lock())
            {
                self->RenamingEnde();
            }
        });
    row.AddArranged(m_inputField, klplatform::ViewAlignment::Centre);
    m_changeDirectionButton =
        MakeRowButton(run(&KLWidgetSessionListParticipantController::ChangeDirection));
    m_remoteControlButton =
        MakeRowButton(run(&KLWidgetSessionListParticipantController::ChangeRemoteControl));
    m_audioButton = MakeRowButton(run(&KLWidgetSessionListParticipantController::ChangeAudio));
    m_popupMenu = MakeRowButton(run(&KLWidgetSessionListParticipantController::ShowMenu));
    m_popupMenu->SetPictures({kMenuImage, "", "", ""});
    m_changeDirectionButton->SetPictures({kChangeDirectionImage, "", "", ""});
    row.AddPrinted(m_inputField);
    for (const auto& button :
         {m_changeDirectionButton, m_remoteControlButton, m_audioButton, m_popupMenu})
    {
        row.AddArranged(button, klplatform::ViewAlignment::Centre);
        row.AddPrinted(button);
    }
}

std::string KLWidgetSessionListParticipantController::Prefix() const
{
    const auto& object = GetRepresentedObject();
    return (object ? SessionListRowName(*object) : std::string()) + ": ";
}

std::pair<std::string, std::string> KLWidgetSessionListParticipantController::RowLine() const
{
    const auto& object = GetRepresentedObject();
    if (!object)
    {
        return {kRowLabel, ""};
    }
    std::string state = session_list_participant_row::RoleOf(*object);
    if (object->IsRemoteControlVisible())
    {
        state += object->GetRemoteControlState() == 1 ? ", control on" : ", control off";
    }
    if (object->IsAudioVisible())
    {
        state += object->GetAudioState() == 1 ? ", audio on" : ", audio off";
    }
    return {std::string(kRowLabel) + " " + SessionListRowName(*object), state};
}

void KLWidgetSessionListParticipantController::Refresh()
{
    const auto& object = GetRepresentedObject();
    if (!object || !m_name)
    {
        return;
    }
    const std::string prefix = Prefix();
    const KLWidgetSessionListEntry::Picture& picture = object->GetProfileImage();
    const std::uint32_t account = object->GetParticipantAccountId();
    m_picture->SetPicture(account ? std::to_string(account) : std::string(), picture.placeholder,
                          picture.pixels);
    m_name->SetText(SessionListRowName(*object));
    m_name->SetToolTip(klhelper::ToUtf8(object->GetParticipantToolTip()));

    m_inputField->SetName(prefix + kNewNameTitle);
    const bool editing = object->IsEditing();
    if (editing && !m_wasEditing)
    {
        m_inputField->SetText(klhelper::ToUtf8(object->GetEditName()));
    }
    m_inputField->SetHidden(!editing);
    m_name->SetHidden(editing);
    if (editing && !m_wasEditing)
    {
        if (const auto window = m_inputField->GetWindow())
        {
            window->MakeFirstResponder(m_inputField);
        }
    }
    m_wasEditing = editing;

    m_remoteControlButtonImage =
        object->GetRemoteControlState() == 1 ? kControlOnImage : kControlOffImage;
    m_audioButtonImage = object->GetAudioState() == 1 ? kAudioOnImage : kAudioOffImage;
    const struct
    {
        const std::shared_ptr<klplatform::ImageButtonView>& button;
        const char* title;
        bool shown;
        std::string picture;
    } buttons[] = {
        {m_changeDirectionButton, kChangeDirectionTitle, object->IsChangeDirectionVisible(),
         kChangeDirectionImage},
        {m_remoteControlButton, kRemoteControlTitle, object->IsRemoteControlVisible(),
         m_remoteControlButtonImage},
        {m_audioButton, kAudioTitle, object->IsAudioVisible(), m_audioButtonImage},
        {m_popupMenu, kActionsTitle, true, kMenuImage},
    };
    for (const auto& shown : buttons)
    {
        shown.button->SetName(prefix + shown.title);
        shown.button->SetToolTip(prefix + shown.title);
        shown.button->SetPictures({shown.picture, "", "", ""});
        shown.button->SetHidden(!shown.shown);
    }
    RefreshMenu();
}

void KLWidgetSessionListParticipantController::RefreshMenu()
{
    const auto& object = GetRepresentedObject();
    if (!object)
    {
        return;
    }
    // The menu's state is read at every refresh, so that the items a desktop
    // view opens and the printed ones are the current ones.
    const bool open = object->IsMenuOpen();
    object->MenuNeedsUpdate();
    if (!open)
    {
        object->MenuDidClose();
    }
    const auto& state = object->GetMenuState();
    const std::string prefix = Prefix();
    const std::weak_ptr<KLWidgetSessionListParticipantController> weak =
        std::static_pointer_cast<KLWidgetSessionListParticipantController>(shared_from_this());
    std::vector<klplatform::WindowMenuEntry> entries;
    if (object->GetEntry())
    {
        for (const MenuItem& item : MenuItems())
        {
            if (state.IsHidden(item.tag))
            {
                continue;
            }
            klplatform::WindowMenuEntry entry;
            entry.title = prefix + (item.title ? std::string(item.title)
                                               : klhelper::ToUtf8(state.closeConnectionTitle));
            entry.mark = state.IsChecked(item.tag) ? klplatform::WindowMenuEntry::Mark::On
                                                   : klplatform::WindowMenuEntry::Mark::Off;
            const int tag = item.tag;
            entry.action = [weak, tag]
            {
                if (const auto self = weak.lock())
                {
                    self->MenuItemAction(tag);
                }
            };
            entries.push_back(std::move(entry));
        }
    }
    // The row's name tells its entries from another row's in the printed
    // window; the menu a person opens shows them without it.
    m_popupMenu->SetMenuPrefix(prefix);
    m_popupMenu->SetMenu(std::move(entries));
}

std::vector<std::string> KLWidgetSessionListParticipantController::ShownMenuTitles() const
{
    std::vector<std::string> titles;
    const std::string prefix = Prefix();
    for (const auto& entry : m_popupMenu->GetMenu())
    {
        titles.push_back(entry.title.substr(
            entry.title.compare(0, prefix.size(), prefix) == 0 ? prefix.size() : 0));
    }
    return titles;
}

void KLWidgetSessionListParticipantController::ShowMenu()
{
    const auto& object = GetRepresentedObject();
    if (!object)
    {
        return;
    }
    if (object->IsEditing())
    {
        RenamingEnde();
    }
    object->MenuNeedsUpdate();
    RefreshMenu();
}

void KLWidgetSessionListParticipantController::ChangeDirection()
{
    if (const auto object = GetRepresentedObject())
    {
        object->ChangeDirection();
    }
}

void KLWidgetSessionListParticipantController::ChangeAudio()
{
    if (const auto object = GetRepresentedObject())
    {
        object->SetAudioState(object->GetAudioState() == 1 ? 0 : 1);
    }
}

void KLWidgetSessionListParticipantController::ChangeRemoteControl()
{
    if (const auto object = GetRepresentedObject())
    {
        object->SetRemoteControlState(object->GetRemoteControlState() == 1 ? 0 : 1);
    }
}

void KLWidgetSessionListParticipantController::RenamingEnde()
{
    const auto object = GetRepresentedObject();
    if (!object)
    {
        return;
    }
    const std::string name = m_inputField->GetText();
    object->SetEditing(false);
    object->SetEditName(klhelper::Utf8ToWString(name));
}

void KLWidgetSessionListParticipantController::MenuItemAction(int tag)
{
    // The action may end the session and with it the list: both stay alive
    // until it returns.
    const auto self = shared_from_this();
    const auto object = GetRepresentedObject();
    if (!object)
    {
        return;
    }
    object->HandleMenuSelection(tag, object->GetMenuState().IsChecked(tag));
}

}  // namespace klgui
