#include "settings/classes/InteractionDefaultsStorage.h"

#include <boost/function/function_base.hpp>

#include "settings/classes/UserSettingsKeys.h"

namespace klshared
{

InteractionDefaultsStorage::InteractionDefaultsStorage(int mode) : CInteractionDefaults(mode) {}

InteractionDefaultsStorage::~InteractionDefaultsStorage() = default;

void InteractionDefaultsStorage::WriteType(const TypeWriter& writer) const
{
    if (writer.empty())
    {
        throw boost::bad_function_call();
    }
    writer(UserSettingsKeys::InteractionDefaults_Meeting_ID_InteractionDefaultsType, GetType());
}

void InteractionDefaultsStorage::WriteItems(const ItemWriter& writer) const
{
    if (writer.empty())
    {
        throw boost::bad_function_call();
    }
    writer(UserSettingsKeys::InteractionDefaults_Meeting_ID_Custom_ChatAccess, GetChat());
    writer(UserSettingsKeys::InteractionDefaults_Meeting_ID_Custom_VideoAccess, GetVideo());
    writer(UserSettingsKeys::InteractionDefaults_Meeting_ID_Custom_AudioAccess, GetAudio());
    writer(UserSettingsKeys::InteractionDefaults_Meeting_ID_Custom_WhiteboardAccess, GetDrawing());
    writer(UserSettingsKeys::InteractionDefaults_Meeting_ID_Custom_MarkerAccess, GetPointing());
    writer(UserSettingsKeys::InteractionDefaults_Meeting_ID_Custom_SeeAllParticipantsAccess,
           GetSeeOtherParticipants());
    writer(UserSettingsKeys::InteractionDefaults_Meeting_ID_Custom_ShareFilesAccess,
           GetFileTransfer());
}

}  // namespace klshared
