#pragma once

#include <string>

#include "core/files/FileStream.h"
#include "datatransfer/transceiver/transmission/items/IFileWriter.h"

namespace kldatatransceiver
{

// Writes the items of a receiving transfer into files of a destination
// folder (see IFileWriter for the order of calls and the thread).
//
// An item's file is the destination folder joined with the item's name (the
// last component of its stored name); a name that is not a single plain
// component is refused. Creating, deleting and the paths in events all use
// that one joined path, so an abort deletes exactly the file that was made.
class CFileWriterMac : public IFileWriter
{
public:
    CFileWriterMac(std::function<void(const FileWriterEvent&)> report, std::uint32_t id,
                   const std::wstring& destinationFolder);
    ~CFileWriterMac() override;

    // When set, an item whose file already exists gets a free numbered name
    // (" (1)", " (2)" …) instead of truncating the existing file.
    void SetKeepExisting(bool keep) { m_keepExisting = keep; }

    bool CreateFile(const LegacyFileInfo& info) override;
    bool WriteData(const std::uint8_t* bytes, std::uint32_t length) override;
    bool CloseFile() override;
    bool RemoveFile() override;
    bool AbortFile() override;
    bool FinishTransfer() override;
    bool DiscardFile() override;

    // The file of the current item (UTF-8); empty before CreateFile and for a
    // refused name.
    const std::string& GetItemPath() const { return m_itemPath; }

private:
    // Closes an open file, deletes it and reports `eventType`; false when no
    // file was open.
    bool CloseAndDelete(std::uint32_t eventType);
    bool DeleteItemFile() const;

    klhelper::FileStream m_file;
    std::string m_itemPath;
    bool m_keepExisting = false;
};

}  // namespace kldatatransceiver
