/*
 * Wraps one file container of the sharing core and turns its state and option bits into texts, a
 * picture name and action flags for a row. Create is the way in: it refuses a container without an
 * id, registers two notification observers and computes the first flags. Afterwards an info
 * notification recomputes the flags while a progress notification leaves them alone, and both then
 * call the change handler. The actions either go straight to the container or first ask through a
 * dialog, and opening a received file includes a check whether it may run code.
 */
#include "gui/widgets/fileshare/KLWidgetFileInfoContainer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwctype>
#include <utility>

#include <filesystem>

#include "app/environment/Workspace.h"
#include "app/text/TranslateStringID.h"
#include "core/files/FileManagerHelpers.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/filesharing/FSFileInfo.h"
#include "datatransfer/filesharing/FileInfoContainer.h"
#include "gui/mainwindow/dialogs/ChooseDialog.h"
#include "gui/widgets/shared/SaveFileDialog.h"

namespace klgui
{
namespace sharing = kldatatransceiver::FileSharing;

namespace file_info_container
{

// Extensions of files that run code when the desktop "opens" them; a file
// received from a partner with one of them is never handed to its default
// application.
const wchar_t* const kExecutableExtensions[] = {
    L"appimage", L"bat", L"bin", L"cmd", L"com", L"command", L"cpl",  L"deb", L"desktop", L"exe",
    L"jar",      L"js",  L"msi", L"pl",  L"ps1", L"py",      L"rb",   L"rpm", L"run",     L"scr",
    L"sh",       L"vbs", L"app", L"pkg", L"dmg", L"csh",     L"bash", L"zsh", L"ksh",     L"elf"};

// Returns the text after the last dot, in lower case and without the dot: "/a/Setup.EXE" gives
// "exe". A dot before the last slash belongs to a folder name: in "/a.d/tool" the dot is at 2 and
// the slash at 4, so the result is empty.
std::wstring LowerExtension(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L'/');
    const std::size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
    {
        return std::wstring();
    }
    std::wstring extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return extension;
}

// Compares the whole extension, so "shx" does not match "sh". A path without an extension never
// matches, because the list has no empty entry.
bool HasExecutableType(const std::wstring& path)
{
    const std::wstring extension = LowerExtension(path);
    return std::any_of(std::begin(kExecutableExtensions), std::end(kExecutableExtensions),
                       [&](const wchar_t* known) { return extension == known; });
}

// One execute bit is enough, whether it is the owner's, the group's or the others'. stat follows
// symbolic links, so a link is judged by its target. Directories, which usually carry execute bits
// too, are left out by the regular-file test, and a path that stat cannot read gives false.
bool HasExecuteBit(const std::string& path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace file_info_container

// Compares member by member, so a flag added to the struct has to be added here as well.
bool KLWidgetFileInfoContainer::MenuFlags::operator==(const MenuFlags& other) const
{
    return remove == other.remove && download == other.download && open == other.open &&
           save == other.save && folder == other.folder && cancel == other.cancel;
}

std::shared_ptr<KLWidgetFileInfoContainer> KLWidgetFileInfoContainer::Create(
    std::shared_ptr<sharing::FileInfoContainer> container)
{
    if (!container || container->GetId() == 0)
    {
        return nullptr;
    }
    // The constructor is private, which std::make_shared cannot call, hence the plain new.
    std::shared_ptr<KLWidgetFileInfoContainer> item(
        new KLWidgetFileInfoContainer(std::move(container)));
    // Observing is a separate step because weak_from_this gives an empty pointer until a
    // shared_ptr owns the object. Called from the constructor, it would register handlers that
    // never reach the item.
    item->StartObserving();
    item->UpdateMenu();
    return item;
}

KLWidgetFileInfoContainer::KLWidgetFileInfoContainer(
    std::shared_ptr<sharing::FileInfoContainer> container)
    : m_container(std::move(container))
{
}

// The default centre is shared, so without these calls the two registrations would stay behind
// after the item has gone.
KLWidgetFileInfoContainer::~KLWidgetFileInfoContainer()
{
    NotificationCenter::DefaultCenter().RemoveObserver(m_progressObserver);
    NotificationCenter::DefaultCenter().RemoveObserver(m_infoObserver);
}

void KLWidgetFileInfoContainer::StartObserving()
{
    // A shared pointer in the handlers would let the centre keep the item alive, and the
    // destructor that removes the observers would never run.
    const std::weak_ptr<KLWidgetFileInfoContainer> weak = weak_from_this();
    // Every item answers every file's notification: the notifications are
    // not filtered by their file id.
    m_progressObserver =
        NotificationCenter::DefaultCenter().AddObserver(kUpdateProgressNotification,
                                                        [weak](const Notification&)
                                                        {
                                                            if (const auto self = weak.lock())
                                                            {
                                                                self->UpdateProgressNotification();
                                                            }
                                                        });
    m_infoObserver =
        NotificationCenter::DefaultCenter().AddObserver(kUpdateInfoNotification,
                                                        [weak](const Notification&)
                                                        {
                                                            if (const auto self = weak.lock())
                                                            {
                                                                self->UpdateInfoNotification();
                                                            }
                                                        });
}

std::shared_ptr<sharing::FileInfoContainer> KLWidgetFileInfoContainer::GetFileInfoContainer() const
{
    return m_container;
}

std::uint32_t KLWidgetFileInfoContainer::GetItemIdentifier() const
{
    return m_container->GetId();
}

std::wstring KLWidgetFileInfoContainer::GetName() const
{
    return m_container->GetName();
}

std::string KLWidgetFileInfoContainer::GetImage() const
{
    return m_container->IsDirectory() ? "fileshare_folder" : "fileshare_file";
}

// A file at 37 percent gives "37%" while it is downloading. In the downloaded state the
// container's progress is not asked for, so the text does not depend on how far that counter got.
std::optional<std::wstring> KLWidgetFileInfoContainer::GetLoad() const
{
    const std::uint32_t state = m_container->GetState();
    if (state == sharing::FSFileStateDownloaded)
    {
        return std::wstring(L"100%");
    }
    if (state == sharing::FSFileStateDownloading)
    {
        return std::to_wstring(m_container->GetProgress()) + L"%";
    }
    return std::nullopt;
}

std::wstring KLWidgetFileInfoContainer::GetInfo() const
{
    const std::wstring size =
        klhelper::CFileManager::FormatFileSize(m_container->GetSize(), 1, 3, 1024, false);
    const wchar_t* const fromId =
        m_container->IsDirectory() ? L"IDS_FS_DIR_FROM_USER" : L"IDS_FS_FILE_FROM_USER";
    const std::wstring from =
        (klhelper::LogFormat(TranslateStringID(fromId)) % m_container->GetOwnerName()).Str();
    return size + L" - " + from;
}

// All bits of the mask must be set. With options 10 (8 + 2) a mask of 8 gives true, but a mask of
// 24 (16 + 8) gives false, because 16 is missing. The local shared pointer keeps the record alive
// through the test.
bool KLWidgetFileInfoContainer::HasOption(unsigned mask) const
{
    const std::shared_ptr<sharing::FileInfoOptions> options = m_container->GetOptions();
    return options && (options->options & mask) == mask;
}

void KLWidgetFileInfoContainer::UpdateMenu()
{
    // Either bit is enough, so the participant's own file can be opened without the open bit. As
    // an example, options 34 (32 + 2) set only save and download, and options 17 (16 + 1) set
    // open, folder and remove. Without an option record all six flags become false.
    const bool openable = HasOption(kOptionOpen) || HasOption(kOptionOwnFile);
    m_menu.cancel = HasOption(kOptionCancel);
    m_menu.download = HasOption(kOptionDownload);
    m_menu.folder = openable;
    m_menu.open = openable;
    m_menu.remove = HasOption(kOptionRemove);
    m_menu.save = HasOption(kOptionSaveCopy);
}

KLWidgetFileInfoContainer::MenuFlags KLWidgetFileInfoContainer::GetMenuFlags() const
{
    return m_menu;
}

void KLWidgetFileInfoContainer::Remove()
{
    m_container->Remove();
}

// Tests the flag computed by the last UpdateMenu, not the option bits themselves, so a caller
// should update first, as the row's buttons do.
void KLWidgetFileInfoContainer::Open()
{
    if (!m_menu.open)
    {
        return;
    }
    const std::string local = m_container->GetLocalFilePath();
    const std::wstring path = klhelper::Utf8ToWString(local);
    if (m_container->IsDirectory())
    {
        OpenFileWithWorkspace(path);
        return;
    }
    // A file a partner sent may run code when its default application
    // "opens" it: such a file is shown in its folder instead.
    const bool received = !HasOption(kOptionOwnFile);
    // One of the two checks is enough, as each finds what the other misses: a script without an
    // extension shows by its mode bits, and a file ending in "exe" by its name, even when no
    // execute bit is set.
    if (received &&
        (file_info_container::HasExecuteBit(local) || file_info_container::HasExecutableType(path)))
    {
        klhelper::Log(klhelper::LogFormat(L"KLWidgetFileInfoContainer: %1% may run code, "
                                          L"showing its folder instead of opening it") %
                          path,
                      klhelper::LogLevelWarning);
        OpenParentFolderWithWorkspace(path);
        return;
    }
    OpenFileWithWorkspace(path);
}

void KLWidgetFileInfoContainer::DownloadTo()
{
    const std::shared_ptr<IChooseDialog> chooser = IChooseDialog::Create();
    // A chooser that could not be made and a cancelled choice both end as an empty folder, so one
    // test covers them.
    const std::wstring folder = chooser ? chooser->ChooseFolder(std::wstring()) : std::wstring();
    if (folder.empty())
    {
        return;
    }
    // False means do not overwrite. KLWidgetFileShare2::HandleFileExists is the place that passes
    // true, once the user has agreed to replace the file.
    m_container->Download(std::filesystem::path(klhelper::WStringToUtf8(folder)), false);
}

void KLWidgetFileInfoContainer::SaveCopyAs()
{
    const std::string source = m_container->GetLocalFilePath();
    // This variable goes into the dialog as the suggested name and comes back as the chosen path,
    // so from there on it stands for the target.
    std::wstring fileName = m_container->GetName();
    const std::wstring directory = klhelper::Utf8ToWString(m_container->GetLocalPath());
    if (!ShowSaveFileDialog(fileName, directory, {}))
    {
        return;
    }
    const std::string target = klhelper::WStringToUtf8(fileName);
    // The filesystem calls below take this error code, so a failure comes back as a value and can
    // be reported instead of being thrown.
    std::error_code error;
    // Overwriting the file with itself would empty it: a copy onto the
    // file is already there.
    if (std::filesystem::equivalent(source, target, error) && !error)
    {
        return;
    }
    // The comparison may have left an error, for instance because nothing exists at the target
    // yet. That is normal for a new name and must not count as a failed copy.
    error.clear();
    // The save panel has asked before it answered a path that exists.
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing,
                               error);
    // The log gets both paths and the system's reason; the message for the user names only the
    // target.
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"KLWidgetFileInfoContainer: copying %1% to %2% "
                                          L"failed: %3%") %
                          klhelper::Utf8ToWString(source) % fileName %
                          klhelper::Utf8ToWString(error.message()),
                      klhelper::LogLevelWarning);
        ReportMessage(
            (klhelper::LogFormat(TranslateStringID(L"IDS_FS_SAVECOPY_ERROR")) % fileName).Str());
    }
}

