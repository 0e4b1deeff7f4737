#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "datatransfer/transceiver/LegacyFileInfo.h"

namespace kldatatransceiver
{

// What a file writer reports to its owner.
struct FileWriterEvent
{
    enum Type : std::uint32_t
    {
        ItemReady = 1,     // CreateFile: file created or folder item accepted
        BytesWritten = 2,  // WriteData
        Removed = 3,       // RemoveFile: closed and deleted
        Aborted = 4,       // AbortFile: closed and deleted
        Finished = 5,      // FinishTransfer: path is the destination folder
        Closed = 6,        // CloseFile
    };

    std::uint32_t type = 0;
    std::uint32_t id = 0;
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
    std::uint32_t bytes = 0;
    std::wstring path;
};

// Stores the items of one receiving transfer inside a destination folder:
// one CreateFile per item, any number of WriteData, then CloseFile for a
// complete item or RemoveFile, AbortFile or DiscardFile for an abandoned
// one, and FinishTransfer at the end. At most one file is open at a time.
//
// Used by the one thread that delivers the transfer's packages; events are
// reported synchronously on that thread, and the owner may not destroy the
// writer from within one.
class IFileWriter
{
public:
    virtual ~IFileWriter() = default;

    virtual bool CreateFile(const LegacyFileInfo& info) = 0;
    virtual bool WriteData(const std::uint8_t* bytes, std::uint32_t length) = 0;
    virtual bool CloseFile() = 0;
    virtual bool RemoveFile() = 0;
    virtual bool AbortFile() = 0;
    virtual bool FinishTransfer() = 0;
    virtual bool DiscardFile() = 0;

    std::uint32_t GetId() const { return m_id; }
    const LegacyFileInfo& GetFileInfo() const { return m_fileInfo; }
    const std::wstring& GetDestinationFolder() const { return m_destinationFolder; }

protected:
    // `report` is called with each event; MakeOwnerCallback (OwnerCallback.h)
    // makes one that holds the owner weakly.
    IFileWriter(std::function<void(const FileWriterEvent&)> report, std::uint32_t id,
                std::wstring destinationFolder)
        : m_report(std::move(report)), m_id(id), m_destinationFolder(std::move(destinationFolder))
    {
    }

    void Report(std::uint32_t type, std::uint32_t bytes, const std::wstring& path) const
    {
        if (m_report)
        {
            m_report(FileWriterEvent{type, m_id, 0, 0, bytes, path});
        }
    }

    const std::function<void(const FileWriterEvent&)> m_report;
    const std::uint32_t m_id;
    LegacyFileInfo m_fileInfo;
    std::wstring m_destinationFolder;
};

}  // namespace kldatatransceiver
