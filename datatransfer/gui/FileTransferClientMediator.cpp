#include "datatransfer/gui/FileTransferClientMediator.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/files/FileManagerHelpers.h"
#include "core/logging/LogFormat.h"
#include "core/text/TextConversion.h"

namespace klgui
{

FileTransferClientMediator::FileTransferClientMediator(
    std::weak_ptr<IFileTransferClientWindowOperations> logic)
    : m_logic(std::move(logic))
{
}

void FileTransferClientMediator::SetFileTransfer(
    std::weak_ptr<IFileTransferClientWindowOperations> logic)
{
    m_logic = std::move(logic);
}

void FileTransferClientMediator::Close()
{
    if (const auto logic = m_logic.lock())
    {
        logic->Close();
    }
}

void FileTransferClientMediator::NavigateToLocalPath(const std::string& path)
{
    if (const auto logic = m_logic.lock())
    {
        logic->NavigateToLocalPath(path);
    }
}

void FileTransferClientMediator::NavigateToRemotePath(const std::string& path)
{
    if (const auto logic = m_logic.lock())
    {
        logic->NavigateToRemotePath(path);
    }
}

std::optional<std::string> FileTransferClientMediator::CurrentLocalDirectory() const
{
    const auto logic = m_logic.lock();
    return logic ? std::optional<std::string>(logic->GetCurrentLocalDirectory()) : std::nullopt;
}

std::optional<std::string> FileTransferClientMediator::CurrentRemoteDirectory() const
{
    const auto logic = m_logic.lock();
    return logic ? std::optional<std::string>(logic->GetCurrentRemoteDirectory()) : std::nullopt;
}

void FileTransferClientMediator::UploadFiles(const std::vector<std::string>& names)
{
    if (const auto logic = m_logic.lock())
    {
        logic->UploadFiles(names);
    }
}

void FileTransferClientMediator::DownloadFiles(const std::vector<std::string>& names)
{
    if (const auto logic = m_logic.lock())
    {
        logic->DownloadFiles(names);
    }
}

void FileTransferClientMediator::DeleteRemoteFiles(const std::vector<std::string>& names)
{
    if (const auto logic = m_logic.lock())
    {
        logic->DeleteRemoteFiles(logic->GetCurrentRemoteDirectory(), names);
    }
}

void FileTransferClientMediator::CreateRemoteDirectory(const std::string& name)
{
    if (const auto logic = m_logic.lock())
    {
        logic->CreateRemoteDirectory(name);
    }
}

bool FileTransferClientMediator::CreateLocalDirectory(const std::string& path)
{
    return klhelper::CFileManager::CreateDirectory(path);
}

bool FileTransferClientMediator::IsFileDirectory(const std::string& path)
{
    return klhelper::CFileManager::CheckIsDirectory(path) == klhelper::CFileManager::CheckYes;
}

bool FileTransferClientMediator::DeleteLocalFiles(const std::vector<std::string>& paths)
{
    // The kinds are read before anything is gone.
    std::vector<bool> folders;
    for (const auto& path : paths)
    {
        folders.push_back(IsFileDirectory(path));
    }
    // A path that is gone already is no failure.
    std::vector<std::string> present;
    for (const auto& path : paths)
    {
        std::error_code error;
        if (std::filesystem::symlink_status(path, error).type() !=
            std::filesystem::file_type::not_found)
        {
            present.push_back(path);
        }
    }
    if (!klhelper::CFileManager::DeleteLocalFiles(present))
    {
        SendClientErrorMessage(L"IDS_FT_LOG_DELETE_ERROR", {std::wstring()});
        return false;
    }
    for (std::size_t index = 0; index < paths.size(); ++index)
    {
        SendClientStatusMessage(
            folders[index] ? L"IDS_FT_LOG_DELETE_LOCAL_FOLDER" : L"IDS_FT_LOG_DELETE_LOCAL_FILE",
            {klhelper::Utf8ToWString(paths[index])});
    }
    return true;
}

void FileTransferClientMediator::SendClientStatusMessage(const wchar_t* id,
                                                         const std::vector<std::wstring>& arguments)
{
    const auto logic = m_logic.lock();
    if (!logic)
    {
        return;
    }
    klhelper::LogFormat text(TranslateStringID(id));
    for (const auto& argument : arguments)
    {
        text % argument;
    }
    logic->WriteToLog(text.Str());
}

void FileTransferClientMediator::SendClientErrorMessage(const wchar_t* id,
                                                        const std::vector<std::wstring>& arguments)
{
    // Errors and reports share the one log.
    SendClientStatusMessage(id, arguments);
}

}  // namespace klgui
