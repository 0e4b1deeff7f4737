#include "transport/udp/carrier/UdpCarrierDeactivationState.h"

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "transport/base/AsioLibError.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/udp/carrier/UdpCarrier.h"
#include "transport/udp/flow/UdpPacketNumber.h"

namespace klasiolib
{
namespace
{
CompletionHandler CallEach(std::vector<CompletionHandler> handlers)
{
    if (handlers.empty())
    {
        return nullptr;
    }
    return [handlers](const boost::system::error_code& error)
    {
        for (const CompletionHandler& handler : handlers)
        {
            if (handler)
            {
                handler(error);
            }
        }
    };
}
}  // namespace

UdpCarrierDeactivationState::UdpCarrierDeactivationState(CarrierType carrierType)
    : CarrierDeactivationState(carrierType)
{
}

UdpCarrierDeactivationState::~UdpCarrierDeactivationState() = default;

void UdpCarrierDeactivationState::FillFromCollector(const FlushEntries& entries,
                                                    std::uint32_t lastReceivedGlobalId)
{
    m_LastReceivedGlobalId = lastReceivedGlobalId;
    m_Entries = entries;
    m_FlushCommands = BuildFlushSendBufferCommands(entries, &m_LeftOut);
}

void UdpCarrierDeactivationState::TakeHandlers(std::vector<CompletionHandler>& completions,
                                               std::vector<CompletionHandler>& acks)
{
    const auto tooLong = error::make_error_code(error::length_too_long);
    for (const UdpCmdBufferPtr& buffer : m_LeftOut)
    {
        PostCompletion(buffer->GetCompletionHandler(), tooLong);
        PostCompletion(buffer->GetAckHandler(), tooLong);
    }
    for (const auto& entry : m_Entries)
    {
        for (auto [from, to] : {std::make_pair(&entry.second->GetCompletionHandler(), &completions),
                                std::make_pair(&entry.second->GetAckHandler(), &acks)})
        {
            if (*from)
            {
                to->push_back(std::move(*from));
                *from = nullptr;
            }
        }
    }
    m_Entries.clear();
    m_LeftOut.clear();
}

void UdpCarrierDeactivationState::DiscloseStateToCarrier(const std::shared_ptr<Carrier>& newCarrier)
{
    std::vector<CompletionHandler> completions;
    std::vector<CompletionHandler> acks;
    TakeHandlers(completions, acks);
    if (m_FlushCommands.empty())
    {
        klhelper::Log(
            L"UdpCarrierDeactivationState::DiscloseStateToCarrier: empty send buffer is "
            L"not flushed",
            klhelper::LogLevelInfo);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"UdpCarrierDeactivationState::DiscloseStateToCarrier: flush "
                                      L"send buffer to partner (%1% commands)") %
                      m_FlushCommands.size(),
                  klhelper::LogLevelInfo);
    std::vector<klhelper::CCommand> commands = std::move(m_FlushCommands);
    m_FlushCommands.clear();
    // Queued at once on the strand: sends that waited for the switch follow.
    auto shared = std::make_shared<std::vector<klhelper::CCommand>>(std::move(commands));
    newCarrier->SendCmdsInternal(shared, 0, shared->size(), CallEach(std::move(completions)),
                                 CallEach(std::move(acks)));
}

void UdpCarrierDeactivationState::ProcessRemoteDeactivationState(const klhelper::CCommand& command,
                                                                 RemoteSession& session)
{
    try
    {
        CheckValidFlushSendBufferCmd(command);
        ProcessCmdUdpFlushSendBuffer(command, session);
    }
    catch (const klhelper::CException& exception)
    {
        klhelper::LogException(klhelper::LogFormat(L"UdpCarrierDeactivationState[%1%]::"
                                                   L"ProcessRemoteDeactivationState") %
                                   session.GetObjectNumber(),
                               exception);
    }
}

void UdpCarrierDeactivationState::ProcessCmdUdpFlushSendBuffer(const klhelper::CCommand& command,
                                                               RemoteSession& session)
{
    klhelper::Log(klhelper::LogFormat(L"UdpCarrierDeactivationState[%1%]::"
                                      L"ProcessCmdUdpFlushSendBuffer") %
                      session.GetObjectNumber(),
                  klhelper::LogLevelInfo);
    FlushSendBufferCommand flush = ReadFlushSendBufferCmd(command);
    for (std::size_t i = 0; i < flush.commands.size(); ++i)
    {
        const std::uint32_t id = flush.globalIds[i];
        if (IsPacketNumberAfter(id, m_LastReceivedGlobalId))
        {
            session.ProcessCommand(flush.commands[i], CarrierType_UdpToPartner);
            if (const auto carrier =
                    std::dynamic_pointer_cast<UdpCarrier>(session.GetCarrier(GetCarrierType())))
            {
                // Its datagram may still be held behind a gap, or come late.
                carrier->SkipDeliveredThrough(id);
            }
        }
        else
        {
            klhelper::Log(klhelper::LogFormat(L"UdpCarrierDeactivationState[%1%]: ignore "
                                              L"globalID %2%") %
                              session.GetObjectNumber() % id,
                          klhelper::LogLevelWarning);
        }
    }
    if (flush.commands.size() != flush.globalIds.size())
    {
        throw klhelper::CException(
            "ProcessCmdUdpFlushSendBuffer: globalIDs.size() != #parsed ccmds");
    }
    if (flush.complete)
    {
        klhelper::Log(klhelper::LogFormat(L"UdpCarrierDeactivationState[%1%]::"
                                          L"ProcessCmdUdpFlushSendBuffer: partner successfully "
                                          L"flushed UDP send buffer") %
                          session.GetObjectNumber(),
                      klhelper::LogLevelInfo);
    }
}

}  // namespace klasiolib
