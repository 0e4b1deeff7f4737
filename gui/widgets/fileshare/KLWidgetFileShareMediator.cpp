#include "gui/widgets/fileshare/KLWidgetFileShareMediator.h"

#include <utility>

#include "app/events/NotificationCenter.h"
#include "core/identity/ProductEdition.h"
#include "core/text/PrecomposedText.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/ChooseDialog.h"
#include "gui/widgets/control/KLWidgetMenuItem.h"
#include "gui/widgets/fileshare/FileShareAccount.h"
#include "gui/widgets/fileshare/KLWidgetFileShare2OSX.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace
{
// The meeting option that enables the share-with-all entry.
constexpr std::uint32_t kSeeAllParticipantsSetting = 3;
// Why the entries that add files are disabled before the session has its
// participants.
constexpr const char* kSessionNotReadyReason = "the session is not ready for sharing yet";
}  // namespace

KLWidgetFileShareMediator::KLWidgetFileShareMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
    : MacWidgetMediator(std::move(widgetView), L"IDS_FS_TITLE")
{
}

std::wstring KLWidgetFileShareMediator::GetTitle() const
{
    return TranslateStringID(L"IDS_FS_TITLE");
}

std::weak_ptr<KLWidgetFileShare2OSX> KLWidgetFileShareMediator::GetFileShareWidget() const
{
    return std::dynamic_pointer_cast<KLWidgetFileShare2OSX>(GetWidgetView());
}

std::vector<std::filesystem::path> KLWidgetFileShareMediator::PathListFromQueue(
    std::deque<std::wstring>& queue)
{
    std::vector<std::filesystem::path> paths;
    paths.reserve(queue.size());
    while (!queue.empty())
    {
        paths.emplace_back(klhelper::WStringToUtf8(queue.front()));
        queue.pop_front();
    }
    return paths;
}

void KLWidgetFileShareMediator::AddDroppedFiles(const std::vector<std::string>& paths)
{
    const auto widget = GetFileShareWidget().lock();
    if (!widget)
    {
        return;
    }
    std::deque<std::wstring> queue;
    for (const std::string& path : paths)
    {
        queue.push_back(klhelper::ToPrecomposedText(klhelper::Utf8ToWString(path)));
    }
    if (!queue.empty())
    {
        widget->ShareFiles(PathListFromQueue(queue));
    }
}

void KLWidgetFileShareMediator::ShowChooseLocalFiles()
{
    const auto dialog = IChooseDialog::Create();
    const std::vector<std::wstring> chosen =
        dialog ? dialog->ChooseFiles() : std::vector<std::wstring>();
    const auto widget = GetFileShareWidget().lock();
    if (chosen.empty() || !widget)
    {
        return;
    }
    std::deque<std::wstring> queue(chosen.begin(), chosen.end());
    widget->ShareFiles(PathListFromQueue(queue));
}

void KLWidgetFileShareMediator::LoginAndShowChooseCloudFile(
    const std::optional<std::wstring>& provider)
{
    const auto account = FileShareAccount::Get();
    if (account && account->isLoggedIn && account->isLoggedIn())
    {
        ShowChooseCloudFiles(provider);
        return;
    }
    const std::weak_ptr<KLWidgetMediator> weak = weak_from_this();
    // One callback for a finished and for a cancelled sign-in: the picker
    // opens either way once the sign-in window is done.
    const std::function<void()> showPicker = [weak, provider]
    {
        if (const auto self = std::static_pointer_cast<KLWidgetFileShareMediator>(weak.lock()))
        {
            self->ShowChooseCloudFiles(provider);
        }
    };
    const auto controller = GetController();
    const auto window = controller ? controller->GetWidgetWindow() : nullptr;
    NotificationCenter::DefaultCenter().Post(
        kNeedsLoginNotification,
        {{kNeedsLoginCallbackKey, showPicker},
         {kNeedsLoginCancelCallbackKey, showPicker},
         {kNeedsLoginWindowKey, window ? window->GetNumber() : std::int64_t{0}}});
}

void KLWidgetFileShareMediator::ShowChooseCloudFiles(const std::optional<std::wstring>& provider)
{
    if (const auto widget = GetFileShareWidget().lock())
    {
        widget->ShowCloudFilePicker(provider.value_or(std::wstring()));
    }
}

void KLWidgetFileShareMediator::ToggleAllowShareFilesWithAll()
{
    if (const auto widget = GetFileShareWidget().lock())
    {
        widget->ToggleShareFilesWithAll();
    }
}

void KLWidgetFileShareMediator::WidgetMenuItemSelected(
    std::uint32_t identifier, const std::optional<std::wstring>& representedObject)
{
    switch (identifier)
    {
        case kMenuAddFromComputer:
            ShowChooseLocalFiles();
            break;
        case kMenuAddFromOtherSource:
            LoginAndShowChooseCloudFile(std::nullopt);
            break;
        case kMenuShareWithAll:
            ToggleAllowShareFilesWithAll();
            break;
        default:
            // A provider's own entry.
            if (representedObject)
            {
                LoginAndShowChooseCloudFile(representedObject);
            }
            break;
    }
}

std::vector<WidgetMenuEntry> KLWidgetFileShareMediator::WidgetMenuItemsOnlyLocations(
    bool onlyLocations) const
{
    const auto widget = GetFileShareWidget().lock();
    const auto session = widget ? widget->GetSession() : nullptr;
    const auto participants = session ? session->GetParticipantManager() : nullptr;
    const bool usable = participants != nullptr;
    const std::string reason = !usable       ? kSessionNotReadyReason
                               : !m_canShare ? KLWidgetFileShareViewController::kCannotShareReason
                                             : "";
    std::vector<WidgetMenuEntry> items;
    items.push_back(KLWidgetMenuItem::Make(kMenuAddFromComputer, L"IDS_FS_ADD_FILE_COMPUTER",
                                           usable && m_canShare, false));
    items.back().disabledReason = reason;
    if (klhelper::IsEditionFullClient())
    {
        items.push_back(KLWidgetMenuItem::Make(
            kMenuAddFromOtherSource, L"IDS_FS_ADD_FILE_OTHER_SOURCE", usable && m_canShare, false));
        items.back().disabledReason = reason;
    }
    if (!usable || onlyLocations)
    {
        return items;
    }
    const auto connectParam = session->GetConnectParam();
    const bool meeting =
        connectParam && connectParam->GetConnectionMode() == klshared::kMeetingConnection;
    if (meeting && participants->IsParticipantOrganizer(participants->GetMyParticipantIdentifier()))
    {
        items.push_back(KLWidgetMenuItem::Separator());
        items.push_back(KLWidgetMenuItem::Make(
            kMenuShareWithAll, L"IDS_FS_PART_SHARE_ALL",
            participants->GetMeetingSetting(kSeeAllParticipantsSetting),
            participants->GetMeetingSetting(KLWidgetFileShare2::kShareWithAllSetting)));
    }
    return items;
}

void KLWidgetFileShareMediator::SetCanShare(bool canShare)
{
    m_canShare = canShare;
    if (const auto controller =
            std::dynamic_pointer_cast<KLWidgetFileShareViewController>(GetController()))
    {
        controller->SetDropAllowed(canShare);
    }
}

}  // namespace klgui
