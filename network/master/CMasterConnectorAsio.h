#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/identity/SessionIdentifier.h"
#include "core/master/MasterCommand.h"
#include "core/wire/BCommand.h"
#include "network/master/MasterRequest.h"

namespace klhelper
{
class ISettings;
class MasterResponse;
}  // namespace klhelper

namespace klnetwork
{

// The requests to the master and the reading of their answers: login and
// registration (one process-wide, replaceable function builds each request;
// until one is installed a plain default request is sent), the own public
// keys, routes to partners, instant-support sessions and meetings, the report
// of an unreachable router and the partners' public keys.
//
// Threads: the requests from any thread; each handler runs once, on the
// request session's strand, and may destroy what it likes. The creators are
// read and replaced under a mutex.
class CMasterConnectorAsio
{
public:
    struct LoginUserResponse
    {
        // -1 undecided, 0 unknown ID (register anew), 1 keep-alive with the
        // master itself, 2 keep-alive server given, 3 blocked, 4 to 6 the
        // ATT GUID answers, 7 no usable answer, 9 keys mismatch twice, 10 no
        // keep-alive server.
        std::int32_t result = -1;
        std::string keepAliveHost;
        std::uint16_t keepAlivePort = 0;
        std::wstring udpPingDestination1;
        std::wstring udpPingDestination2;
        std::wstring vpnAddress;
        std::int32_t value8 = 0;
        std::int32_t value9 = 0;
        std::int32_t clientId = 0;
        bool flag16 = false;
        std::wstring gatewayName;
        std::int32_t keyChecksum = 0;
        std::vector<std::wstring> list;
    };
    using LoginHandler = std::function<void(const LoginUserResponse&)>;

    struct RegisterUserResponse
    {
        // 0 no ID given, 1 registered, 2 renew the initiative GUID, 3 to 5
        // the ATT GUID answers, 6 no usable answer.
        std::int32_t result = 0;
        std::int32_t clientId = 0;
        std::int32_t clientIc = 0;
        std::int32_t midVersion = 0;
        std::wstring attractionGuid;
        // The caller's value, given back with result 2 only.
        std::int32_t callerValue = 0;
    };
    using RegisterHandler = std::function<void(const RegisterUserResponse&)>;
    using CommandCreator = std::function<void(klhelper::MasterCommand&)>;

    static void SetLoginCommandCreator(CommandCreator creator);
    // Builds the login request with the installed creator, or the default
    // request when none is installed.
    static klhelper::MasterCommand BuildLoginCommand();
    // The request when no creator is installed.
    static klhelper::MasterCommand DefaultLoginCommand();

    static void LoginUser(LoginHandler handler, const MasterRoute& route);
    static LoginUserResponse HandleMasterResponseLogin(klhelper::MasterResponse& answer);

    static void SetRegisterCommandCreator(CommandCreator creator);
    static klhelper::MasterCommand BuildRegisterCommand();
    static void CreateRegisterCommand(klhelper::MasterCommand& command);
    static void RegisterUser(RegisterHandler handler, const MasterRoute& route,
                             std::int32_t callerValue);
    static RegisterUserResponse HandleMasterResponseRegister(klhelper::MasterResponse& answer,
                                                             std::int32_t callerValue);
    // The default registration request plus "TemporaryID" = "1" in the
    // meeting-join editions; the network side installs it as the creator.
    static void CreateRegisterCommandWithTemporaryID(klhelper::MasterCommand& command);
    // "MID" and "MIDv" of the process-wide machine identity (empty text and
    // 0 before it exists).
    static void AddMID(klhelper::MasterCommand& command);
    // Writes a new random GUID to "MIDInitiativeGUID" of the given settings.
    static void RenewMIDInitiativeGUID(klhelper::ISettings& settings);

    // The own public keys for the master: 1 stored, 2 the own key cannot be
    // exported (nothing is sent), 3 refused or failed.
    using KeyStoreHandler = std::function<void(std::int32_t)>;
    static void SetPublicKey(KeyStoreHandler handler, const MasterRoute& route);
    static void SetSignatureKey(KeyStoreHandler handler, const MasterRoute& route);
    static std::int32_t HandleMasterResponseSetKey(klhelper::MasterResponse& answer,
                                                   const wchar_t* function);

    // What the support-access fields of a route request carry; access 0
    // sends none of them.
    struct SupportAccess
    {
        std::int32_t access = 0;
        std::int32_t accountId = 0;
        std::int32_t targetBuddyId = 0;
        std::string passwordHash;  // Base64 of an MD5 digest
        std::vector<std::uint8_t> sessionSecret;
        std::int32_t sessionId = 0;
    };

    // The route answers: result 1 "CONNECT@" (a route), 2 "NOROUTE_" (no
    // route), 3 failure. The router is the text between "CONNECT@" and the
    // first "_"; the reason the text after "NOROUTE_". The numbered members
    // come from the answer's fields of that number; the bytes keep the low 8
    // bits.
    struct RouteAnswer
    {
        std::int32_t result = 0;
        std::wstring router;
        std::wstring noRouteReason;
        std::int32_t value2 = 0;
        std::int32_t value3 = 0;
        std::int32_t value4 = 0;
        std::uint8_t value9 = 0;
        std::uint8_t value6 = 0;  // field 6 / 10000
        std::int32_t value10 = 0;
        std::int32_t value11 = 0;
        std::wstring text12;
        bool flag8 = false;
        std::int32_t value13 = 0;
        std::int32_t value14 = 0;
    };

    struct RequestRouteResponse : RouteAnswer
    {
        std::wstring text7;
        std::int32_t value5 = 0;
        // The answer's binary part, only when value 5 is not 0.
        std::uint32_t binaryLength = 0;
        std::shared_ptr<std::vector<std::uint8_t>> binary;
    };
    using RequestRouteHandler = std::function<void(const RequestRouteResponse&)>;

