#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/identity/SessionIdentifier.h"
#include "network/master/CMasterConnectorAsio.h"
#include "network/sessions/outgoing/CCreateOutgoingGatewaySession.h"

namespace klnetwork
{

class CommandHandlerRouting;

// The creator of an instant-support session, found by its session code
// instead of a machine ID. Made from the interface's connect command (with
// parameter 31, the instant-support flags) it asks the master for the
// session's router ("RequestInstantSupport"); made by the instant-support
// command handler for a supporter's connection request it already knows the
// router and answers the process that registered the code. The supported
// side (flags bit 0 clear) takes the session's password verifier and texts
// from the answer and refuses an answer without verifier or salt.
//
// Threads: as the base, the I/O worker; the handler's factory posts Start.
class CCreateInstantSupportSession : public CCreateOutgoingGatewaySession
{
public:
    using Response = CMasterConnectorAsio::RequestInstantSupportResponse;

    CCreateInstantSupportSession(std::shared_ptr<klhelper::BCommand> connectCommand,
                                 std::shared_ptr<klhelper::CProcessConnector> connector);
    // For a supporter's connection request (class 21, type 2) with its meta
    // data, on behalf of the registering process.
    CCreateInstantSupportSession(const klhelper::BCommand& request,
                                 const klhelper::BCommand& metaData,
                                 std::shared_ptr<klhelper::CProcessConnector> connector,
                                 std::optional<std::int32_t> optionalValue);

    // Makes the creator for a connection request and posts its start to the
    // I/O service, so that the caller returns before the session is built.
    static void CreateForRequest(const klhelper::BCommand& request,
                                 const klhelper::BCommand& metaData,
                                 const std::shared_ptr<klhelper::CProcessConnector>& connector,
                                 std::optional<std::int32_t> optionalValue);

    void Start(const std::shared_ptr<CCreateOutgoingGatewaySession>& self) override;
    void ConnectToRemote(const std::shared_ptr<CCreateInstantSupportSession>& self,
                         const Response& answer);

protected:
    void AddConnectAnswerParameters(klhelper::BCommand& answer) override;

private:
    bool IsInitiator() const { return (m_flags & 1) != 0; }
    // False when the verifier or the salt is missing.
    bool ReadServedSideData(const klhelper::BCommand& data);
    void ConnectResult(CommandHandlerRouting* handler, klasiolib::ConnectResult result);

    Response m_answer;
    klhelper::SupportSessionIdentifier m_identifier;
    std::int32_t m_flags = 0;
    std::wstring m_sessionCode;
    std::shared_ptr<klhelper::BCommand> m_requestData;
    std::optional<std::int32_t> m_optionalValue;
};

}  // namespace klnetwork
