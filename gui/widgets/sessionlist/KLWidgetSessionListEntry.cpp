#include "gui/widgets/sessionlist/KLWidgetSessionListEntry.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "gui/widgets/sessionlist/entries/ISessionListParticipantEntry.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{

namespace session_list_entry
{
// The right subjects the row's items stand for, with the one bit each item
// grants.
constexpr int kRightBit = 2;
constexpr int kSubjectPoint = 8;
constexpr int kSubjectDraw = 10;
constexpr int kSubjectSendAudio = 3;
constexpr int kSubjectSendVideo = 4;
constexpr int kSubjectSendChat = 5;
constexpr int kSubjectSendFiles = 11;
constexpr int kChatKind = 1;
constexpr int kIncomingSide = 1;
// The bordered placeholder of the row's size.
constexpr const char* kPlaceholder = "buddy_info_contact_placeholder_16";

std::mutex& PictureLoadMutex()
{
    static std::mutex mutex;
    return mutex;
}

MessageBoxContent::PictureLoad& InstalledPictureLoad()
{
    static MessageBoxContent::PictureLoad load;
    return load;
}

MessageBoxContent::PictureLoad CurrentPictureLoad()
{
    const std::lock_guard<std::mutex> lock(PictureLoadMutex());
    return InstalledPictureLoad();
}

KLWidgetSessionListEntry::Picture PlaceholderPicture(const char* name)
{
    KLWidgetSessionListEntry::Picture picture;
    picture.placeholder = name;
    return picture;
}
}  // namespace session_list_entry

void KLWidgetSessionListEntry::SetPictureLoad(MessageBoxContent::PictureLoad load)
{
    const std::lock_guard<std::mutex> lock(session_list_entry::PictureLoadMutex());
    session_list_entry::InstalledPictureLoad() = std::move(load);
}

KLWidgetSessionListEntry::KLWidgetSessionListEntry(
    std::shared_ptr<ISessionListParticipantEntry> entry)
    : m_entry(std::move(entry))
{
    m_profileImage = DefaultImage();
}

KLWidgetSessionListEntry::KLWidgetSessionListEntry(klhelper::ParticipantIdentifier identifier,
                                                   std::wstring name, std::uint32_t accountId,
                                                   std::string pictureURL)
    : m_pendingAccountId(accountId),
      m_pendingIdentifier(identifier),
      m_pendingName(std::move(name)),
      m_pendingPictureURL(std::move(pictureURL)),
      m_pending(true)
{
    m_profileImage = session_list_entry::PlaceholderPicture(session_list_entry::kPlaceholder);
}

KLWidgetSessionListEntry::~KLWidgetSessionListEntry() = default;

void KLWidgetSessionListEntry::SetEntry(std::shared_ptr<ISessionListParticipantEntry> entry)
{
    m_entry = std::move(entry);
    // The admitted participant's row now follows its entry: it is no longer
    // waiting, and removing the waiting participant leaves it alone.
    if (m_entry)
    {
        m_pending = false;
    }
    // The open menu was prepared for the former entry.
    m_menuOpen = false;
    NotifyChanged();
}

klhelper::ParticipantIdentifier KLWidgetSessionListEntry::GetParticipantIdentifier() const
{
    return m_entry ? m_entry->GetParticipantIdentifier() : m_pendingIdentifier;
}

std::wstring KLWidgetSessionListEntry::GetParticipantName() const
{
    return m_entry ? m_entry->GetName() : std::wstring();
}

std::uint32_t KLWidgetSessionListEntry::GetParticipantAccountId() const
{
    return m_entry ? m_entry->GetAccountID() : 0;
}

std::wstring KLWidgetSessionListEntry::GetParticipantToolTip() const
{
    return GetParticipantName();
}

bool KLWidgetSessionListEntry::IsRemoteControlVisible() const
{
    return m_entry &&
           m_entry->GetRemoteControlState() != ISessionListParticipantEntry::kStateNotApplicable;
}

int KLWidgetSessionListEntry::GetRemoteControlState() const
{
    return m_entry &&
                   m_entry->GetRemoteControlState() == ISessionListParticipantEntry::kStatePossible
               ? 1
               : 0;
}

