#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>

#include "datatransfer/cloudstorage/CloudFileInfo.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfoTransceiver.h"
#include "datatransfer/filesharing/FileInfoContainer.h"
#include "datatransfer/filesharing/IFileInfoUpdateObserver.h"
#include "gui/widgets/base/IKLWidget.h"

namespace boost
{
namespace signals2
{
class scoped_connection;
}
}  // namespace boost

namespace kldatatransceiver
{
namespace FileSharing
{
class DTFileController;
}
namespace CloudStorage
{
class CloudStorageFileController;
}
}  // namespace kldatatransceiver

namespace klgui
{

namespace CloudStorage
{
class ICloudFilePickerWindow;
class CloudStorageWebserviceRevisionLogger;
}  // namespace CloudStorage

// The platform-neutral part of the file-share widget (type 1024): the files
// the participants of its sessions offer each other (from their disks and
// from cloud storages), one container per file, the user's actions on them,
// the cloud file picker and the messages of file sharing. The file-sharing
// core owns the list and the transfers; the widget observes the session's
// file-box and cloud-storage controllers (ConnectFileSharingToWidgets of
// the session attaches it). Screen work is the Mac part's
// (KLWidgetFileShare2OSX).
//
// Threads: the observer operations, the map, the picker and every user
// action run on the main thread; the authentications answer of
// ShowCloudFilePicker may come on any thread and is moved there. Callbacks
// handed out hold the widget weakly, so a destroyed widget is never called.
class KLWidgetFileShare2 : public IKLWidget,
                           public kldatatransceiver::FileSharing::IFileInfoUpdateObserver,
                           public std::enable_shared_from_this<KLWidgetFileShare2>
{
public:
    using FileInfoContainer = kldatatransceiver::FileSharing::FileInfoContainer;
    using PathList = std::vector<std::filesystem::path>;

    // What UpdateFileItem tells the view.
    enum FileItemUpdate : unsigned
    {
        kFileItemAdded = 1,
        kFileItemRemoved = 2,
        kFileItemDescriptionChanged = 3,
        kFileItemProgressChanged = 4,
    };
    // The answers of AskOverwrite (0: none of them; nothing happens).
    enum OverwriteAnswer : int
    {
        kOverwriteNoAnswer = 0,
        kOverwriteReplace = 1,
        kOverwriteSkip = 2,
        kOverwriteCancelTransfer = 3,
    };
    // The meeting option that lets every participant share files with all.
    static constexpr std::uint32_t kShareWithAllSetting = 2;

    KLWidgetFileShare2();
    ~KLWidgetFileShare2() override;

    WidgetType GetType() const override { return kWidgetTypeFileShare; }
    // Connects to the signed-in account's login state: leaving the logged-in
    // state closes an open picker.
    void InitWidget() override;

    // --- The file-sharing core's notifications (main thread).
    void OnFSUpdateEvent(
        const std::weak_ptr<kldatatransceiver::FileSharing::IFileShareController>& controller,
        const kldatatransceiver::FileSharing::FSUpdateEvent& event) override;
    // True only when the file's target existed and the user was asked.
    bool OnFSFileInfoEvent(const kldatatransceiver::FileSharing::FSFileInfoEvent& event,
                           std::uint32_t fileId) override;
    void OnFileAdded(
        const std::weak_ptr<kldatatransceiver::FileSharing::IFileShareController>& controller,
        std::uint32_t fileId) override;
    // A controller attached the widget: the cloud files are announced again,
    // and the files the file-box controller listed before the widget
    // existed are taken (a widget made for a partner's first file would
    // otherwise miss that file).
    void OnObserverAdded() override;
    // Has the first session's cloud-storage controller announce its files
    // again (each arrives as OnFileAdded).
    virtual void RefreshCloudFiles();

    // --- What the Mac part does on the screen (main thread).
    virtual void UpdateFileItem(unsigned kind, std::uint32_t fileId) = 0;
    virtual void UpdateCanShare() = 0;
    virtual std::shared_ptr<CloudStorage::ICloudFilePickerWindow> CreateCloudFilePicker() = 0;
    // A box with one OK button, not waited for.
    virtual void ShowMessage(const std::wstring& text);
    // Blocks in a modal question; one of OverwriteAnswer.
    virtual int AskOverwrite(const std::wstring& path) = 0;

    // --- The user's commands (main thread).
    // Offers local files through the first session's file-box controller;
    // nothing when a link is missing (the controller reports refused paths).
    void ShareFiles(const PathList& paths);
    // Offers picked cloud files through the cloud-storage controller.
    void AddCloudFiles(const kldatatransceiver::CloudStorage::CloudFileInfoList& files);
    // Opens the picker (an empty provider preselects none); a picker already
    // open only comes to the front.
    void ShowCloudFilePicker(const std::wstring& provider);
    // Flips the meeting option that lets all participants share files.
    void ToggleShareFilesWithAll();
    // Whether the local participant may offer files now.
    bool CanShare() const;

    // The container of a file the widget shows; empty for an unknown id.
    std::shared_ptr<FileInfoContainer> GetFileInfoContainer(std::uint32_t fileId) const;
    // The ids of the files the widget shows, in ascending order.
    std::vector<std::uint32_t> GetFileIds() const;

    // The picker page's two answers (main thread); public for the picker's
    // slots and for tests.
    void OnCloudFilePicker_AuthenticationChanged(const std::wstring& json);
    void OnCloudFilePicker_FilesSelected(const std::wstring& json);

protected:
    // Asks the session to connect its file sharing to its widgets.
    void OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session) override;
    // Any thread: moves itself to the main thread, holding the widget.
    void OpenCloudFilePicker(const std::wstring& provider, const std::wstring& authentications);
    // The open picker; empty before the first use.
    const std::shared_ptr<CloudStorage::ICloudFilePickerWindow>& GetCloudFilePicker() const
    {
        return m_cloudFilePicker;
    }

private:
    // True when the user was asked (the file is known).
    bool HandleFileExists(std::uint32_t fileId);
    void CloseCloudFilePicker();
    void OnLoginStateChanged(int state);
    std::shared_ptr<kldatatransceiver::FileSharing::DTFileController> FileBoxController() const;
    std::shared_ptr<kldatatransceiver::CloudStorage::CloudStorageFileController> CloudController()
        const;

    std::map<std::uint32_t, std::shared_ptr<FileInfoContainer>> m_files;
    std::shared_ptr<CloudStorage::ICloudFilePickerWindow> m_cloudFilePicker;
    std::unique_ptr<boost::signals2::scoped_connection> m_loginStateConnection;
    // Made when the picker first opens: its HTTP client needs the I/O
    // worker, which a widget that never opens the picker should not start.
    std::shared_ptr<CloudStorage::CloudStorageWebserviceRevisionLogger> m_revisionLogger;
};

}  // namespace klgui
