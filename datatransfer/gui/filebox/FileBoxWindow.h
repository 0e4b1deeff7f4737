#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "datatransfer/filesharing/FileInfoContainer.h"
#include "datatransfer/filesharing/IFileInfoUpdateObserver.h"

namespace klplatform
{
class HeadlessWindow;
class StackView;
class TextView;
}  // namespace klplatform

namespace kldatatransceiver
{
namespace FileSharing
{
class DTFileController;
}
}  // namespace kldatatransceiver

namespace klgui
{

class CServerClientBaseGUI;
class FileBoxRowView;

// The window "File box" of a session, until the session windows have their
// file-share widget: it shows every file the session's file-share
// controllers let this participant see, one row each (FileBoxRowView,
// printed "File <name>": size, owner, state, progress, what can be done),
// shares the file whose path is typed into the "Share" field, and downloads
// into the Downloads folder. Its buttons
// are "Download <name>", "Cancel <name>", "Remove <name>" (an own file) and,
// after a download found a file of that name, "Overwrite <name>"; its
// "Message" line tells what went wrong last.
//
// One window a session, made by the first ForEndpoint of the session and
// shown from then on; it closes when the last controller lets it go. The
// controllers call it on the main thread; ForEndpoint may be called on any.
class FileBoxWindow : public kldatatransceiver::FileSharing::IFileInfoUpdateObserver,
                      public std::enable_shared_from_this<FileBoxWindow>
{
public:
    static constexpr const char* kTitle = "File box";

    // The session's window (made and shown on the main thread when new);
    // the observer DataTransceiverManagerGUI attaches to both controllers.
    static std::shared_ptr<FileBoxWindow> ForEndpoint(
        const std::shared_ptr<CServerClientBaseGUI>& endpoint);

    // Where "Share" hands the typed path: the session's file-box
    // controller, empty when the session has none (any more).
    using ControllerSource =
        std::function<std::shared_ptr<kldatatransceiver::FileSharing::DTFileController>()>;

    explicit FileBoxWindow(ControllerSource fileBoxController);
    ~FileBoxWindow() override;

    // Builds the window's lines and shows it. Main thread.
    void Open();

    void OnFSUpdateEvent(
        const std::weak_ptr<kldatatransceiver::FileSharing::IFileShareController>& controller,
        const kldatatransceiver::FileSharing::FSUpdateEvent& event) override;
    bool OnFSFileInfoEvent(const kldatatransceiver::FileSharing::FSFileInfoEvent& event,
                           std::uint32_t fileId) override;
    void OnFileAdded(
        const std::weak_ptr<kldatatransceiver::FileSharing::IFileShareController>& controller,
        std::uint32_t fileId) override;
    void OnObserverAdded() override {}

    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }

private:
    struct Shown
    {
        kldatatransceiver::FileSharing::FileInfoContainer container;
        // The file's row; empty until the window is open.
        std::shared_ptr<FileBoxRowView> row;
        bool askOverwrite = false;
    };

    void Share(const std::string& path);
    void Download(std::uint32_t fileId, bool overwrite);
    void ShowFiles();
    void SetMessage(const std::string& text);
    Shown* Find(std::uint32_t fileId);
    // Drops the file and its row.
    void Forget(std::uint32_t fileId);

    const ControllerSource m_fileBoxController;
    const std::shared_ptr<klplatform::HeadlessWindow> m_window;
    std::map<std::uint32_t, Shown> m_files;
    // Made by Open.
    std::shared_ptr<klplatform::TextView> m_message;
    std::shared_ptr<klplatform::TextView> m_noFiles;
    std::shared_ptr<klplatform::StackView> m_rows;
};

}  // namespace klgui
