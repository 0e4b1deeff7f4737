#include "network/sessions/members/CCommandSender.h"

#include <boost/system/error_code.hpp>

#include "core/wire/CCommand.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/registry/SessionSetup.h"
#include "transport/base/AsioLibError.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{

namespace
{
void CompleteBoth(const CCommandSender::Completion& sent,
                  const CCommandSender::Completion& acknowledged,
                  const boost::system::error_code& error)
{
    if (sent)
    {
        sent(error);
    }
    if (acknowledged)
    {
        acknowledged(error);
    }
}
}  // namespace

CCommandSender::CCommandSender(KLSessionInformation& session)
    : KLSessionInformationMember(session),
      m_preSend(std::make_unique<CommandSignal>()),
      m_filter(std::make_unique<FilterSignal>()),
      m_postSend(std::make_unique<CommandSignal>())
{
}

CCommandSender::~CCommandSender() = default;

void CCommandSender::SendCommand(const klhelper::CCommand& command, int priority)
{
    SendCommand(command, nullptr, nullptr, priority);
}

void CCommandSender::SendCommand(const klhelper::CCommand& command, Completion sent,
                                 Completion acknowledged, int priority)
{
    (*m_preSend)(command);
    if ((*m_filter)(command))
    {
        CompleteBoth(sent, acknowledged, boost::system::error_code());
        return;
    }
    const auto& setup = GetSession().setup;
    const auto transport = setup ? setup->remoteSession.lock() : nullptr;
    if (!transport)
    {
        CompleteBoth(sent, acknowledged,
                     klasiolib::error::make_error_code(klasiolib::error::no_gateway_session));
        return;
    }
    transport->PostCmd(command, std::move(sent), std::move(acknowledged),
                       static_cast<std::uint32_t>(priority));
    (*m_postSend)(command);
}

}  // namespace klnetwork
