/*
 * Sorts a meeting event into the steps a controller must take for its files, and runs them
 * directly on the calling thread. It keeps no state: the answer depends on the event's properties
 * and, for a change of rights, on the local participant's identifier.
 */
#include "datatransfer/filesharing/FileShareRuleEvents.h"

#include <cstdint>

#include "session/CEventProperties.h"

namespace kldatatransceiver
{
namespace FileSharing
{
namespace
{
// Subject 11 of the rights: file sharing, bit 1 receive, bit 2 share.
constexpr std::int32_t kFileSharingSubject = 11;
constexpr std::int32_t kMayReceiveFiles = 1;
constexpr std::int32_t kMayShareFiles = 2;
// The meeting-wide right that lets everyone see all shared files.
constexpr std::int32_t kShareWithAllSetting = 2;
}  // namespace

void FileShareRuleEvents::HandleRuleEvent(klshared::eEventType type,
                                          const klshared::CEventProperties& properties,
                                          const klhelper::ParticipantIdentifier& own)
{
    switch (type)
    {
        case klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT:
        {
            const klhelper::ParticipantIdentifier participant(
                properties.GetInt64(klshared::PROPERTY_PARTICIPANT_ID));
            // Rights of other participants or on other subjects end here, without even a
            // notification.
            if (participant != own ||
                properties.GetInt(klshared::PROPERTY_STREAM_TYPE) != kFileSharingSubject)
            {
                return;
            }
            const std::int32_t rights = properties.GetInt(klshared::PROPERTY_RIGHT_TYPE);
            if ((rights & kMayReceiveFiles) == 0)
            {
                StopDownloads();
            }
            // Zero is left out, so losing all rights runs StopDownloads alone. Rights 1 stop
            // sharing, 2 stop downloads and 3 stop neither; each of these values ends in the
            // notification below.
            if (rights != 0 && (rights & kMayShareFiles) == 0)
            {
                StopSharingAll();
            }
            NotifyRightsChanged();
            break;
        }
        case klshared::EVENT_MEETING_SETTINGS_CHANGE:
            if (properties.GetInt(klshared::PROPERTY_SETTING_TYPE) == kShareWithAllSetting)
            {
                RefreshVisibility();
            }
            break;
        // Which property changed is not looked at.
        case klshared::EVENT_MEETING_PROPERTY_CHANGE:
            RefreshVisibility();
            break;
        default:
            break;
    }
}

}  // namespace FileSharing
}  // namespace kldatatransceiver
