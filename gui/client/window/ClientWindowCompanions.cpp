#include "gui/client/window/ClientWindowCompanions.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "app/text/IDText.h"
#include "core/identity/ParticipantIdentifier.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/window/ConnectionInfoController.h"
#include "gui/client/window/WaitingRoomController.h"
#include "gui/client/window/comment/SessionCommentViewController.h"
#include "gui/client/window/controllers/ClientWindowController.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace
{

// The name options of the partner's display name in these windows.
constexpr std::uint32_t kCompanionNameOptions = 60;

struct Companions
{
    std::shared_ptr<WaitingRoomController> waitingRoom;
    std::shared_ptr<ConnectionInfoController> connectionInfo;
    std::shared_ptr<SessionCommentViewController> comment;
    boost::signals2::scoped_connection windowsClosed;
    boost::signals2::scoped_connection reset;
};

using MediatorKey = std::weak_ptr<ClientWindowMediator>;
using CompanionMap =
    std::map<MediatorKey, std::shared_ptr<Companions>, std::owner_less<MediatorKey>>;

struct CompanionRegistry
{
    std::mutex mutex;
    CompanionMap entries;
    std::shared_ptr<GuiTimerSource> timers;
};

CompanionRegistry& TheCompanions()
{
    static CompanionRegistry registry;
    return registry;
}

// Closes the windows of one mediator; never under the registry's lock (the
// windows' own close handlers come back here).
void CloseCompanions(Companions& companions)
{
    if (const auto info = std::exchange(companions.connectionInfo, nullptr))
    {
        info->Close();
    }
    if (const auto comment = std::exchange(companions.comment, nullptr))
    {
        comment->HostingWindowDidClose();
    }
    if (const auto room = std::exchange(companions.waitingRoom, nullptr))
    {
        // Closed by the program: the mediator is not asked again.
        room->ResetDelegate();
        room->Close();
    }
}

// Takes out the entries of mediators that are gone and of `key`, then
// closes their windows.
void ReleaseCompanions(const MediatorKey& key)
{
    std::vector<std::shared_ptr<Companions>> released;
    {
        CompanionRegistry& registry = TheCompanions();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (auto it = registry.entries.begin(); it != registry.entries.end();)
        {
            const bool same = !it->first.owner_before(key) && !key.owner_before(it->first);
            if (same || it->first.expired())
            {
                released.push_back(std::move(it->second));
                it = registry.entries.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
    for (const auto& companions : released)
    {
        CloseCompanions(*companions);
    }
}

std::shared_ptr<Companions> FindCompanions(const std::shared_ptr<ClientWindowMediator>& mediator)
{
    CompanionRegistry& registry = TheCompanions();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.entries.find(mediator);
    return found == registry.entries.end() ? nullptr : found->second;
}

// The mediator's entry, made at its first use; it goes with the session's
// windows or with the mediator.
std::shared_ptr<Companions> CompanionsFor(const std::shared_ptr<ClientWindowMediator>& mediator)
{
    if (auto found = FindCompanions(mediator))
    {
        return found;
    }
    auto companions = std::make_shared<Companions>();
    const MediatorKey weak = mediator;
    companions->windowsClosed = mediator->ConnectWindowsClosed([weak] { ReleaseCompanions(weak); });
    companions->reset = mediator->ConnectReset([weak] { ReleaseCompanions(weak); });
    CompanionRegistry& registry = TheCompanions();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.entries.emplace(mediator, std::move(companions)).first->second;
}

std::shared_ptr<GuiTimerSource> CompanionTimers()
{
    CompanionRegistry& registry = TheCompanions();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.timers;
}

// The partner as the user gave it: an ID grouped as every window shows
// IDs, an address (a LAN partner) as it is.
std::wstring TypedPartnerText(const klshared::CConnectParam& param)
{
    std::wstring text = param.partnerIDText;
    const bool digits =
        !text.empty() &&
        std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    klclientbase::FormatID(text, digits && !param.lanConnection);
    return text;
}

// The partner the waiting room connects to: the participant of the partner
// ID, else the partner as the user gave it.
std::wstring WaitingRoomPartnerName(const std::shared_ptr<ClientWindowMediator>& mediator)
{
    const auto client = mediator->Client();
    const auto param = client ? client->GetConnectParam() : nullptr;
    if (!param)
    {
        return std::wstring();
    }
    const klhelper::ParticipantIdentifier partner(static_cast<std::int32_t>(param->partnerID), 0);
    const auto participants = client->GetParticipantManager();
    // Before the partner's ID is known there is nobody to name.
    if (!participants || partner == klhelper::InvalidParticipantIdentifier)
    {
        return TypedPartnerText(*param);
    }
    const std::wstring name =
        participants->GetParticipantDisplayName(partner, kCompanionNameOptions);
    return name.empty() || name == L"-" ? TypedPartnerText(*param) : name;
}

std::shared_ptr<ClientWindowDelegate> WaitingRoomContent(
    const std::shared_ptr<ClientWindowMediator>& mediator)
{
    if (!mediator->IsRemoteControlMode() && !mediator->IsRemoteSupportMode())
    {
        return nullptr;
    }
    const MediatorKey weak = mediator;
    auto content = std::make_shared<RemoteControlWaitingRoomViewController>(
        [weak]
        {
            const auto owner = weak.lock();
            return !owner || owner->ShouldCloseWindow(true);
        },
        [weak]
        {
            if (const auto owner = weak.lock())
            {
                owner->WindowDidClose(false);
            }
        });
    content->SetConnectingTo(WaitingRoomPartnerName(mediator));
    return content;
}

void ShowOrHideWaitingRoom(const std::shared_ptr<ClientWindowMediator>& mediator, bool show)
{
    if (!show)
    {
        const auto companions = FindCompanions(mediator);
        if (const auto room = companions ? companions->waitingRoom : nullptr)
        {
            room->GetWindow()->Hide();
        }
        return;
    }
    const auto companions = CompanionsFor(mediator);
    if (!companions->waitingRoom)
    {
        companions->waitingRoom = std::make_shared<WaitingRoomController>(nullptr);
    }
    const auto room = companions->waitingRoom;
    room->SetWaitingRoomContentViewController(WaitingRoomContent(mediator));
    const auto controller = mediator->GetClientWindowController();
    room->UpdateFrameForSiblingFrame(controller ? controller->GetWindow()->GetFrame()
                                                : klplatform::WindowFrame{});
    room->ShowWindow();
}

// The display mode may change on any thread; the waiting room is the main
// thread's.
void SwitchWaitingRoom(const std::shared_ptr<ClientWindowMediator>& mediator, bool show)
{
    if (!mediator)
    {
        return;
    }
    const MediatorKey weak = mediator;
    ClientWindowMediator::PostToMainThread(
        [weak, show]
        {
            if (const auto owner = weak.lock())
            {
                ShowOrHideWaitingRoom(owner, show);
            }
        });
}

void OpenConnectionInfo(const std::shared_ptr<ClientWindowMediator>& mediator)
{
    const auto client = mediator ? mediator->Client() : nullptr;
    if (!client)
    {
        return;
    }
    const auto companions = CompanionsFor(mediator);
    if (companions->connectionInfo)
    {
        companions->connectionInfo->ShowWindow();
        return;
    }
    const auto participants = client->GetParticipantManager();
    const std::wstring partnerName =
        participants
            ? client->GetParticipantName(participants->GetPresenter(), kCompanionNameOptions)
            : std::wstring();
    const auto controller = mediator->GetClientWindowController();
    const auto view = mediator->GetClientViewMediator();
    // The window drops its connection information once that closed.
    auto shown = std::make_shared<std::weak_ptr<ConnectionInfoController>>();
    const MediatorKey weak = mediator;
    auto closeConnectionInfo = [weak, shown]
    {
        const auto owner = weak.lock();
        const auto kept = owner ? FindCompanions(owner) : nullptr;
        if (kept && kept->connectionInfo && kept->connectionInfo == shown->lock())
        {
            kept->connectionInfo.reset();
        }
    };
    auto info = ShowConnectionInfo(
        client,
        view ? std::weak_ptr<CRemoteDesktop>(view->RemoteDesktop())
             : std::weak_ptr<CRemoteDesktop>(),
        controller ? std::weak_ptr<klplatform::HeadlessWindow>(controller->GetWindow())
                   : std::weak_ptr<klplatform::HeadlessWindow>(),
        partnerName, std::move(closeConnectionInfo), CompanionTimers());
    *shown = info;
    // A session found over at the first refresh closed the window already.
    if (info->IsVisible())
    {
        companions->connectionInfo = std::move(info);
    }
}

void OpenSessionComment(const std::shared_ptr<ClientWindowMediator>& mediator)
{
    const auto param = mediator ? mediator->ConnectParam() : nullptr;
    // Sessions kept out of the history, and sessions the console does not
    // know, have no comment page.
    if (!param || param->lanConnection || param->clientGUID.empty())
    {
        return;
    }
    const auto companions = CompanionsFor(mediator);
    if (companions->comment && companions->comment->IsVisible())
    {
        companions->comment->ShowPopover();
        return;
    }
    companions->comment = ShowSessionComment(param->clientGUID);
}

}  // namespace

void InstallClientWindowCompanions(std::shared_ptr<GuiTimerSource> timers)
{
    {
        CompanionRegistry& registry = TheCompanions();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.timers = std::move(timers);
    }
    ClientWindowMediator::SetWaitingRoomHook(&SwitchWaitingRoom);
    ClientWindowMediator::SetConnectionInfoHook(&OpenConnectionInfo);
    ClientWindowMediator::SetSessionCommentHook(&OpenSessionComment);
}

void RemoveClientWindowCompanions()
{
    ClientWindowMediator::SetWaitingRoomHook(nullptr);
    ClientWindowMediator::SetConnectionInfoHook(nullptr);
    ClientWindowMediator::SetSessionCommentHook(nullptr);
    CompanionMap entries;
    {
        CompanionRegistry& registry = TheCompanions();
        std::lock_guard<std::mutex> lock(registry.mutex);
        entries.swap(registry.entries);
        registry.timers.reset();
    }
    for (const auto& entry : entries)
    {
        CloseCompanions(*entry.second);
    }
}

std::shared_ptr<WaitingRoomController> CompanionWaitingRoom(
    const std::shared_ptr<ClientWindowMediator>& mediator)
{
    const auto companions = FindCompanions(mediator);
    return companions ? companions->waitingRoom : nullptr;
}

std::shared_ptr<ConnectionInfoController> CompanionConnectionInfo(
    const std::shared_ptr<ClientWindowMediator>& mediator)
{
    const auto companions = FindCompanions(mediator);
    return companions ? companions->connectionInfo : nullptr;
}

std::shared_ptr<SessionCommentViewController> CompanionSessionComment(
    const std::shared_ptr<ClientWindowMediator>& mediator)
{
    const auto companions = FindCompanions(mediator);
    return companions ? companions->comment : nullptr;
}

}  // namespace klgui