void KLWidgetSessionListEntry::SetRemoteControlState(int state)
{
    if (m_entry)
    {
        m_entry->SetRemoteControl(state == 1);
        NotifyChanged();
    }
}

bool KLWidgetSessionListEntry::IsAudioVisible() const
{
    return m_entry && m_entry->HasLocalAuthority(ISessionListParticipantEntry::kAuthorityOrganizer);
}

int KLWidgetSessionListEntry::GetAudioState() const
{
    return m_entry && m_entry->HasRights(session_list_entry::kSubjectSendAudio,
                                         session_list_entry::kRightBit)
               ? 1
               : 0;
}

void KLWidgetSessionListEntry::SetAudioState(int state)
{
    if (m_entry)
    {
        m_entry->SetRights(session_list_entry::kSubjectSendAudio, session_list_entry::kRightBit,
                           state == 1);
        NotifyChanged();
    }
}

bool KLWidgetSessionListEntry::IsChangeDirectionVisible() const
{
    return m_entry && m_entry->CanChangeDirection();
}

bool KLWidgetSessionListEntry::IsVisible() const
{
    if (IsPending())
    {
        return true;
    }
    return m_entry && m_entry->IsVisible();
}

bool KLWidgetSessionListEntry::IsPending() const
{
    return m_pending;
}

std::wstring KLWidgetSessionListEntry::GetEditName() const
{
    return m_entry ? m_entry->GetEditName() : std::wstring();
}

void KLWidgetSessionListEntry::SetEditName(const std::wstring& name)
{
    if (m_entry)
    {
        m_entry->SetEditName(name);
        NotifyChanged();
    }
}

void KLWidgetSessionListEntry::SetEditing(bool editing)
{
    if (m_editing != editing)
    {
        m_editing = editing;
        NotifyChanged();
    }
}

klhelper::ParticipantIdentifier KLWidgetSessionListEntry::GetPendingParticipantIdentifier() const
{
    return m_pendingIdentifier;
}

bool KLWidgetSessionListEntry::MenuState::IsHidden(int tag) const
{
    switch (tag)
    {
        case kTagSendChat:
            return sendChatHidden;
        case kTagRename:
            return renameHidden;
        case kTagAddContact:
            return addContactHidden;
        case kTagNominateOrganizer:
            return nominateOrganizerHidden;
        case kTagNominatePresenter:
            return nominatePresenterHidden;
        case kTagChangeDirection:
            return changeDirectionHidden;
        case kTagAllowedControl:
            return allowedControlHidden;
        case kTagAllowedPoint:
            return allowedPointHidden;
        case kTagAllowedDraw:
            return allowedDrawHidden;
        case kTagAllowedSendAudio:
            return allowedSendAudioHidden;
        case kTagAllowedSendVideo:
            return allowedSendVideoHidden;
        case kTagAllowedSendChat:
            return allowedSendChatHidden;
        case kTagAllowedSendFiles:
            return allowedSendFilesHidden;
        case kTagPreferences:
            return preferencesHidden;
        case kTagCloseConnection:
            return closeConnectionHidden;
        default:
            return true;
    }
}

bool KLWidgetSessionListEntry::MenuState::IsChecked(int tag) const
{
    return std::find(checkedTags.begin(), checkedTags.end(), tag) != checkedTags.end();
}

bool KLWidgetSessionListEntry::MenuState::SeparatorPresentationHidden() const
{
    return nominateOrganizerHidden && nominatePresenterHidden && changeDirectionHidden;
}

bool KLWidgetSessionListEntry::MenuState::SeparatorInteractionAllowedHidden() const
{
    return allowedControlHidden && allowedPointHidden && allowedDrawHidden;
}

bool KLWidgetSessionListEntry::MenuState::SeparatorWidgetsAllowedHidden() const
{
    return allowedSendAudioHidden && allowedSendVideoHidden && allowedSendChatHidden &&
           allowedSendFilesHidden;
}

