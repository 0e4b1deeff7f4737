/*
 * Builds the commands that announce a served session: one for the interface, one for a single
 * partner and one for a whole meeting. The two connection informations share the capabilities and
 * identity steps and differ in addressing and extras. Optional texts are left out when empty, so a
 * receiver must cope with their absence.
 */
#include "ipc/desktop/DesktopAnnouncements.h"

#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/ConnectionInformationFields.h"
#include "session/connect/CConnectParam.h"
#include "session/helpers/ClientInformation.h"

namespace klshared
{
namespace
{
namespace sessioninformation = klhelper::incomingservice::sessioninformation;

// Takes the place of a partner's identifier when the command is meant for more than one receiver.
constexpr std::uint32_t kUnaddressedRouting = 2;
// The stream's command flags (two bytes); bit 0 starts the stream over.
constexpr std::uint8_t kParamStreamCommandFlags = 244;
constexpr std::uint8_t kStreamStartsOver = 1;
}  // namespace

void MarkStreamStart(klhelper::BCommand& command)
{
    // The flags go out as two bytes with the low one first, so bit 0 sits in the first byte.
    const std::uint8_t flags[2] = {kStreamStartsOver, 0};
    // Removed first so that an earlier value does not stay beside the new one; flags set before
    // are replaced, not merged.
    command.RemoveParam(kParamStreamCommandFlags);
    command.AddParam(kParamStreamCommandFlags, flags, 2);
}

klhelper::BCommand MakeSessionInformation(std::uint32_t sessionID, const CConnectParam* param,
                                          const std::wstring& patternScreen)
{
    klhelper::BCommand information(sessioninformation::kType, sessioninformation::kClass, nullptr);
    information.AddParamUInt(klhelper::ipclink::ParamSessionId, sessionID);
    if (!patternScreen.empty())
    {
        information.AddParam(connectioninfo::kParamPatternScreenNotice, patternScreen);
    }
    // Without connect parameters the command still carries the session ID and any pattern-screen
    // text, but nothing about the partner.
    if (param)
    {
        information.AddParamUInt(sessioninformation::kPartnerId, param->partnerID);
        information.AddParamUInt(sessioninformation::kConnectionMode, param->GetConnectionMode());
        // A LAN partner has no ID (0): the interface names it by its address.
        klhelper::AddParamUInt8(information, sessioninformation::kLan,
                                param->lanConnection ? 1 : 0);
        if (!param->partnerName.empty())
        {
            information.AddParam(sessioninformation::kPartnerName, param->partnerName);
        }
        information.AddParamUInt(sessioninformation::kPartnerCapabilities, param->partnerValue12);
    }
    return information;
}

klhelper::BCommand MakeConnectionInformation(const klhelper::ParticipantIdentifier& partner,
                                             klhelper::ISettings& settings,
                                             const std::wstring& patternScreen)
{
    klhelper::BCommand information(connectioninfo::kType, partner);
    AddCommonCapabilities(information);
    // The identity record is passed in freshly constructed, so nothing from an earlier command
    // carries over.
    AddClientIdentityInfo(information, ClientIdentityRecord(), settings);
    klhelper::AddParamUInt8(information, connectioninfo::kParamSendsRemoteAudio, true);
    if (!patternScreen.empty())
    {
        information.AddParam(connectioninfo::kParamPatternScreenNotice, patternScreen);
    }
    return information;
}

klhelper::BCommand MakeMeetingConnectionInformation(klhelper::ISettings& settings)
{
    klhelper::BCommand information(connectioninfo::kType, kUnaddressedRouting);
    AddCommonCapabilities(information);
    // Unlike the information for a single partner, this one sends neither the sound parameter nor
    // a pattern-screen text.
    AddClientIdentityInfo(information, ClientIdentityRecord(), settings);
    // Sent again now and then for those who joined since.
    MarkStreamStart(information);
    return information;
}

}  // namespace klshared
