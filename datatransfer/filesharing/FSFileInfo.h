#pragma once

#include <cstdint>
#include <string>

#include "core/identity/ParticipantIdentifier.h"

namespace kldatatransceiver
{
namespace FileSharing
{

// A file's state as the local participant sees it.
enum FSFileState : std::uint32_t
{
    FSFileStateOffered = 1,      // no local copy, no transfer
    FSFileStateDownloading = 2,  // downloading to this computer
    FSFileStateDownloaded = 3,   // the local copy is at GetLocalFilePath
};

// A change of a controller's list as a whole.
enum FSUpdateEvent : std::uint32_t
{
    FSUpdateObserverAdded = 1,  // sent only to the observer just attached
    FSUpdateRightsChanged = 2,  // the local participant's file-sharing rights
    FSUpdateListChanged = 3,    // not raised here; observers treat it like 1 and 2
    FSUpdateFileNotAvailable = 4,
    FSUpdateFileTooLarge = 5,
    FSUpdateIsDirectory = 6,
    FSUpdateTooManyFiles = 7,
};

// A change of one file, passed with its file id.
enum FSFileInfoEvent : std::uint32_t
{
    FSFileInfoRemoved = 1,           // gone from the list or no longer visible
    FSFileInfoProgress = 2,          // the download grew by at least one percent
    FSFileInfoChanged = 3,           // state or description
    FSFileInfoNotAvailable = 4,      // not available for download
    FSFileInfoAccessDenied = 5,      // not raised here; observers understand it
    FSFileInfoWriteFailed = 6,       // the downloaded file could not be written
    FSFileInfoConfirmOverwrite = 7,  // a true answer takes over the confirmation
};

// What the local participant may do with a file.
struct FileInfoOptions
{
    static constexpr std::uint8_t kStopSharing = 1;
    static constexpr std::uint8_t kDownload = 2;
    static constexpr std::uint8_t kCancel = 4;
    static constexpr std::uint8_t kOpenCopy = 8;
    static constexpr std::uint8_t kOwnFile = 16;
    static constexpr std::uint8_t kSaveCopy = 32;

    std::uint32_t fileId = 0;
    std::uint8_t options = 0;

    bool Has(std::uint8_t bit) const { return (options & bit) != 0; }
};

// The record of one shared file, whichever controller offers it. Each new
// record takes the next value of one process-wide counter (1, 2, …); a copy
// keeps its source's id, so every copy of one file's record names the same
// file.
class FSFileInfo
{
public:
    virtual ~FSFileInfo() = default;

    virtual std::wstring GetName() const = 0;
    virtual std::uint64_t GetSize() const = 0;
    // The participant who offers the file.
    virtual klhelper::ParticipantIdentifier GetOwner() const = 0;
    virtual std::uint32_t GetState() const = 0;
    // UTF-8: the local folder of the file.
    virtual std::string GetLocalPath() const = 0;
    // UTF-8: the local folder joined with the file name.
    virtual std::string GetLocalFilePath() const = 0;
    virtual bool IsDirectory() const = 0;

    std::uint32_t GetId() const { return m_id; }

protected:
    FSFileInfo();
    FSFileInfo(const FSFileInfo& other) = default;
    FSFileInfo& operator=(const FSFileInfo&) = delete;

private:
    const std::uint32_t m_id;
};

}  // namespace FileSharing
}  // namespace kldatatransceiver