    // Value 4, flag 8 and the command are read from every route answer, the
    // other numbered members only for a request with bit 0 of its flags.
    struct RequestInstantSupportResponse : RouteAnswer
    {
        // Parsed from the answer's binary part (empty when it holds none).
        klhelper::BCommand command;
    };
    using RequestInstantSupportHandler = std::function<void(const RequestInstantSupportResponse&)>;

    struct ConnectToMeetingResponse
    {
        // 1 "CONNECT@", 2 "NOROUTE_", 3 failure, 0 any other answer.
        std::int32_t result = 0;
        std::wstring router;
        // After "NOROUTE_" the rest; for any other answer the whole text.
        std::wstring answerText;
        std::int32_t value2 = 0;
        std::int32_t value4 = 0;
        std::uint8_t value3 = 0;
        std::uint8_t value7 = 0;
        std::int32_t value8 = 0;
        std::int32_t value9 = 0;
        klhelper::MeetingIdentifier meeting{klhelper::MeetingIdentifier::kNewMeetingText};
        std::int32_t value6 = 0;
        std::int32_t value10 = 0;
        std::int32_t value12 = 0;
        std::wstring text11;
        bool flag13 = false;
    };
    using ConnectToMeetingHandler = std::function<void(const ConnectToMeetingResponse&)>;

    // 1 "OK", 0 any other answer, 2 failure.
    using ServerUnavailableHandler = std::function<void(std::int32_t)>;

    // A partner's public key: 1 "OK" with the key, 2 any other answer, 3
    // failure.
    struct GetKeyResponse
    {
        std::int32_t result = 0;
        std::uint32_t keyLength = 0;
        std::shared_ptr<std::vector<std::uint8_t>> key;
    };
    using GetPublicKeyResponse = GetKeyResponse;
    using GetSignatureKeyResponse = GetKeyResponse;
    using GetKeyHandler = std::function<void(const GetKeyResponse&)>;

    struct MeetingJoin
    {
        std::wstring meetingId;
        std::int32_t flags = 0;  // bit 0: a password-protected join
        std::int32_t accountId = 0;
        std::int32_t accountSessionId = 0;
        std::vector<std::uint8_t> accountSessionSecret;
        std::vector<std::uint8_t> accountBody;
        std::vector<std::uint8_t> passwordBody;
        std::wstring salt;
        std::int32_t terminalUserId = 0;
    };

    // The route requests go out encrypted; the others plainly.
    static klhelper::MasterCommand MakeRequestRoute2Command(
        const std::wstring& partnerId, const std::wstring& router, const std::wstring& controlId,
        std::int32_t terminalUserId, std::int32_t connectionMode, const SupportAccess& access,
        std::int32_t actionId);
    static void RequestRoute2(const std::wstring& partnerId, const std::wstring& router,
                              const std::wstring& controlId, std::int32_t terminalUserId,
                              std::int32_t connectionMode, const SupportAccess& access,
                              std::int32_t actionId, const MasterRoute& route,
                              RequestRouteHandler handler);
    static RequestRouteResponse HandleMasterResponseRequestRoute(klhelper::MasterResponse& answer);

    static klhelper::MasterCommand MakeRequestInstantSupportCommand(
        const klhelper::GenericSessionIdentifier& session, std::int32_t flags,
        std::int32_t connectionMode, std::int32_t terminalUserId, const std::wstring& router);
    static void RequestInstantSupport(const klhelper::GenericSessionIdentifier& session,
                                      std::int32_t flags, std::int32_t connectionMode,
                                      std::int32_t terminalUserId, const std::wstring& router,
                                      const MasterRoute& route,
                                      RequestInstantSupportHandler handler);
    static RequestInstantSupportResponse HandleMasterResponseRequestInstantSupport(
        klhelper::MasterResponse& answer, std::int32_t requestFlags);

    static klhelper::MasterCommand MakeConnectToMeetingCommand(const MeetingJoin& join);
    static void ConnectToMeeting(const MeetingJoin& join, const MasterRoute& route,
                                 ConnectToMeetingHandler handler);
    static ConnectToMeetingResponse HandleMasterResponseConnectToMeeting(
        klhelper::MasterResponse& answer);

    static klhelper::MasterCommand MakeServerUnavailableCommand(const std::wstring& server,
                                                                std::int32_t actionId,
                                                                std::int32_t meetingNumber);
    // The handler may be empty.
    static void ServerUnavailable(const std::wstring& server, std::int32_t actionId,
                                  std::int32_t meetingNumber, const MasterRoute& route,
                                  ServerUnavailableHandler handler);
    static std::int32_t HandleMasterResponseServerUnavailable(klhelper::MasterResponse& answer);

    static void GetPublicKey(std::uint32_t partnerId, const MasterRoute& route,
                             GetKeyHandler handler);
    static void GetSignatureKey(std::uint32_t partnerId, const MasterRoute& route,
                                GetKeyHandler handler);
    static GetKeyResponse HandleMasterResponseGetKey(klhelper::MasterResponse& answer,
                                                     const wchar_t* function);
};

// The reachability report of the local IPC server: the master is told the
// addresses on which this machine takes web and TCP connections. Nothing
// answers the caller; a failure is only logged.
class CMasterConnectorAsioClient
{
public:
    static klhelper::MasterCommand MakePingClientCommand(const std::wstring& httpIn,
                                                         const std::wstring& tcpIn);
    static void PingClient(const std::wstring& httpIn, const std::wstring& tcpIn,
                           const MasterRoute& route);
    static void HandleMasterResponse(klhelper::MasterResponse& answer);
};

}  // namespace klnetwork