void KLWidgetFileInfoContainer::Cancel()
{
    m_container->Cancel();
}

void KLWidgetFileInfoContainer::OpenContainingFolder()
{
    if (!m_menu.folder)
    {
        return;
    }
    // Hands over the path of the file itself, just as Open does when it shows a file in its
    // folder.
    OpenParentFolderWithWorkspace(klhelper::Utf8ToWString(m_container->GetLocalFilePath()));
}

// Replaces the former handler. An empty one switches the calls off, as both notification methods
// test it first.
void KLWidgetFileInfoContainer::SetChangeHandler(ChangeHandler handler)
{
    m_changeHandler = std::move(handler);
}

void KLWidgetFileInfoContainer::SetMessageHandler(MessageHandler handler)
{
    m_messageHandler = std::move(handler);
}

// Leaves the action flags as they were; they are recomputed only for an info notification, at
// creation and before a user's action.
void KLWidgetFileInfoContainer::UpdateProgressNotification()
{
    if (m_changeHandler)
    {
        m_changeHandler();
    }
}

void KLWidgetFileInfoContainer::UpdateInfoNotification()
{
    // The flags come first, because a handler that refreshes the row shows the flags stored in the
    // item.
    UpdateMenu();
    if (m_changeHandler)
    {
        m_changeHandler();
    }
}

// Without a handler the text is dropped. SaveCopyAs has already written its failure to the log by
// then.
void KLWidgetFileInfoContainer::ReportMessage(const std::wstring& text) const
{
    if (m_messageHandler)
    {
        m_messageHandler(text);
    }
}

}  // namespace klgui
