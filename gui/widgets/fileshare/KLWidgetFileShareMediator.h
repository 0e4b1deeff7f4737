#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <filesystem>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/fileshare/KLWidgetFileShareViewController.h"

namespace klgui
{

class KLWidgetFileShare2OSX;

// Couples the file-share widget with its box and carries out the user's
// commands: the add-files menu, files dropped on the box, the local file
// chooser, the cloud file picker (signing the contact-list account in
// first when it is signed out) and the meeting option that lets all
// participants share files. It holds the widget weakly; every command
// first locks it and does nothing when it is gone.
//
// Its one value the box follows is `canShare`: whether files may be added
// (the view controller's SetDropAllowed).
//
// Threads: the main thread.
class KLWidgetFileShareMediator : public MacWidgetMediator<KLWidgetFileShareViewController>
{
public:
    // The identifiers of the add-files menu.
    static constexpr std::uint32_t kMenuAddFromComputer = 0;
    static constexpr std::uint32_t kMenuAddFromOtherSource = 1;
    static constexpr std::uint32_t kMenuShareWithAll = 2;
    // The widget's request to the account's windows for a sign-in, and its
    // userInfo keys: the two callbacks (std::function<void()>, the same one:
    // the picker opens once the sign-in ended either way) and the window
    // to attach the sign-in to (std::int64_t window number, 0 for none).
    static constexpr const char* kNeedsLoginNotification = "BuddyNeedsLoginNotification";
    static constexpr const char* kNeedsLoginCallbackKey = "BuddyNeedsLoginCallbackKey";
    static constexpr const char* kNeedsLoginCancelCallbackKey =
        "KLBuddyNeedsLoginCancelCallbackKey";
    static constexpr const char* kNeedsLoginWindowKey = "BuddyNeedsLoginWindowKey";

    explicit KLWidgetFileShareMediator(std::weak_ptr<IKLWidgetViewMac> widgetView);

    // The translated "IDS_FS_TITLE".
    std::wstring GetTitle() const override;
    // The widget while it lives; empty when it is gone or of another class.
    std::weak_ptr<KLWidgetFileShare2OSX> GetFileShareWidget() const;

    // Empties the queue from its front into file-system paths (UTF-8),
    // keeping its order.
    static std::vector<std::filesystem::path> PathListFromQueue(std::deque<std::wstring>& queue);
    // Shares the paths dropped on the box (UTF-8 texts of the drag's
    // pasteboard), each in its precomposed form; the file-sharing core
    // refuses folders and files that are too large or too many.
    void AddDroppedFiles(const std::vector<std::string>& paths);
    // Shares the files chosen in the open panel (several at once).
    void ShowChooseLocalFiles();
    // Opens the cloud file picker, first asking for a sign-in of the
    // contact-list account when it is signed out.
    void LoginAndShowChooseCloudFile(const std::optional<std::wstring>& provider);
    // Opens the cloud file picker (no provider: none preselected).
    void ShowChooseCloudFiles(const std::optional<std::wstring>& provider);
    void ToggleAllowShareFilesWithAll();

    // The dispatch of the header menu and the add-files menu: 0 the local
    // chooser, 1 the cloud picker, 2 the share-with-all option, any other
    // identifier the cloud picker of the provider the item represents
    // (nothing when it represents none).
    void WidgetMenuItemSelected(std::uint32_t identifier,
                                const std::optional<std::wstring>& representedObject);
    using KLWidgetMediator::WidgetMenuItemSelected;
    // The add-files menu: "from this computer", "from another source" (full
    // clients only) and, for the organizer of a meeting outside the
    // locations-only menu, a separator and the share-with-all option.
    std::vector<WidgetMenuEntry> WidgetMenuItemsOnlyLocations(bool onlyLocations) const;

    bool GetCanShare() const { return m_canShare; }
    // Tells the box.
    void SetCanShare(bool canShare);

private:
    bool m_canShare = false;
};

}  // namespace klgui
