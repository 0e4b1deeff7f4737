#include "gui/contacts/account/OwnAccountSync.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/account/Account.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "participants/CParticipantManagerBase.h"
#include "session/CEventHub.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{
using klshared::eEventType;

constexpr const wchar_t* kLoginStateKey = L"BuddyLoginState";

std::uint32_t NextSyncNumber()
{
    static std::atomic<std::uint32_t> next{0};
    return ++next;
}

}  // namespace

// What the slots share with the sync. The gate serialises the updates; it is
// recursive so that an update that ends up destroying the sync on its own
// thread does not wait for itself.
struct OwnAccountSync::Core
{
    std::weak_ptr<klclientbase::CParticipantManagerBase> manager;
    const std::uint32_t number = NextSyncNumber();
    std::recursive_mutex gate;
    bool open = true;

    void Update();
    void HandleEvent(eEventType type,
                     const std::shared_ptr<klshared::CEventProperties>& properties);
};

void OwnAccountSync::Core::Update()
{
    std::lock_guard<std::recursive_mutex> lock(gate);
    if (!open)
    {
        return;
    }
    const auto target = manager.lock();
    if (!target ||
        target->GetSynchronizationState() != klclientbase::CParticipantManagerBase::kSyncComplete)
    {
        // The manager's completion event brings the sync back.
        return;
    }
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return;
    }
    std::uint32_t accountId = 0;
    std::string pictureBaseUrl;
    if (IsBuddyListLoggedIn())
    {
        accountId = root->GetAccountID();
        pictureBaseUrl = root->GetPictureBaseURL();
    }
    const klhelper::CParticipant before = target->GetMyParticipant();
    if (before.GetAccountID() != std::optional<std::uint32_t>(accountId) ||
        before.GetPictureBaseURL() != pictureBaseUrl)
    {
        klhelper::Log(klhelper::LogFormat(L"OwnAccountSync[%1%]::Update(): own participant %2% "
                                          L"publishes account %3%, picture base \"%4%\"") %
                          number % target->GetMyParticipantIdentifier().ToInt64() % accountId %
                          klhelper::Utf8ToWString(pictureBaseUrl),
                      klhelper::LogLevelInfo);
    }
    const bool idSet = target->SetMyAccountID(accountId);
    const bool urlSet = target->SetMyPictureURL(pictureBaseUrl);
    if (!idSet || !urlSet)
    {
        klhelper::Log(klhelper::LogFormat(L"OwnAccountSync[%1%]::Update(): the participant "
                                          L"manager refused account %2%") %
                          number % accountId,
                      klhelper::LogLevelWarning);
    }
}

void OwnAccountSync::Core::HandleEvent(
    eEventType type, const std::shared_ptr<klshared::CEventProperties>& properties)
{
    if (type == klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED)
    {
        // Whichever session completed: this one's completion is among them.
        Update();
        return;
    }
    if (type != klshared::EVENT_ACCOUNT_PICTURE_CHANGED || !properties ||
        !properties->HasValue(klshared::PROPERTY_ACCOUNT_ID))
    {
        return;
    }
    const auto root = CBListRoot::GetInstance();
    if (root && IsBuddyListLoggedIn() &&
        properties->GetUInt(klshared::PROPERTY_ACCOUNT_ID) == root->GetAccountID())
    {
        Update();
    }
}

namespace
{

// The triggers' work runs on the main thread, where the session list changes
// the own record's presentation state: the manager's setters send a whole
// record made from a copy, so a copy taken on another thread meanwhile
// would undo that change (the presenter's screen then counted as not
// shown, and its whiteboard took none of the partners' strokes). Without a
// main thread (or on it) the work runs at once.
template <typename Core, typename Work>
void OnMainThread(const std::weak_ptr<Core>& weak, Work work)
{
    const auto main = GetMainThreadCall();
    if (!main || main->IsMainThread())
    {
        if (const auto core = weak.lock())
        {
            work(*core);
        }
        return;
    }
    main->PostAsync(
        [weak, work]
        {
            if (const auto core = weak.lock())
            {
                work(*core);
            }
        });
}

}  // namespace

OwnAccountSync::OwnAccountSync(const std::weak_ptr<klclientbase::CParticipantManagerBase>& manager)
    : m_core(std::make_shared<Core>())
{
    m_core->manager = manager;
    const std::weak_ptr<Core> weak = m_core;
    const auto handler =
        [weak](eEventType type, const std::shared_ptr<klshared::CEventProperties>& properties)
    { OnMainThread(weak, [type, properties](Core& core) { core.HandleEvent(type, properties); }); };
    const auto hub = klshared::CEventHub::GetInstance();
    m_synchronized =
        hub->ConnectEvent(klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, handler);
    m_pictureChanged = hub->ConnectEvent(klshared::EVENT_ACCOUNT_PICTURE_CHANGED, handler);
    if (const auto settings = klshared::GetUserSettings())
    {
        m_loginState = settings->ConnectBoolChanged(
            kLoginStateKey, [weak](const std::wstring&, bool)
            { OnMainThread(weak, [](Core& core) { core.Update(); }); });
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"OwnAccountSync[%1%]::OwnAccountSync(): no settings, "
                                          L"sign-ins are not followed") %
                          m_core->number,
                      klhelper::LogLevelWarning);
    }
    m_core->Update();
}

OwnAccountSync::~OwnAccountSync()
{
    m_synchronized.disconnect();
    m_pictureChanged.disconnect();
    m_loginState.disconnect();
    // An update that began before the connections were cut finishes first;
    // every later one finds the gate closed.
    std::lock_guard<std::recursive_mutex> lock(m_core->gate);
    m_core->open = false;
}

void OwnAccountSync::Update()
{
    m_core->Update();
}

void OwnAccountSync::HandleEvent(eEventType type,
                                 const std::shared_ptr<klshared::CEventProperties>& properties)
{
    m_core->HandleEvent(type, properties);
}

OwnAccountPublishing::OwnAccountPublishing(
    const std::shared_ptr<klguibackend::Account::IAccount>& account)
{
    if (!account)
    {
        klhelper::Log(L"OwnAccountPublishing: no account, sessions publish none",
                      klhelper::LogLevelWarning);
        return;
    }
    const auto write = [](int state)
    { SetBuddyListLoggedIn(state == klguibackend::Account::kLoginStateLoggedIn); };
    m_accountState = account->ConnectLoginStateChanged(write);
    write(account->GetLoginState());
    IOwnAccountSync::SetFactory(
        [](const std::weak_ptr<klclientbase::CParticipantManagerBase>& manager)
        { return std::make_shared<OwnAccountSync>(manager); });
}

OwnAccountPublishing::~OwnAccountPublishing()
{
    m_accountState.disconnect();
    IOwnAccountSync::SetFactory(nullptr);
}

}  // namespace klgui
