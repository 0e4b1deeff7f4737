#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klshared
{
class CConnectParam;
}

namespace klgui
{

// The commands of the connecting side's login: the connect command to the
// network side and its answer, the session information exchanged with the
// partner, the answer to a challenge, the login-complete command and the
// reports after a successful login. Readers take outside input and never
// throw: a missing or wrongly sized parameter counts as absent.
//
// Stateless; any thread (the connect parameters belong to the caller).
namespace loginclient
{

constexpr std::uint32_t kSessionInfoChannelFlags = 128;
// The result text of a connect attempt that the network side built.
constexpr const wchar_t* kConnectSuccess = L"Success";
constexpr const wchar_t* kConnectIpcTimeout = L"ConnectFinished IPC timeout";
constexpr const wchar_t* kConnectIpcCanceled = L"ConnectFinished IPC canceled";

// Password kinds of the authentication answer (parameter 26).
enum PasswordKind : std::uint32_t
{
    PasswordKindNormal = 0,
    PasswordKindConnectionFile = 2,
    PasswordKindMeeting = 3
};

// Connect command (type 2, class 2) for the network side.
klhelper::BCommand BuildConnectCommand(const klshared::CConnectParam& param,
                                       klhelper::ISettings& settings);
// Takes the answer's values into the connect parameters (partner ID, action
// ID, session values, partner client ID, waiting-room text, a meeting's
// identifier) and answers the result text (parameter 8). `channelFlag` receives parameter 9 when
// present.
std::wstring ApplyConnectAnswer(const klhelper::BCommand& answer, klshared::CConnectParam& param,
                                bool& hasChannelFlag, bool& channelFlag);

// Session-information request (type 49) for partners of version 5 or newer.
klhelper::BCommand BuildSessionInfoRequest(const klshared::CConnectParam& param,
                                           klhelper::ISettings& settings, bool channelFlag);
// Takes the partner's session information into the connect parameters; a
// new connection mode (parameter 14) is set with its quality settings.
void ApplySessionInfoAnswer(const klhelper::BCommand& answer, klshared::CConnectParam& param);

// MD5 over the challenge followed by `text` as UTF-16LE without terminator
// (nothing appended for an empty text).
klhelper::ByteArrayTuple ChallengeDigest(const klhelper::ByteArrayTuple& challenge,
                                         const std::wstring& text);

// Login complete (type 13): parameter 0 = the connection mode.
klhelper::BCommand BuildLoginComplete(std::uint32_t mode);
// Connection report (type 3, class 2) after a successful login.
klhelper::BCommand BuildConnectionReport(const klshared::CConnectParam& param,
                                         std::uint32_t sessionID,
                                         const std::wstring& ownDisplayName);
// Account connection report (type 23, class 2), sent after the connection
// report for the signed-in account (or an instant-support session): the
// account, the connection kind by mode (none for modes without one), the
// partner's texts, the operating-system user and the partner codes.
klhelper::BCommand BuildAccountConnectionReport(const klshared::CConnectParam& param,
                                                std::uint32_t sessionID, std::uint32_t accountID,
                                                std::uint32_t accountValue,
                                                const std::wstring& osUserName);
// Whether the account connection report goes out: for an instant-support
// session, or for a signed-in account with an ID and a value in remote
// control or remote support.
bool SendsAccountConnectionReport(const klshared::CConnectParam& param, bool signedIn,
                                  std::uint32_t accountID, std::uint32_t accountValue);
// Main-window notice (type 44, class 1) to the interface's own address.
klhelper::BCommand BuildMainWindowNotice();

}  // namespace loginclient
}  // namespace klgui
