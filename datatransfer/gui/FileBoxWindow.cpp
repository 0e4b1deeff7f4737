#include "datatransfer/gui/FileBoxWindow.h"

#include <iterator>
#include <mutex>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/filesharing/DTFileController.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/files/DownloadFolder.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{
namespace fs = kldatatransceiver::FileSharing;
namespace
{
std::mutex g_windowsMutex;
// One window a session, by session ID.
std::map<std::uint32_t, std::weak_ptr<FileBoxWindow>> g_windows;

const char* StateName(std::uint32_t state)
{
    switch (state)
    {
        case fs::FSFileStateOffered:
            return "offered";
        case fs::FSFileStateDownloading:
            return "downloading";
        case fs::FSFileStateDownloaded:
            return "downloaded";
        default:
            return "unknown";
    }
}

struct OptionName
{
    std::uint8_t bit;
    const char* name;
};
const OptionName kOptionNames[] = {
    {fs::FileInfoOptions::kStopSharing, "remove"}, {fs::FileInfoOptions::kDownload, "download"},
    {fs::FileInfoOptions::kCancel, "cancel"},      {fs::FileInfoOptions::kOpenCopy, "open"},
    {fs::FileInfoOptions::kOwnFile, "own"},        {fs::FileInfoOptions::kSaveCopy, "save copy"},
};

std::string OptionsText(const fs::FileInfoOptions& options)
{
    std::string text;
    for (const OptionName& option : kOptionNames)
    {
        if (options.Has(option.bit))
        {
            text += (text.empty() ? "" : ", ") + std::string(option.name);
        }
    }
    return text.empty() ? "none" : text;
}

struct UpdateMessage
{
    fs::FSUpdateEvent event;
    const char* text;
};
const UpdateMessage kUpdateMessages[] = {
    {fs::FSUpdateFileNotAvailable, "The chosen file is not available."},
    {fs::FSUpdateFileTooLarge, "The chosen file is too large to be shared."},
    {fs::FSUpdateIsDirectory, "Folders cannot be shared, only files."},
    {fs::FSUpdateTooManyFiles, "No more files can be shared in this session."},
};
}  // namespace

std::shared_ptr<FileBoxWindow> FileBoxWindow::ForEndpoint(
    const std::shared_ptr<CServerClientBaseGUI>& endpoint)
{
    if (!endpoint)
    {
        return nullptr;
    }
    const std::uint32_t session = endpoint->GetSessionID();
    std::shared_ptr<FileBoxWindow> window;
    {
        std::lock_guard<std::mutex> lock(g_windowsMutex);
        window = g_windows[session].lock();
        if (window)
        {
            return window;
        }
        const std::weak_ptr<CServerClientBaseGUI> weakEndpoint = endpoint;
        // Windows of ended sessions leave the table.
        for (auto it = g_windows.begin(); it != g_windows.end();)
        {
            it = it->second.expired() ? g_windows.erase(it) : std::next(it);
        }
        window = std::make_shared<FileBoxWindow>(
            [weakEndpoint]() -> std::shared_ptr<fs::DTFileController>
            {
                const auto alive = weakEndpoint.lock();
                const auto manager = alive ? std::dynamic_pointer_cast<DataTransceiverManagerGUI>(
                                                 alive->GetDataTransceiverManagerPtr())
                                           : nullptr;
                return manager ? manager->GetFileShareController().lock() : nullptr;
            });
        g_windows[session] = window;
    }
    const std::weak_ptr<FileBoxWindow> weak = window;
    MainThreadPoster()(
        [weak]
        {
            if (const auto shown = weak.lock())
            {
                shown->Open();
            }
        });
    return window;
}

FileBoxWindow::FileBoxWindow(ControllerSource fileBoxController)
    : m_fileBoxController(std::move(fileBoxController)),
      m_window(klplatform::HeadlessWindow::Create(kTitle))
{
}

FileBoxWindow::~FileBoxWindow()
{
    m_window->SetButtons({});
    m_window->Hide();
}

void FileBoxWindow::Open()
{
    const std::weak_ptr<FileBoxWindow> weak = weak_from_this();
    m_window->AddTextField("Share",
                           [weak](const std::string& path)
                           {
                               if (const auto self = weak.lock(); self && !path.empty())
                               {
                                   self->Share(path);
                               }
                           });
    m_window->SetLabel("Message", "");
    ShowFiles();
    m_window->Show();
}

void FileBoxWindow::Share(const std::string& path)
{
    const auto controller = m_fileBoxController ? m_fileBoxController() : nullptr;
    if (!controller)
    {
        SetMessage("Files cannot be shared in this session.");
        return;
    }
    SetMessage("");
    controller->ShareFiles({path});
}