bool KLWidgetSessionListEntry::MenuState::SeparatorControlsHidden() const
{
    return preferencesHidden && closeConnectionHidden;
}

void KLWidgetSessionListEntry::MenuNeedsUpdate()
{
    m_menuOpen = true;
    if (!m_entry)
    {
        return;
    }
    using Entry = ISessionListParticipantEntry;
    const Entry& entry = *m_entry;
    MenuState menu;
    menu.sendChatHidden = entry.GetChatState(session_list_entry::kChatKind) != 0;
    menu.renameHidden = !entry.CanRename();
    menu.addContactHidden = !entry.CanAddToContacts();
    menu.nominateOrganizerHidden = !entry.CanAssignRole(Entry::kRoleOrganizer);
    menu.nominatePresenterHidden = !entry.CanAssignRole(Entry::kRolePresenter);
    menu.changeDirectionHidden = !entry.CanChangeDirection();
    const int remoteControl = entry.GetRemoteControlState();
    menu.allowedControlHidden = remoteControl == Entry::kStateNotApplicable;
    menu.allowedPointHidden = !entry.HasLocalAuthority(Entry::kAuthorityPresenter);
    // Drawing goes with pointing.
    menu.allowedDrawHidden = menu.allowedPointHidden;
    const bool widgetsHidden = !entry.HasLocalAuthority(Entry::kAuthorityOrganizer);
    menu.allowedSendAudioHidden = widgetsHidden;
    menu.allowedSendVideoHidden = widgetsHidden;
    menu.allowedSendChatHidden = widgetsHidden;
    menu.allowedSendFilesHidden = widgetsHidden;
    menu.preferencesHidden = !entry.IsConnectionInfoVisible();
    menu.closeConnectionHidden = !entry.CanRemove();

    const auto session = entry.GetSession().lock();
    const auto param = session ? session->GetConnectParam() : nullptr;
    const bool meeting = param && param->GetConnectionMode() == klshared::kMeetingConnection;
    menu.closeConnectionTitle =
        TranslateStringID(meeting ? L"IDS_REMOVE_PARTICIPANT" : L"IDS_CLOSE");

    const struct
    {
        int tag;
        int subject;
    } rightItems[] = {
        {kTagAllowedSendAudio, session_list_entry::kSubjectSendAudio},
        {kTagAllowedSendVideo, session_list_entry::kSubjectSendVideo},
        {kTagAllowedSendChat, session_list_entry::kSubjectSendChat},
        {kTagAllowedSendFiles, session_list_entry::kSubjectSendFiles},
        {kTagAllowedPoint, session_list_entry::kSubjectPoint},
        {kTagAllowedDraw, session_list_entry::kSubjectDraw},
    };
    if (remoteControl == Entry::kStatePossible)
    {
        menu.checkedTags.push_back(kTagAllowedControl);
    }
    for (const auto& item : rightItems)
    {
        if (entry.HasRights(item.subject, session_list_entry::kRightBit))
        {
            menu.checkedTags.push_back(item.tag);
        }
    }
    // The row's views read the state right after; no change note, so that
    // a view may prepare its menu while it refreshes.
    m_menu = std::move(menu);
}

void KLWidgetSessionListEntry::MenuDidClose()
{
    m_menuOpen = false;
}

