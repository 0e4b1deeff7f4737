#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/events/NotificationCenter.h"

namespace kldatatransceiver
{
namespace FileSharing
{
class FileInfoContainer;
}
}  // namespace kldatatransceiver

namespace klgui
{

// One file of the file-share widget as its item shows it: the values the
// item's row prints and draws (name, picture, size and owner, progress) and
// the actions of the item's buttons, over the file-sharing core's container
// of the file. Which actions an item offers follows the file's option bits
// (UpdateMenu); the core refuses what the participant may not do.
//
// It listens to the Mac widget's two update notifications (any file id:
// every item re-reads its values on each) and tells its row through the
// change handler.
//
// Threads: the main thread (the notifications are posted there). The change
// and message handlers are called on it and must not destroy the item.
class KLWidgetFileInfoContainer : public std::enable_shared_from_this<KLWidgetFileInfoContainer>
{
public:
    // Posted by the Mac widget, userInfo kIdentifierKey: the std::uint32_t
    // file id.
    static constexpr const char* kUpdateProgressNotification =
        "KLWidgetFileInfoUpdateProgressNotification";
    static constexpr const char* kUpdateInfoNotification = "KLWidgetFileInfoUpdateInfoNotification";
    static constexpr const char* kIdentifierKey = "KLWidgetFileInfoUpdateNotificationIdentifierKey";

    // The option bits of a file (the core's FileInfoOptions).
    static constexpr unsigned kOptionRemove = 1;
    static constexpr unsigned kOptionDownload = 2;
    static constexpr unsigned kOptionCancel = 4;
    static constexpr unsigned kOptionOpen = 8;
    static constexpr unsigned kOptionOwnFile = 16;
    static constexpr unsigned kOptionSaveCopy = 32;

    // The item's actions, as its buttons offer them.
    struct MenuFlags
    {
        bool remove = false;
        bool download = false;
        bool open = false;
        bool save = false;
        bool folder = false;
        bool cancel = false;

        bool operator==(const MenuFlags& other) const;
    };

    // Empty for an empty container (no container or no file record): such a
    // file gets no item.
    static std::shared_ptr<KLWidgetFileInfoContainer> Create(
        std::shared_ptr<kldatatransceiver::FileSharing::FileInfoContainer> container);

    ~KLWidgetFileInfoContainer();
    KLWidgetFileInfoContainer(const KLWidgetFileInfoContainer&) = delete;
    KLWidgetFileInfoContainer& operator=(const KLWidgetFileInfoContainer&) = delete;

    std::shared_ptr<kldatatransceiver::FileSharing::FileInfoContainer> GetFileInfoContainer() const;

    // The file id; 0 for a container without a record.
    std::uint32_t GetItemIdentifier() const;
    std::wstring GetName() const;
    // The catalogue's picture of the item: a folder's or a file's.
    std::string GetImage() const;
    // "<percent>%" while the file is downloading or once it is downloaded
    // (then always "100%"); none otherwise.
    std::optional<std::wstring> GetLoad() const;
    // "<size> - <from whom>": the size with 1024 as the unit divisor, then
    // the translated "file from" (or "folder from") text with the owner.
    std::wstring GetInfo() const;

    // True when the file's option record exists and holds every bit of
    // `mask`.
    bool HasOption(unsigned mask) const;
    // Re-reads the action flags from the file's option bits.
    void UpdateMenu();
    MenuFlags GetMenuFlags() const;

    // The actions. Open and OpenContainingFolder do nothing unless their
    // flag is set; the others leave the refusal to the core.
    void Remove();
    void Open();
    // Asks the open panel for a folder and downloads into it without
    // overwriting; a cancelled panel does nothing.
    void DownloadTo();
    // Asks the save panel where a copy of the downloaded file goes (the
    // file's name, its download folder) and copies it there; a failed copy
    // goes to the message handler with the chosen path.
    void SaveCopyAs();
    void Cancel();
    void OpenContainingFolder();

    // Called after the item's values may have changed (a notification).
    using ChangeHandler = std::function<void()>;
    void SetChangeHandler(ChangeHandler handler);
    // Where the item reports what went wrong (the widget's message box).
    using MessageHandler = std::function<void(const std::wstring& text)>;
    void SetMessageHandler(MessageHandler handler);

private:
    explicit KLWidgetFileInfoContainer(
        std::shared_ptr<kldatatransceiver::FileSharing::FileInfoContainer> container);
    void StartObserving();
    void UpdateProgressNotification();
    void UpdateInfoNotification();
    void ReportMessage(const std::wstring& text) const;

    const std::shared_ptr<kldatatransceiver::FileSharing::FileInfoContainer> m_container;
    MenuFlags m_menu;
    ChangeHandler m_changeHandler;
    MessageHandler m_messageHandler;
    NotificationCenter::ObserverId m_progressObserver = 0;
    NotificationCenter::ObserverId m_infoObserver = 0;
};

}  // namespace klgui
