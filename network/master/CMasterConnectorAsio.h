#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/master/MasterCommand.h"
#include "network/master/MasterRequest.h"

namespace klhelper
{
class MasterResponse;
}

namespace klnetwork
{

// The login request to the master and the reading of its answer. One
// process-wide function builds the login request once a login run has
// installed it; until then a plain default request is sent.
//
// Threads: LoginUser from any thread; its handler runs on the request
// session's strand. The creator is read and replaced under a mutex.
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
};

}  // namespace klnetwork