void FileBoxWindow::Download(std::uint32_t fileId, bool overwrite)
{
    Shown* shown = Find(fileId);
    if (shown == nullptr)
    {
        return;
    }
    const std::string folder = klplatform::DownloadFolder();
    boost::system::error_code error;
    boost::filesystem::create_directories(folder, error);
    shown->askOverwrite = false;
    shown->container.Download(folder, overwrite);
    ShowFiles();
}

FileBoxWindow::Shown* FileBoxWindow::Find(std::uint32_t fileId)
{
    const auto found = m_files.find(fileId);
    return found == m_files.end() ? nullptr : &found->second;
}

void FileBoxWindow::SetMessage(const std::string& text)
{
    m_window->SetLabel("Message", text);
}

void FileBoxWindow::OnFSUpdateEvent(const std::weak_ptr<fs::IFileShareController>&,
                                    const fs::FSUpdateEvent& event)
{
    for (const UpdateMessage& message : kUpdateMessages)
    {
        if (message.event == event)
        {
            SetMessage(message.text);
        }
    }
    ShowFiles();
}

bool FileBoxWindow::OnFSFileInfoEvent(const fs::FSFileInfoEvent& event, std::uint32_t fileId)
{
    Shown* shown = Find(fileId);
    if (shown == nullptr)
    {
        return false;
    }
    const std::string name = klhelper::WStringToUtf8(shown->container.GetName());
    bool takenOver = false;
    switch (event)
    {
        case fs::FSFileInfoRemoved:
            m_window->RemoveLabel(shown->label);
            m_files.erase(fileId);
            break;
        case fs::FSFileInfoChanged:
            shown->container.Refresh();
            if (shown->container.GetId() == 0)
            {
                // Gone or no longer visible here.
                m_window->RemoveLabel(shown->label);
                m_files.erase(fileId);
            }
            break;
        case fs::FSFileInfoNotAvailable:
            SetMessage(name + " is not available for download.");
            break;
        case fs::FSFileInfoWriteFailed:
            SetMessage(name + " could not be written.");
            break;
        case fs::FSFileInfoConfirmOverwrite:
            // The user answers through the "Overwrite" button.
            shown->askOverwrite = true;
            SetMessage(name + " exists in the Downloads folder: press Overwrite to replace it.");
            takenOver = true;
            break;
        default:
            break;
    }
    ShowFiles();
    return takenOver;
}

void FileBoxWindow::OnFileAdded(const std::weak_ptr<fs::IFileShareController>& controller,
                                std::uint32_t fileId)
{
    const auto offering = controller.lock();
    const auto record = offering ? offering->GetFileInfo(fileId) : nullptr;
    if (!record || m_files.count(fileId) != 0)
    {
        return;
    }
    m_files.emplace(fileId, Shown{fs::FileInfoContainer(record, controller), std::string(), false});
    ShowFiles();
}

void FileBoxWindow::ShowFiles()
{
    std::vector<klplatform::HeadlessWindow::Button> buttons;
    const std::weak_ptr<FileBoxWindow> weak = weak_from_this();
    const auto button = [&](const std::string& title, std::function<void(FileBoxWindow&)> act)
    {
        buttons.push_back({title, "", true,
                           [weak, act]
                           {
                               if (const auto self = weak.lock())
                               {
                                   act(*self);
                               }
                           }});
    };
    for (auto& [fileId, shown] : m_files)
    {
        const std::string name = klhelper::WStringToUtf8(shown.container.GetName());
        const auto options = shown.container.GetOptions();
        const std::string label = "File " + name;
        if (!shown.label.empty() && shown.label != label)
        {
            m_window->RemoveLabel(shown.label);
        }
        shown.label = label;
        m_window->SetLabel(label, std::to_string(shown.container.GetSize()) + " bytes, owner " +
                                      klhelper::WStringToUtf8(shown.container.GetOwnerName()) +
                                      ", " + StateName(shown.container.GetState()) + ", " +
                                      std::to_string(shown.container.GetProgress()) + " %, " +
                                      OptionsText(*options));
        const std::uint32_t id = fileId;
        if (options->Has(fs::FileInfoOptions::kDownload))
        {
            button("Download " + name, [id](FileBoxWindow& self) { self.Download(id, false); });
        }
        if (shown.askOverwrite)
        {
            button("Overwrite " + name, [id](FileBoxWindow& self) { self.Download(id, true); });
        }
        if (options->Has(fs::FileInfoOptions::kCancel))
        {
            button("Cancel " + name,
                   [id](FileBoxWindow& self)
                   {
                       if (Shown* file = self.Find(id))
                       {
                           file->container.Cancel();
                       }
                   });
        }
        if (options->Has(fs::FileInfoOptions::kStopSharing))
        {
            button("Remove " + name,
                   [id](FileBoxWindow& self)
                   {
                       if (Shown* file = self.Find(id))
                       {
                           file->container.Remove();
                       }
                   });
        }
    }
    m_window->SetButtons(std::move(buttons));
}

}  // namespace klgui
