#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/wire/session/LoginInfoFields.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// The partner login's dialogue: session commands (class 4) between the login
// server of the receiving side and the login client of the connecting side,
// built without a request reference. These are the command types, the
// numbers and values of their parameters, and the few readers and builders
// both ends share. The readers take partner input: they never throw and
// treat a wrongly sized parameter as absent.
//
// Stateless; any thread.
namespace login
{

constexpr std::uint8_t kLoginCommandClass = 4;

enum LoginCommandType : std::uint8_t
{
    KLCmdAuthenticate = 5,
    KLCmdConnectionMode = 13,
    KLCmdShowMessage = 47,
    KLCmdInfoBeforeAuthentication = 49,
    KLCmdNegotiateVersion = 53
};

// KLCmdNegotiateVersion.
namespace version
{
constexpr std::uint8_t kText = 1;  // 12 bytes "KL %03d.%03d", zero-padded
constexpr std::uint8_t kExtraText = 2;
constexpr std::size_t kTextLength = 12;
constexpr int kOwnMajor = 10;
constexpr int kOwnMinor = 0;
}  // namespace version

// KLCmdInfoBeforeAuthentication: LoginInfoFields.h.

// KLCmdShowMessage.
namespace message
{
constexpr std::uint8_t kKind = 1;
constexpr std::uint8_t kText = 2;
}  // namespace message

enum ShowMessageKind : std::uint32_t
{
    MessageIncompatibleVersion = 1,
    MessageNoInterfaceForFileTransfer = 2,
    MessageVideoChatBlocked = 5,
    MessageFileSendingDenied = 8,
    // A kind the connecting side keeps no text of its own for: it shows the
    // text as sent (a reason this side words itself).
    MessageTextAsSent = 100
};

// KLCmdAuthenticate.
namespace auth
{
// Server to client.
constexpr std::uint8_t kChallenge = 0;  // 17 random bytes
constexpr std::uint8_t kResult = 2;     // u32: 1 authenticated, 0 failed
constexpr std::uint8_t kAttemptsLeft = 3;
constexpr std::uint8_t kRejectionReason = 4;
constexpr std::uint8_t kBlockSecondsLeft = 5;
constexpr std::uint8_t kAlwaysZero = 10;
constexpr std::uint8_t kAuthenticationLevel = 12;
constexpr std::uint8_t kLastFailure = 14;
constexpr std::uint8_t kSRPFollows = 23;
constexpr std::uint8_t kSRPIdentifier = 24;
constexpr std::uint8_t kAcceptedTypes = 25;  // consecutive u32 LE
// One byte each: authenticated, and the server now restarts with elevated
// rights (with kNoReconnect: the client does not connect again); the
// server's elevation was refused; a flag the client keeps with the password.
constexpr std::uint8_t kRestartsElevated = 9;
constexpr std::uint8_t kNoReconnect = 17;
constexpr std::uint8_t kElevationRefused = 15;
constexpr std::uint8_t kPasswordFlag = 11;
// Client to server.
constexpr std::uint8_t kPasswordResponse = 1;
constexpr std::uint8_t kOperatingSystemLogin = 6;
constexpr std::uint8_t kControlPassword = 13;
constexpr std::uint8_t kRestoreResponse = 16;
constexpr std::uint8_t kOneTimeResponse = 18;
constexpr std::uint8_t kUsedType = 26;
constexpr std::uint8_t kCancel = 28;
// SRP, both directions.
constexpr std::uint8_t kSRPClientData = 19;
constexpr std::uint8_t kSRPServerChallenge = 20;
constexpr std::uint8_t kSRPSalt = 21;
constexpr std::uint8_t kSRPClientSecret = 22;
constexpr std::size_t kChallengeLength = 17;
}  // namespace auth

enum AuthenticationType : std::uint32_t
{
    AuthenticationInvalid = 0,
    AuthenticationPassword = 1,
    AuthenticationControlPassword = 2,
    AuthenticationMeetingPassword = 3,
    AuthenticationRestoreToken = 4,
    AuthenticationOneTimePassword = 5,
    AuthenticationOperatingSystem = 6,
    AuthenticationPublicKey = 7,
    AuthenticationNearby = 8
};

// Why the server refuses before authenticating (parameter 4); other values
// are the rejection codes of a confirmation configuration.
enum RejectionReason : std::uint32_t
{
    RejectNotAccepted = 1,
    RejectDirectLan = 2,
    RejectListed = 3,
    RejectConfirmationNotAllowed = 4,
    RejectNotVisible = 6,
    RejectIncompatible = 7,
    RejectFileSharing = 12,
    RejectAccountNotVerified = 13
};

// Reason of the last failure in a repeated challenge (parameter 14).
enum FailureReason : std::uint32_t
{
    FailureWrongPassword = 0,
    FailureMachinePasswordForMeeting = 2,
    FailurePublicKeyRefused = 3
};

// KLCmdConnectionMode.
namespace mode
{
constexpr std::uint8_t kMode = 0;
}

// The account server's check of a partner's login token, asked through the
// service (class 26, type 10), and its answer of the same type and class.
namespace accountcheck
{
constexpr std::uint8_t kClass = 26;
constexpr std::uint8_t kType = 10;
constexpr std::uint8_t kParamAccount = 1;
// u32: the token's parameter 10.
constexpr std::uint8_t kParamTokenValue = 2;
// Bytes: the serialised token and its signature.
constexpr std::uint8_t kParamToken = 3;
constexpr std::uint8_t kParamSignature = 4;
// The answer's u32: 0 the token's account is confirmed.
constexpr std::uint8_t kParamResult = 1;
}  // namespace accountcheck

// The interface's warning about an incoming partner (class 1, type 67) and
// the user's answer of the same type.
namespace connectionwarning
{
constexpr std::uint8_t kClass = 1;
constexpr std::uint8_t kType = 67;
// u32: what is asked, kKindConnectionWarning.
constexpr std::uint8_t kParamKind = 1;
constexpr std::uint32_t kKindConnectionWarning = 34;
// The answer: u32 1 lets the partner in; one byte, set when the user marked
// the partner.
constexpr std::uint8_t kParamDecision = 1;
constexpr std::uint8_t kParamMarked = 2;
}  // namespace connectionwarning

// The report to the account server of a partner the user turned away after
// a warning (class 27, type 1), sent over the secure network.
namespace blockedpartner
{
constexpr std::uint8_t kClass = 27;
constexpr std::uint8_t kType = 1;
constexpr std::uint8_t kParamRequestNumber = 1;
constexpr std::uint8_t kParamPartner = 2;
}  // namespace blockedpartner

// The partner's answer to a remote check of the black and white lists
// (type 76).
namespace listcheck
{
constexpr std::uint8_t kAnswerType = 76;
// Text: the check the answer belongs to.
constexpr std::uint8_t kParamGuid = 1;
// One byte: not 0 when the lists let the partner in.
constexpr std::uint8_t kParamVerdict = 5;
}  // namespace listcheck

// A command of the login: the type with class 4 and nothing else.
klhelper::BCommand CreateLoginCommand(LoginCommandType type);
// Whether the command is a login command of that type (class 4).
bool IsLoginCommand(const klhelper::BCommand& command, LoginCommandType type);
// A KLCmdAuthenticate with the cancel flag set.
bool IsCancel(const klhelper::BCommand& command);

// The version text of parameter 1 for the numbers: "KL 010.000" and two
// zero bytes.
std::string FormatVersionText(int major, int minor);
// KLCmdNegotiateVersion carrying the version of this program.
klhelper::BCommand CreateVersionCommand();

enum class VersionParse
{
    Parsed,
    WrongLength,  // parameter 1 absent or not 12 bytes
    OldPartner,   // a partner of the first generation ("RFB")
    Unknown       // the numbers do not parse
};
struct PartnerVersion
{
    VersionParse result = VersionParse::WrongLength;
    int major = 0;
    int minor = 0;
    // The parameter as text, up to its first zero byte (for the log).
    std::string text;
};
// Reads parameter 1 as "KL %3d.%3d" (up to three digits each, so one-digit
// numbers parse too).
PartnerVersion ParseVersionCommand(const klhelper::BCommand& command);

// Parameter 25 of a challenge: the list as consecutive u32 LE.
void SetAcceptedTypes(klhelper::BCommand& command, const std::vector<std::uint32_t>& types);
// The list; a parameter whose length is not a multiple of 4 reads as empty.
std::vector<std::uint32_t> GetAcceptedTypes(const klhelper::BCommand& command);

// One byte 0 or 1.
void AddBool(klhelper::BCommand& command, std::uint8_t number, bool value);

}  // namespace login
}  // namespace klshared