void KLWidgetSessionListEntry::HandleMenuSelection(int tag, bool itemOn)
{
    m_menuOpen = false;
    if (!m_entry)
    {
        return;
    }
    // The entry may end the session (and with it the list) while it acts:
    // it is held for the whole call.
    const auto entry = m_entry;
    using namespace session_list_entry;
    switch (tag)
    {
        case kTagSendChat:
            entry->OpenChat();
            break;
        case kTagRename:
            SetEditing(true);
            break;
        case kTagAddContact:
            entry->AddToContacts();
            break;
        case kTagNominateOrganizer:
            entry->NominateOrganizer();
            break;
        case kTagNominatePresenter:
        case kTagChangeDirection:
            entry->ChangePresenter();
            break;
        case kTagAllowedControl:
            entry->SetRemoteControl(entry->GetRemoteControlState() !=
                                    ISessionListParticipantEntry::kStatePossible);
            break;
        case kTagAllowedPoint:
            entry->SetRights(kSubjectPoint, kRightBit, !itemOn);
            break;
        case kTagAllowedDraw:
            entry->SetRights(kSubjectDraw, kRightBit, !itemOn);
            break;
        case kTagAllowedSendAudio:
            // Audio follows the entry's right, not the mark (the audio
            // button changes it too).
            entry->SetRights(kSubjectSendAudio, kRightBit,
                             !entry->HasRights(kSubjectSendAudio, kRightBit));
            break;
        case kTagAllowedSendVideo:
            entry->SetRights(kSubjectSendVideo, kRightBit, !itemOn);
            break;
        case kTagAllowedSendChat:
            entry->SetRights(kSubjectSendChat, kRightBit, !itemOn);
            break;
        case kTagAllowedSendFiles:
            entry->SetRights(kSubjectSendFiles, kRightBit, !itemOn);
            break;
        case kTagPreferences:
            entry->ShowConnectionInfo();
            break;
        case kTagCloseConnection:
            entry->Remove();
            break;
        default:
            break;
    }
}

void KLWidgetSessionListEntry::ChangeDirection()
{
    if (m_entry)
    {
        const auto entry = m_entry;
        entry->ChangePresenter();
    }
}

void KLWidgetSessionListEntry::UpdateEntry()
{
    if (!IsPending())
    {
        NotifyChanged();
    }
}

bool KLWidgetSessionListEntry::IsIncomingRemoteControl() const
{
    const auto session = m_entry ? m_entry->GetSession().lock() : nullptr;
    if (!session || session->GetEndpointSide() != session_list_entry::kIncomingSide)
    {
        return false;
    }
    const auto param = session->GetConnectParam();
    return param && param->GetConnectionMode() == klshared::kRemoteControlConnection;
}

KLWidgetSessionListEntry::Picture KLWidgetSessionListEntry::DefaultImage() const
{
    return session_list_entry::PlaceholderPicture(
        IsIncomingRemoteControl() ? kMachinePlaceholder : session_list_entry::kPlaceholder);
}

void KLWidgetSessionListEntry::LoadProfileImage()
{
    std::uint32_t accountId = 0;
    std::string baseURL;
    if (IsPending() && m_pendingAccountId != 0 && !m_pendingPictureURL.empty())
    {
        accountId = m_pendingAccountId;
        baseURL = m_pendingPictureURL;
    }
    else
    {
        accountId = GetParticipantAccountId();
    }
    const auto load = session_list_entry::CurrentPictureLoad();
    if (accountId == 0 || !load)
    {
        m_pictureLoad.reset();
        SetProfileImage(DefaultImage());
        return;
    }
    const std::weak_ptr<KLWidgetSessionListEntry> weak = shared_from_this();
    // A machine's row keeps its machine picture until the account's
    // picture itself arrives (a placeholder does not replace it).
    const bool keepsMachine = IsIncomingRemoteControl();
    m_pictureLoad = load(accountId, baseURL, kPictureSize, true,
                         [weak, keepsMachine](const Picture& picture)
                         {
                             const auto self = weak.lock();
                             if (!self || (keepsMachine && !picture.pixels))
                             {
                                 return;
                             }
                             self->SetProfileImage(picture);
                         });
}

void KLWidgetSessionListEntry::SetProfileImage(Picture picture)
{
    m_profileImage = std::move(picture);
    NotifyChanged();
}

void KLWidgetSessionListEntry::SetChangeHandler(ChangeHandler handler)
{
    m_changeHandler = std::move(handler);
}

void KLWidgetSessionListEntry::NotifyChanged() const
{
    if (m_changeHandler)
    {
        // A copy: the handler may set another.
        const ChangeHandler handler = m_changeHandler;
        handler();
    }
}

std::wstring KLWidgetSessionListEntry::Description() const
{
    const std::wstring name = IsPending() ? m_pendingName : GetParticipantName();
    return name + L" (" + std::to_wstring(GetParticipantIdentifier().ToInt64()) + L")";
}

}  // namespace klgui
