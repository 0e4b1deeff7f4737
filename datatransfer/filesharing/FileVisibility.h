#pragma once

#include <memory>
#include <string>

#include "datatransfer/filesharing/FSFileInfo.h"

namespace klshared
{
class CParticipantManager;
}

namespace kldatatransceiver
{
namespace FileSharing
{

// The rules both file-share controllers apply to what the local participant
// sees. Without a participant manager nothing is visible.

// The meeting lets everyone see all shared files (right 2), or the local
// participant is an organizer: every file is visible.
bool HasFullView(const std::shared_ptr<klshared::CParticipantManager>& participants);
// Downloaded here, full view, an own file, or a file of an organizer.
bool IsFileAccessible(const std::shared_ptr<klshared::CParticipantManager>& participants,
                      const FSFileInfo& file);
// The owner's display name as the file lists show it, or the unknown
// partner's name without a participant manager.
std::wstring OwnerDisplayName(const std::shared_ptr<klshared::CParticipantManager>& participants,
                              const klhelper::ParticipantIdentifier& owner);
// Anything at the path (a dangling link counts).
bool LocalPathExists(const std::string& path);

}  // namespace FileSharing
}  // namespace kldatatransceiver
