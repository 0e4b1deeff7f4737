#pragma once

#include <cstdint>

namespace klhelper
{
// The fields of the link's own control commands (class 1), named once for
// the network side's IPC server and the endpoints of the other processes.
// The command types, and the authentication's challenge and digest, are
// those of IpcLinkVocabulary.h. The values are the
// wire format and must not change.
namespace ipccontrol
{

// A process's registration (Control_InitIPC).
namespace initipc
{
constexpr std::uint8_t kProcessId = 1;
constexpr std::uint8_t kProcessType = 2;
// One byte: the process runs as root.
constexpr std::uint8_t kRunsAsRoot = 3;
// One byte, always 0 from this system's processes.
constexpr std::uint8_t kFlag = 13;
// The program's major and minor version and build number, as text.
constexpr std::uint8_t kMajorVersion = 9;
constexpr std::uint8_t kMinorVersion = 10;
constexpr std::uint8_t kBuildNumber = 11;
// From an external-API process instead of the three version texts: the
// revision of the API it speaks.
constexpr std::uint8_t kExternalApiRevision = 8;
// The interface's description of itself: the settings' version text, the
// running module's code, the interface language, one byte that hides the
// online state, and the two feature masks.
constexpr std::uint8_t kSettingsVersion = 4;
constexpr std::uint8_t kModule = 5;
constexpr std::uint8_t kLanguage = 6;
constexpr std::uint8_t kHideOnlineState = 7;
constexpr std::uint8_t kSupportedFeatures = 14;
constexpr std::uint8_t kSupportedFeatures2 = 15;
// The OS session is the link's own ParamOsSession.
}  // namespace initipc

// The answer to a registration (Control_InitIPC_Response).
namespace initipcresponse
{
constexpr std::uint8_t kProcessType = 1;
// The network side's mask of the process types running in the OS session.
constexpr std::uint8_t kRunningProcesses = 3;
constexpr std::uint8_t kProcessId = 4;
// One byte: the answering process runs as root.
constexpr std::uint8_t kRunsAsRoot = 5;
// The link's protocol revision.
constexpr std::uint8_t kRevision = 6;
// One byte, from the network side to an interface: the service started it.
constexpr std::uint8_t kStartedByService = 7;
constexpr std::uint8_t kMajorVersion = 8;
constexpr std::uint8_t kMinorVersion = 9;
constexpr std::uint8_t kBuildNumber = 10;
// One byte, read as a flag of the peer; never written by this system.
constexpr std::uint8_t kFlag = 13;
}  // namespace initipcresponse

// The end of a link (Control_DisconnectIPC).
namespace disconnectipc
{
// The reason (ipclink::DisconnectReason), and its name as text.
constexpr std::uint8_t kReason = 1;
constexpr std::uint8_t kReasonName = 7;
// The type of the process whose link ended.
constexpr std::uint8_t kProcessType = 2;
// The network side's refusal of a registration also carries its version
// texts and the link's protocol revision.
constexpr std::uint8_t kMajorVersion = 3;
constexpr std::uint8_t kMinorVersion = 4;
constexpr std::uint8_t kBuildNumber = 5;
constexpr std::uint8_t kRevision = 6;
}  // namespace disconnectipc

// A setting offered from one process to another (Control_Setting): the key,
// and its value written with its type descriptor.
namespace setting
{
constexpr std::uint8_t kKey = 1;
constexpr std::uint8_t kValue = 2;
constexpr std::uint8_t kValueType = 5;
}  // namespace setting

// Control_Echo: set on the answer.
namespace echo
{
constexpr std::uint8_t kIsAnswer = 1;
}  // namespace echo

// Control_RemovePartnerText: which stored partner text to forget.
namespace removepartnertext
{
constexpr std::uint8_t kPartner = 1;
constexpr std::uint8_t kSlot = 2;
}  // namespace removepartnertext

// Control_OSSessionValue: a value the terminal server keeps for the
// sender's OS session.
namespace ossessionvalue
{
constexpr std::uint8_t kValue = 1;
}  // namespace ossessionvalue

// Control_StatisticsValue: a session statistics slot and its 64-bit value,
// or its text when there is no value.
namespace statisticsvalue
{
constexpr std::uint8_t kSlot = 1;
constexpr std::uint8_t kValue = 2;
constexpr std::uint8_t kText = 3;
}  // namespace statisticsvalue

// Control_MainWindowCreated: the interface's main-window requests.
namespace mainwindow
{
// What is asked for (kShowWindow and on).
constexpr std::uint8_t kRequest = 1;
// The process mask that gets the answer to kAnswerVisibility.
constexpr std::uint8_t kAnswerMask = 2;
// One byte in the answer: the main window is visible.
constexpr std::uint8_t kVisible = 3;
// With kStoreIdentifiers: two identifiers that the shared layer keeps
// until the link ends.
constexpr std::uint8_t kFirstIdentifier = 4;
constexpr std::uint8_t kSecondIdentifier = 5;

constexpr std::uint32_t kShowWindow = 0;
constexpr std::uint32_t kInAppMessage = 1;
constexpr std::uint32_t kAnswerVisibility = 2;
constexpr std::uint32_t kStoreIdentifiers = 3;
// To the network side: the interface's main window exists after a remote
// reboot, so the online notifications may go out.
constexpr std::uint32_t kCreatedAfterReboot = 4;
constexpr std::uint32_t kMinimize = 5;
}  // namespace mainwindow

// Control_ProxyPassword: the network side asks the interface for a proxy's
// credentials, and the interface answers with the same type.
namespace proxypassword
{
// The request: the proxy's address, the text shown, the known user and
// password, and when the request expires (basic ISO 8601 text).
constexpr std::uint8_t kProxy = 1;
constexpr std::uint8_t kText = 2;
constexpr std::uint8_t kUser = 4;
constexpr std::uint8_t kPassword = 5;
constexpr std::uint8_t kExpiry = 6;
// The answer: confirmed (u32, an old sender writes one byte), user and
// password, and one byte: remember the credentials.
constexpr std::uint8_t kConfirmed = 3;
constexpr std::uint8_t kRemember = 7;
}  // namespace proxypassword

// Control_ProxySettings: the system's proxies as "host:port" texts, or the
// proxy the user chose: its type (u32: 0, 1 or 2), "host:port", user and
// password, the last three empty but for type 2.
namespace proxysettings
{
constexpr std::uint8_t kProxies = 1;
constexpr std::uint8_t kType = 2;
constexpr std::uint8_t kAddress = 3;
constexpr std::uint8_t kUser = 4;
constexpr std::uint8_t kPassword = 5;
}  // namespace proxysettings

// Control_ProxyInformation: a request carries kIsRequest; the answer
// carries it false with the proxy in use.
namespace proxyinformation
{
constexpr std::uint8_t kIsRequest = 1;
constexpr std::uint8_t kType = 2;
constexpr std::uint8_t kAddress = 3;
constexpr std::uint8_t kUser = 4;
constexpr std::uint8_t kPassword = 5;
// One byte: the connection protocol allows the proxy.
constexpr std::uint8_t kProxyUsable = 6;
}  // namespace proxyinformation

// Control_BlockInformation: a record of failed logins of one ID, queried
// or updated.
namespace blockinformation
{
constexpr std::uint8_t kId = 1;
// In a query's answer the record's values; in an update the amounts added.
constexpr std::uint8_t kBlockedUntil = 2;
constexpr std::uint8_t kBlockCount = 3;
// Bool: true queries, false updates; without it the command is ignored.
constexpr std::uint8_t kQuery = 4;
// Bool in an update: remove the record.
constexpr std::uint8_t kRemove = 5;
// The failed attempts, set (not added) by an update.
constexpr std::uint8_t kFailedAttempts = 6;
// Bool: the ID is an address's record rather than a partner's.
constexpr std::uint8_t kByAddress = 7;
}  // namespace blockinformation

// Control_DataForPartner: data that the network side enciphers to a
// partner's key and hands to the master.
namespace dataforpartner
{
// Carried on to the master as its parameter 2; an invitation writes its
// sender's contact-list account there.
constexpr std::uint8_t kKind = 1;
constexpr std::uint8_t kSenderAccount = 1;
constexpr std::uint8_t kPartner = 2;
constexpr std::uint8_t kData = 3;
// Carried on to the master unchanged.
constexpr std::uint8_t kValue = 4;
constexpr std::uint8_t kValue2 = 7;
// A text to keep for the partner, and the slot it is kept in.
constexpr std::uint8_t kTextSlot = 5;
constexpr std::uint8_t kText = 6;

// The contact-list command (class 3) that carries the data to the master.
namespace master
{
constexpr std::uint8_t kType = 71;
// The network side enciphers it for the master's link.
constexpr std::uint32_t kEncryptionMode = 2;
constexpr std::uint8_t kSender = 1;
constexpr std::uint8_t kKind = 2;
constexpr std::uint8_t kPartner = 3;
constexpr std::uint8_t kData = 5;
// One byte: kEnciphered when the data is sealed to the partner's key.
constexpr std::uint8_t kMark = 6;
constexpr std::uint8_t kValue = 7;
constexpr std::uint8_t kValue2 = 8;
constexpr std::uint8_t kEnciphered = 49;
}  // namespace master
}  // namespace dataforpartner

// Control_ProviderRegistration and its answer.
namespace providerregistration
{
// 0 registers, 1 unregisters.
constexpr std::uint8_t kAction = 1;
constexpr std::uint8_t kProviderType = 2;
constexpr std::uint8_t kValue = 3;
constexpr std::uint8_t kName = 4;
// The answer's status: 1 done, 2 not sent, 3 refused.
constexpr std::uint8_t kStatus = 1;

constexpr std::uint32_t kRegister = 0;
constexpr std::uint32_t kUnregister = 1;
constexpr std::uint32_t kStatusDone = 1;
constexpr std::uint32_t kStatusNotSent = 2;
constexpr std::uint32_t kStatusRefused = 3;
}  // namespace providerregistration

// Control_SessionCount's answer.
namespace sessioncount
{
constexpr std::uint8_t kCount = 1;
}  // namespace sessioncount

// The interface's request that the service stop the file transfers of its
// incoming sessions (type kType), sent once the interface stopped its own.
namespace stopfiletransfers
{
constexpr std::uint8_t kType = 59;
// Always 1 (u32).
constexpr std::uint8_t kStop = 1;
}  // namespace stopfiletransfers

// The desktop process asks the interface to let the signed-in user confirm
// something in a box (type kType), answered with the same type.
namespace quickaccess
{
constexpr std::uint8_t kType = 26;
// The account the box is meant for (u32), 0 for whoever is signed in.
constexpr std::uint8_t kAccount = 1;
// The box, a serialised command of the fields below.
constexpr std::uint8_t kBox = 2;
// The answer (u32): 0 not for this account, 1 allowed, 2 declined.
constexpr std::uint8_t kAnswer = 3;

// The box's fields: its picture's address, the second replacement of its
// text's placeholders (the first is the account ID), its message and
// title, its sound (u32) and the account whose picture it shows (u32).
namespace box
{
constexpr std::uint8_t kImageAddress = 2;
constexpr std::uint8_t kReplacement = 3;
constexpr std::uint8_t kMessage = 4;
constexpr std::uint8_t kTitle = 5;
constexpr std::uint8_t kSound = 7;
constexpr std::uint8_t kAccountId = 9;
}  // namespace box
}  // namespace quickaccess

// Control_SubscribeRouterTime.
namespace routertimesubscription
{
constexpr std::uint8_t kAction = 1;
constexpr std::uint32_t kSubscribe = 0;
constexpr std::uint32_t kUnsubscribe = 1;
constexpr std::uint32_t kSendNow = 2;
}  // namespace routertimesubscription

// Control_RouterTime: the router's current time as basic ISO 8601 text.
namespace routertime
{
constexpr std::uint8_t kTime = 1;
}  // namespace routertime

// The terminal server's report of an OS session's last event (logon,
// logoff, lock, unlock) to the session's interface and desktop processes.
namespace sessionstatus
{
constexpr std::uint8_t kType = 39;
constexpr std::uint8_t kEvent = 1;
}  // namespace sessionstatus

// Control_InterfaceNotice: the user whose interfaces are to end.
namespace interfacenotice
{
constexpr std::uint8_t kUserId = 1;
}  // namespace interfacenotice

// Control_RunInstaller and Control_WriteFile.
namespace rootaction
{
constexpr std::uint8_t kPackage = 1;
constexpr std::uint8_t kPath = 1;
constexpr std::uint8_t kContent = 2;
}  // namespace rootaction

// Control_MessageBox: a box that another process asks the interface to
// show, or to close; a text counts as present when it is not empty.
namespace messagebox
{
// Bool: the box is shown modally.
constexpr std::uint8_t kModal = 1;
// The title and the message as texts, used when no string ID is given.
constexpr std::uint8_t kTitle = 2;
constexpr std::uint8_t kMessage = 3;
// The box's own ID, by which a close request finds it.
constexpr std::uint8_t kBoxId = 4;
constexpr std::uint8_t kIcon = 5;
// The texts of buttons 1 to 4, and their string IDs when a text is absent.
constexpr std::uint8_t kFirstButtonText = 6;
constexpr std::uint8_t kFirstButtonId = 24;
constexpr std::uint8_t kButtonCount = 4;
// A countdown in seconds (0: none), and the button it presses.
constexpr std::uint8_t kCountdown = 10;
constexpr std::uint8_t kCountdownButton = 11;
// Bool: close the box of kBoxId instead of showing one.
constexpr std::uint8_t kClose = 12;
// The process mask that gets the answer; 0: no answer.
constexpr std::uint8_t kAnswerMask = 13;
constexpr std::uint8_t kFocusButton = 14;
// The suppression check box: its title, its first state, and the setting
// that remembers a box the user chose not to see again.
constexpr std::uint8_t kSuppressionTitle = 15;
constexpr std::uint8_t kSuppressionChecked = 22;
constexpr std::uint8_t kSuppressionKey = 21;
// Bool: the partner's input is blocked while the box is open.
constexpr std::uint8_t kBlockRemoteInput = 16;
// A server message's ID; one the server message layer knows replaces the
// box.
constexpr std::uint8_t kServerMessageId = 17;
// The string IDs of the title and the message.
constexpr std::uint8_t kTitleId = 18;
constexpr std::uint8_t kMessageId = 19;
// The placeholders' replacements in the message, a list of texts.
constexpr std::uint8_t kReplacements = 20;
// Handed to the box, which does not use it.
constexpr std::uint8_t kExtraValue = 23;
// The account whose picture the box shows, and the picture's address.
constexpr std::uint8_t kAccountId = 29;
constexpr std::uint8_t kImageAddress = 30;
// The sound the box plays (u32), always sent.
constexpr std::uint8_t kSound = 28;

// The answer (type kAnswerType): the box's ID and the button pressed.
constexpr std::uint8_t kAnswerType = 10;
constexpr std::uint8_t kAnswerBoxId = 1;
constexpr std::uint8_t kAnswerButton = 2;
}  // namespace messagebox

// A server message to show (type kType), and its answer (kAnswerType): the
// button's action and a flag.
namespace servermessage
{
constexpr std::uint8_t kType = 67;
constexpr std::uint8_t kAnswerType = 68;
constexpr std::uint8_t kMessageId = 1;
constexpr std::uint8_t kAction = 1;
constexpr std::uint8_t kFlag = 2;
}  // namespace servermessage

// Control_NameCacheRequest asks the interface for the names of one numeric
// ID (kNumericId, four bytes little-endian); Control_NameCachePush answers
// with the ID (u32) and the contact's and the computer's names.
namespace namecache
{
constexpr std::uint8_t kNumericId = 1;
constexpr std::uint8_t kContactName = 2;
constexpr std::uint8_t kComputerName = 3;
}  // namespace namecache

// The name of a contact-list account another process asks the interface for
// (type 37), answered with the same type to the mask the request gives. A
// request with an account ID is answered with that account's name (the
// fallback when the list does not know it); one without, with the signed-in
// account's ID, display name and login name.
namespace accountname
{
constexpr std::uint8_t kAnswerMask = 1;
constexpr std::uint8_t kAccountId = 2;
constexpr std::uint8_t kFallbackName = 3;
constexpr std::uint8_t kDisplayName = 3;
// The asked-for account's name, or the signed-in account's login name.
constexpr std::uint8_t kName = 4;
}  // namespace accountname

}  // namespace ipccontrol
}  // namespace klhelper
