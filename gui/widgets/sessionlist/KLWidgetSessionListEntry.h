#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"

namespace klgui
{

class ISessionListParticipantEntry;

// One row of the participant list: either a participant with its core entry
// (every value is read through the entry at each question, nothing is
// cached) or a participant who waits for admission to a locked meeting (no
// entry, only the four values the mediator gives). The row's views read it
// and send it their actions; it also prepares the row's context menu (which
// items are hidden, the close item's title, the check marks) and carries out
// a chosen item by its tag, and keeps the row's account picture.
//
// A row without entry answers the neutral values (false, 0, empty) and
// ignores every action, except that a pending row is visible and pending.
//
// Threads: the main thread. The entry's operations take the participant
// manager's own locks. The change handler is called on the main thread and
// must not destroy the row.
class KLWidgetSessionListEntry : public std::enable_shared_from_this<KLWidgetSessionListEntry>
{
public:
    // The context menu's item tags.
    enum MenuTag : int
    {
        kTagSendChat = 1,
        kTagRename = 2,
        kTagAddContact = 3,
        kTagNominateOrganizer = 4,
        kTagNominatePresenter = 5,
        kTagChangeDirection = 6,
        kTagAllowedControl = 7,
        kTagAllowedPoint = 8,
        kTagAllowedDraw = 9,
        kTagAllowedSendAudio = 10,
        kTagAllowedSendVideo = 11,
        kTagAllowedSendChat = 12,
        kTagAllowedSendFiles = 13,
        kTagPreferences = 14,
        kTagCloseConnection = 15,
    };

    // The row's picture side, with its border.
    static constexpr int kPictureSize = 16;
    // The machine's picture of an incoming remote-control partner.
    static constexpr const char* kMachinePlaceholder = "buddy_list_computer";

    // The picture of the row: a catalogue name while it has no pixels.
    using Picture = MessageBoxContent::AccountPicture;
    // The account pictures' loader of the rows (the application installs
    // the same loader as the message boxes'); without one the rows keep
    // their placeholder. Any thread.
    static void SetPictureLoad(MessageBoxContent::PictureLoad load);

    // A participant's row.
    explicit KLWidgetSessionListEntry(std::shared_ptr<ISessionListParticipantEntry> entry);
    // The row of a participant waiting for admission.
    KLWidgetSessionListEntry(klhelper::ParticipantIdentifier identifier, std::wstring name,
                             std::uint32_t accountId, std::string pictureURL);
    ~KLWidgetSessionListEntry();
    KLWidgetSessionListEntry(const KLWidgetSessionListEntry&) = delete;
    KLWidgetSessionListEntry& operator=(const KLWidgetSessionListEntry&) = delete;

    const std::shared_ptr<ISessionListParticipantEntry>& GetEntry() const { return m_entry; }
    // Replaces the core entry (the widget made a new one for the
    // participant); an open menu is dropped. A pending row that gets an
    // entry is no longer pending.
    void SetEntry(std::shared_ptr<ISessionListParticipantEntry> entry);

    // The computed values.
    klhelper::ParticipantIdentifier GetParticipantIdentifier() const;
    std::wstring GetParticipantName() const;
    std::uint32_t GetParticipantAccountId() const;
    std::wstring GetParticipantToolTip() const;
    bool IsRemoteControlVisible() const;
    // 1 while the participant may control, else 0; setting asks the entry
    // to allow (1) or forbid (anything else) remote control.
    int GetRemoteControlState() const;
    void SetRemoteControlState(int state);
    bool IsAudioVisible() const;
    int GetAudioState() const;
    void SetAudioState(int state);
    bool IsChangeDirectionVisible() const;
    bool IsVisible() const;
    bool IsPending() const;
    std::wstring GetEditName() const;
    void SetEditName(const std::wstring& name);
    bool IsEditing() const { return m_editing; }
    void SetEditing(bool editing);

    // The pending values (empty or 0 for a participant's row).
    klhelper::ParticipantIdentifier GetPendingParticipantIdentifier() const;
    const std::wstring& GetPendingParticipantName() const { return m_pendingName; }
    std::uint32_t GetPendingParticipantAccountId() const { return m_pendingAccountId; }
    const std::string& GetPendingParticipantPictureURL() const { return m_pendingPictureURL; }

    // The context menu's state, as the last MenuNeedsUpdate left it.
    struct MenuState
    {
        bool sendChatHidden = false;
        bool renameHidden = false;
        bool addContactHidden = false;
        bool nominateOrganizerHidden = false;
        bool nominatePresenterHidden = false;
        bool changeDirectionHidden = false;
        bool allowedControlHidden = false;
        bool allowedPointHidden = false;
        bool allowedDrawHidden = false;
        bool allowedSendAudioHidden = false;
        bool allowedSendVideoHidden = false;
        bool allowedSendChatHidden = false;
        bool allowedSendFilesHidden = false;
        bool preferencesHidden = false;
        bool closeConnectionHidden = false;
        // The close item's title, translated.
        std::wstring closeConnectionTitle;
        // The tags whose items carry a check mark.
        std::vector<int> checkedTags;

        bool IsHidden(int tag) const;
        bool IsChecked(int tag) const;
        bool SeparatorPresentationHidden() const;
        bool SeparatorInteractionAllowedHidden() const;
        bool SeparatorWidgetsAllowedHidden() const;
        bool SeparatorControlsHidden() const;
    };
    // The menu is about to open: reads the entry for which items show, the
    // close title and the check marks. Without entry nothing changes, but
    // the menu counts as open.
    void MenuNeedsUpdate();
    const MenuState& GetMenuState() const { return m_menu; }
    bool IsMenuOpen() const { return m_menuOpen; }
    // The menu closed without a choice.
    void MenuDidClose();
    // Carries out the item of that tag; `itemOn` is its check mark when it
    // was chosen. Without entry or for another tag nothing happens.
    void HandleMenuSelection(int tag, bool itemOn);

    // The change-direction button.
    void ChangeDirection();

    // The row's values may have changed: the row's views hear it (a pending
    // row ignores it).
    void UpdateEntry();
    // Loads the row's account picture (again).
    void LoadProfileImage();
    const Picture& GetProfileImage() const { return m_profileImage; }
    // An incoming remote-control session's partner: the machine's picture
    // until the account's arrives.
    bool IsIncomingRemoteControl() const;

    // Told after a value the row's views show changed.
    using ChangeHandler = std::function<void()>;
    void SetChangeHandler(ChangeHandler handler);

    // "<name> (<participant>)" for logs.
    std::wstring Description() const;

private:
    Picture DefaultImage() const;
    void SetProfileImage(Picture picture);
    void NotifyChanged() const;

    std::shared_ptr<ISessionListParticipantEntry> m_entry;
    Picture m_profileImage;
    // The running load; dropping it ends the updates.
    std::shared_ptr<void> m_pictureLoad;
    std::uint32_t m_pendingAccountId = 0;
    klhelper::ParticipantIdentifier m_pendingIdentifier;
    std::wstring m_pendingName;
    std::string m_pendingPictureURL;
    bool m_pending = false;
    bool m_editing = false;
    bool m_menuOpen = false;
    MenuState m_menu;
    ChangeHandler m_changeHandler;
};

}  // namespace klgui
