#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <filesystem>

#include "core/text/TextConversion.h"
#include "datatransfer/filesharing/FSFileInfo.h"
#include "datatransfer/filesharing/IFileShareController.h"

namespace kltest
{

// A shared file's record whose fields the test sets.
class FakeFileRecord : public kldatatransceiver::FileSharing::FSFileInfo
{
public:
    std::wstring name = L"notes.txt";
    std::uint64_t size = 0;
    klhelper::ParticipantIdentifier owner;
    std::uint32_t state = kldatatransceiver::FileSharing::FSFileStateOffered;
    // The local folder; the file path joins the name to it.
    std::string folder;
    bool directory = false;

    std::wstring GetName() const override { return name; }
    std::uint64_t GetSize() const override { return size; }
    klhelper::ParticipantIdentifier GetOwner() const override { return owner; }
    std::uint32_t GetState() const override { return state; }
    std::string GetLocalPath() const override { return folder; }
    std::string GetLocalFilePath() const override
    {
        const std::string file = klhelper::WStringToUtf8(name);
        return folder.empty() ? file : folder + "/" + file;
    }
    bool IsDirectory() const override { return directory; }
};

// A file-share controller over records the test adds: it answers their
// options, progress and owner names, and records what the widget asked.
// Main thread (the test's).
class FakeFileShareController : public kldatatransceiver::FileSharing::IFileShareController
{
public:
    struct Download
    {
        std::uint32_t fileId;
        std::string folder;
        bool overwrite;
    };

    std::shared_ptr<FakeFileRecord> Add(std::uint8_t options, std::uint32_t progress = 0)
    {
        auto record = std::make_shared<FakeFileRecord>();
        m_files[record->GetId()] = {record, options, progress};
        return record;
    }
    void SetOptions(std::uint32_t fileId, std::uint8_t options)
    {
        m_files[fileId].options = options;
    }
    void SetProgress(std::uint32_t fileId, std::uint32_t progress)
    {
        m_files[fileId].progress = progress;
    }

    FileInfoList GetFileInfos() override
    {
        FileInfoList list;
        for (const auto& [id, file] : m_files)
        {
            list.push_back(file.record);
        }
        return list;
    }
    std::shared_ptr<kldatatransceiver::FileSharing::FSFileInfo> GetFileInfo(
        std::uint32_t fileId) override
    {
        const auto found = m_files.find(fileId);
        return found == m_files.end() ? nullptr : found->second.record;
    }
    std::uint32_t GetProgress(std::uint32_t fileId) override { return m_files[fileId].progress; }
    std::wstring GetOwnerName(const klhelper::ParticipantIdentifier&) override { return ownerName; }
    kldatatransceiver::FileSharing::FileInfoOptions GetFileInfoOptions(
        std::uint32_t fileId) override
    {
        kldatatransceiver::FileSharing::FileInfoOptions options;
        options.fileId = fileId;
        options.options = m_files[fileId].options;
        return options;
    }
    void StopSharing(std::uint32_t fileId) override { stopped.push_back(fileId); }
    void DoStartDownload(std::uint32_t fileId, const std::filesystem::path& folder,
                         bool overwrite) override
    {
        downloads.push_back({fileId, folder.string(), overwrite});
    }
    void CancelDownload(std::uint32_t fileId) override { cancelled.push_back(fileId); }

    std::wstring ownerName = L"Alice";
    std::vector<std::uint32_t> stopped;
    std::vector<Download> downloads;
    std::vector<std::uint32_t> cancelled;

private:
    struct File
    {
        std::shared_ptr<FakeFileRecord> record;
        std::uint8_t options = 0;
        std::uint32_t progress = 0;
    };
    std::map<std::uint32_t, File> m_files;
};

}  // namespace kltest
