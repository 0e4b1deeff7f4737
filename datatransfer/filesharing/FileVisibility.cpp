/*
 * Decides which shared files the local participant gets to see, and supplies the name to show for
 * an owner. The functions keep no state and ask the participant manager on each call, so no answer
 * is remembered from an earlier role or meeting setting.
 */
#include "datatransfer/filesharing/FileVisibility.h"

#include <filesystem>

#include "app/text/TranslateStringID.h"
#include "session/participants/CParticipantManager.h"

namespace kldatatransceiver
{
namespace FileSharing
{
namespace
{
// The meeting-wide right that lets everyone see all shared files.
constexpr std::uint32_t kShareWithAllRight = 2;
}  // namespace

bool HasFullView(const std::shared_ptr<klshared::CParticipantManager>& participants)
{
    return participants &&
           (participants->GetMeetingSetting(kShareWithAllRight) ||
            participants->IsParticipantOrganizer(participants->GetMyParticipantIdentifier()));
}

bool IsFileAccessible(const std::shared_ptr<klshared::CParticipantManager>& participants,
                      const FSFileInfo& file)
{
    // Comes before the check for a manager, so a downloaded file stays accessible even without
    // one.
    if (file.GetState() == FSFileStateDownloaded)
    {
        return true;
    }
    if (!participants)
    {
        return false;
    }
    // Without the full view the owner decides: an organizer's file is accessible, that of another
    // ordinary participant is not.
    return HasFullView(participants) ||
           file.GetOwner() == participants->GetMyParticipantIdentifier() ||
           participants->IsParticipantOrganizer(file.GetOwner());
}

std::wstring OwnerDisplayName(const std::shared_ptr<klshared::CParticipantManager>& participants,
                              const klhelper::ParticipantIdentifier& owner)
{
    // The display-name options of the file lists.
    constexpr std::uint32_t kOwnerNameOptions = 60;
    if (!participants)
    {
        return TranslateStringID(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
    }
    return participants->GetParticipantDisplayName(owner, kOwnerNameOptions);
}

bool LocalPathExists(const std::string& path)
{
    std::error_code error;
    // Examines a link itself rather than its target. A failure goes into `error` instead of being
    // thrown and counts as absent, for example when a parent folder may not be searched.
    const auto status = std::filesystem::symlink_status(path, error);
    return !error && std::filesystem::exists(status);
}

}  // namespace FileSharing
}  // namespace kldatatransceiver
