#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace klgui
{

// What the file-transfer window asks of its window logic. Paths are UTF-8;
// an empty folder is the list of roots. Main thread.
class IFileTransferClientWindowOperations
{
public:
    virtual ~IFileTransferClientWindowOperations() = default;

    virtual void Close() = 0;
    virtual void NavigateToRemotePath(const std::string& path) = 0;
    virtual void DeleteRemoteFiles(const std::string& folder,
                                   const std::vector<std::string>& names) = 0;
    virtual void CreateRemoteDirectory(const std::string& name) = 0;
    virtual void DownloadFiles(const std::vector<std::string>& names) = 0;
    virtual void UploadFiles(const std::vector<std::string>& names) = 0;
    virtual void NavigateToLocalPath(const std::string& path) = 0;
    virtual void WriteToLog(const std::wstring& text) = 0;
    virtual std::string GetCurrentLocalDirectory() const = 0;
    virtual std::string GetCurrentRemoteDirectory() const = 0;
};

// The bridge from the file-transfer window to its window logic: it holds the
// logic weakly, so every request is skipped once the logic is gone (the
// folders then read as none, which the window's checks refuse). Creating and
// deleting local items it does itself; only their log lines need the logic.
//
// Threads: the window calls it on the main thread; it has no lock, the weak
// reference is locked afresh for each call.
class FileTransferClientMediator
{
public:
    explicit FileTransferClientMediator(std::weak_ptr<IFileTransferClientWindowOperations> logic);

    std::weak_ptr<IFileTransferClientWindowOperations> GetFileTransfer() const { return m_logic; }
    void SetFileTransfer(std::weak_ptr<IFileTransferClientWindowOperations> logic);

    void Close();
    void NavigateToLocalPath(const std::string& path);
    void NavigateToRemotePath(const std::string& path);
    // Empty when the logic is gone.
    std::optional<std::string> CurrentLocalDirectory() const;
    std::optional<std::string> CurrentRemoteDirectory() const;
    void UploadFiles(const std::vector<std::string>& names);
    void DownloadFiles(const std::vector<std::string>& names);
    // The names in the partner's current folder.
    void DeleteRemoteFiles(const std::vector<std::string>& names);
    void CreateRemoteDirectory(const std::string& name);
    // The folder with its missing parents; true on success (also when it
    // existed). No log line.
    static bool CreateLocalDirectory(const std::string& path);
    // Deletes the full paths with all their contents: one log line per path
    // ("folder" or "file", as each was before) on success, one error line
    // otherwise. True when every path is gone.
    bool DeleteLocalFiles(const std::vector<std::string>& paths);
    // A folder, following symbolic links.
    static bool IsFileDirectory(const std::string& path);
    // The translated text of the id, filled with the arguments, to the log.
    void SendClientStatusMessage(const wchar_t* id, const std::vector<std::wstring>& arguments);
    void SendClientErrorMessage(const wchar_t* id, const std::vector<std::wstring>& arguments);

private:
    std::weak_ptr<IFileTransferClientWindowOperations> m_logic;
};

}  // namespace klgui
