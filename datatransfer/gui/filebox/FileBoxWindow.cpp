#include "datatransfer/gui/filebox/FileBoxWindow.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/filesharing/DTFileController.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "datatransfer/gui/filebox/FileBoxRowView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/files/DownloadFolder.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{
namespace sharing = kldatatransceiver::FileSharing;
namespace
{
std::mutex g_windowsMutex;
// One window a session, by session ID.
std::map<std::uint32_t, std::weak_ptr<FileBoxWindow>> g_windows;

const char* StateName(std::uint32_t state)
{
    switch (state)
    {
        case sharing::FSFileStateOffered:
            return "offered";
        case sharing::FSFileStateDownloading:
            return "downloading";
        case sharing::FSFileStateDownloaded:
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
    {sharing::FileInfoOptions::kStopSharing, "remove"},
    {sharing::FileInfoOptions::kDownload, "download"},
    {sharing::FileInfoOptions::kCancel, "cancel"},
    {sharing::FileInfoOptions::kOpenCopy, "open"},
    {sharing::FileInfoOptions::kOwnFile, "own"},
    {sharing::FileInfoOptions::kSaveCopy, "save copy"},
};

std::string OptionsText(const sharing::FileInfoOptions& options)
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
    sharing::FSUpdateEvent event;
    const char* text;
};
// The window's default size and the margin around its views, in points.
constexpr double kWindowWidth = 560;
constexpr double kWindowHeight = 420;
constexpr double kMargin = 20;
constexpr double kButtonStrip = 48;

const UpdateMessage kUpdateMessages[] = {
    {sharing::FSUpdateFileNotAvailable, "The chosen file is not available."},
    {sharing::FSUpdateFileTooLarge, "The chosen file is too large to be shared."},
    {sharing::FSUpdateIsDirectory, "Folders cannot be shared, only files."},
    {sharing::FSUpdateTooManyFiles, "No more files can be shared in this session."},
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
            [weakEndpoint]() -> std::shared_ptr<sharing::DTFileController>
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
    m_window->SetFrame({0, 0, kWindowWidth, kWindowHeight});
    const auto content = m_window->GetContentView();
    const klplatform::WindowFrame size = content->GetFrame();
    auto column = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 10);
    // The window's buttons take the strip along its bottom edge.
    column->SetFrame({kMargin, kButtonStrip, std::max(0.0, size.width - 2 * kMargin),
                      std::max(0.0, size.height - kMargin - kButtonStrip)});
    column->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    content->AddSubview(column);

    auto share = std::make_shared<klplatform::EditableFieldView>("Share");
    share->SetLabel("Share a file");
    // A path shares when the person is done typing it, never a part of it.
    share->SetCommitsOnReturn(true);
    share->SetPlaceholder("Path of the file to share");
    share->SetEditHandler(
        [weak](const std::string& path)
        {
            if (const auto self = weak.lock(); self && !path.empty())
            {
                self->Share(path);
            }
        });
    column->AddArranged(share, klplatform::ViewAlignment::Fill);
    m_message =
        std::make_shared<klplatform::TextView>("Message", "", klplatform::TextStyle::Caption);
    m_message->SetWraps(true);
    column->AddArranged(m_message, klplatform::ViewAlignment::Fill);

    auto heading =
        std::make_shared<klplatform::TextView>("", "Shared files", klplatform::TextStyle::Headline);
    column->AddArranged(heading);
    m_noFiles = std::make_shared<klplatform::TextView>("", "No file is shared in this session yet.",
                                                       klplatform::TextStyle::Caption);
    m_noFiles->SetTextColour("KLColorIdRunnerTextColor");
    column->AddArranged(m_noFiles);
    auto scroll = std::make_shared<klplatform::ScrollAreaView>();
    m_rows = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
    scroll->AddSubview(m_rows);
    column->AddArranged(scroll, klplatform::ViewAlignment::Fill);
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
    if (m_message)
    {
        m_message->SetText(text);
    }
}

void FileBoxWindow::Forget(std::uint32_t fileId)
{
    const auto found = m_files.find(fileId);
    if (found == m_files.end())
    {
        return;
    }
    if (found->second.row)
    {
        found->second.row->RemoveFromSuperview();
    }
    m_files.erase(found);
}

void FileBoxWindow::OnFSUpdateEvent(const std::weak_ptr<sharing::IFileShareController>&,
                                    const sharing::FSUpdateEvent& event)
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

bool FileBoxWindow::OnFSFileInfoEvent(const sharing::FSFileInfoEvent& event, std::uint32_t fileId)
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
        case sharing::FSFileInfoRemoved:
            Forget(fileId);
            break;
        case sharing::FSFileInfoChanged:
            shown->container.Refresh();
            if (shown->container.GetId() == 0)
            {
                // Gone or no longer visible here.
                Forget(fileId);
            }
            break;
        case sharing::FSFileInfoNotAvailable:
            SetMessage(name + " is not available for download.");
            break;
        case sharing::FSFileInfoWriteFailed:
            SetMessage(name + " could not be written.");
            break;
        case sharing::FSFileInfoConfirmOverwrite:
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

void FileBoxWindow::OnFileAdded(const std::weak_ptr<sharing::IFileShareController>& controller,
                                std::uint32_t fileId)
{
    const auto offering = controller.lock();
    const auto record = offering ? offering->GetFileInfo(fileId) : nullptr;
    if (!record || m_files.count(fileId) != 0)
    {
        return;
    }
    m_files.emplace(fileId, Shown{sharing::FileInfoContainer(record, controller), nullptr, false});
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
        if (!shown.row && m_rows)
        {
            shown.row = std::make_shared<FileBoxRowView>();
            shown.row->Build();
            m_rows->AddArranged(shown.row, klplatform::ViewAlignment::Fill);
        }
        if (shown.row)
        {
            shown.row->Show({name, shown.container.GetSize(),
                             klhelper::WStringToUtf8(shown.container.GetOwnerName()),
                             StateName(shown.container.GetState()),
                             static_cast<std::uint32_t>(shown.container.GetProgress()),
                             OptionsText(*options)});
        }
        const std::uint32_t id = fileId;
        if (options->Has(sharing::FileInfoOptions::kDownload))
        {
            button("Download " + name, [id](FileBoxWindow& self) { self.Download(id, false); });
        }
        if (shown.askOverwrite)
        {
            button("Overwrite " + name, [id](FileBoxWindow& self) { self.Download(id, true); });
        }
        if (options->Has(sharing::FileInfoOptions::kCancel))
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
        if (options->Has(sharing::FileInfoOptions::kStopSharing))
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
    if (m_noFiles)
    {
        m_noFiles->SetHidden(!m_files.empty());
    }
    m_window->SetButtons(std::move(buttons));
}

}  // namespace klgui
