#include "gui/client/ipc/ServerClientBaseGuiCommandHandler.h"

#include "core/errors/CException.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/logging/Logging.h"
#include "core/measurement/BandwidthTestResult.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionFigureNotices.h"
#include "session/connect/ISessionManager.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;

constexpr std::uint8_t kConferenceInfoType = klhelper::ipclink::TypeConferenceInfo;
namespace bandwidthreport = klhelper::bandwidthreport;
constexpr std::uint8_t kBandwidthReportType = bandwidthreport::kType;
// The records are read as capacities: a report of round-trip times is not
// for the interface.
constexpr std::uint32_t kReportedKind = klhelper::BandwidthTestCapacity;
constexpr std::size_t kCapacityRecordLength = 16;

template <typename Value>
Value ReadLittleEndian(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    for (std::size_t index = sizeof(Value); index > 0; --index)
    {
        value = (value << 8) | bytes[index - 1];
    }
    return static_cast<Value>(value);
}

}  // namespace

std::shared_ptr<ServerClientBaseGuiCommandHandler> ServerClientBaseGuiCommandHandler::Create(
    const std::shared_ptr<klshared::ISessionManager>& manager, int priority,
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint)
{
    auto handler = std::make_shared<ServerClientBaseGuiCommandHandler>(manager, priority);
    RegisterForCommands(handler, endpoint);
    return handler;
}

ServerClientBaseGuiCommandHandler::ServerClientBaseGuiCommandHandler(
    std::weak_ptr<klshared::ISessionManager> manager, int priority)
    : m_manager(std::move(manager)), m_priority(priority)
{
}

void ServerClientBaseGuiCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[klhelper::ipclink::ClassSessionManager][m_priority] = {kConferenceInfoType,
                                                                    kBandwidthReportType};
}

bool ServerClientBaseGuiCommandHandler::HandleCommand(const std::shared_ptr<BCommand>& command)
{
    if (command->GetParamUChar(BCommand::kParamCommandClass).second !=
        klhelper::ipclink::ClassSessionManager)
    {
        return false;
    }
    switch (command->GetCommandType())
    {
        case kConferenceInfoType:
            return Received_ConferenceInfo(command);
        case kBandwidthReportType:
            return Received_Session_BandwidthReport(*command);
        default:
            return false;
    }
}

bool ServerClientBaseGuiCommandHandler::Received_ConferenceInfo(
    const std::shared_ptr<BCommand>& command)
{
    const auto manager = m_manager.lock();
    if (!manager)
    {
        return false;
    }
    const auto session =
        std::dynamic_pointer_cast<CServerClientBaseGUI>(manager->FindServerClientBase(
            command->GetParamUInt(klhelper::ipclink::ParamSessionId).second));
    if (!session)
    {
        return false;
    }
    session->Received_ConferenceInfo(command);
    return true;
}

bool ServerClientBaseGuiCommandHandler::Received_Session_BandwidthReport(const BCommand& command)
{
    if (command.GetParamUInt(bandwidthreport::kKind).second != kReportedKind)
    {
        return true;
    }
    const auto manager = m_manager.lock();
    if (!manager)
    {
        return false;
    }
    const auto session =
        std::dynamic_pointer_cast<CServerClientBaseGUI>(manager->FindServerClientBase(
            command.GetParamUInt(klhelper::ipclink::ParamSessionId).second));
    if (!session)
    {
        return false;
    }
    try
    {
        session->HandleBandwidthReport(
            ReadClientCapacities(command.GetParam(bandwidthreport::kResults)));
    }
    catch (const klhelper::CException& error)
    {
        klhelper::Log(std::wstring(L"Received_Session_BandwidthReport exception parsing client "
                                   L"capacities: ") +
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
    }
    return true;
}

std::vector<ClientCapacity> ServerClientBaseGuiCommandHandler::ReadClientCapacities(
    const klhelper::ByteArrayTuple& list)
{
    BCommand carrier;
    carrier.AddParam(bandwidthreport::kResults, list);
    return carrier
        .GetParamVector(bandwidthreport::kResults,
                        [](const klhelper::ByteArrayTuple& element)
                        {
                            ClientCapacity capacity;
                            if (element.Length() == kCapacityRecordLength)
                            {
                                const std::uint8_t* bytes = element.Data();
                                capacity.participant = klhelper::ParticipantIdentifier(
                                    ReadLittleEndian<std::int64_t>(bytes));
                                capacity.capacity = ReadLittleEndian<std::uint32_t>(bytes + 8);
                                capacity.secondValue = ReadLittleEndian<std::int32_t>(bytes + 12);
                            }
                            return capacity;
                        })
        .second;
}

}  // namespace klgui
