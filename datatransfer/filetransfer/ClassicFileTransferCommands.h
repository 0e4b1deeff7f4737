#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class BCommand;
}

// The dialogue of the classic file transfer: commands of the types 200 to
// 255 between a client that browses and asks and a server that answers,
// sends and receives. This file holds its vocabulary as tables (commands,
// parameters and their widths, codes), the envelope every command carries,
// the path-list text and a reader and writer of the parameters by their
// widths. The threads that hold the dialogue build on it.
namespace kldatatransceiver
{
namespace classic
{

enum CommandType : std::uint8_t
{
    KLCmdFT_RequestSession = 200,   // also KLCmdFT_Reply_Session
    KLCmdFT_RequestGetDir = 201,    // also KLCmdFT_Reply_GetDir
    KLCmdFT_RequestDownload = 202,  // the server's go-ahead of an upload too
    KLCmdFT_RequestUpload = 203,
    KLCmdFT_ReplyBeginFileTransfer = 204,
    KLCmdFT_ReplyNewFile = 205,
    KLCmdFT_ReceivedFilePackage = 206,
    KLCmdFT_SizeCount = 207,
    KLCmdFT_ReplyNewDirectory = 208,
    KLCmdFT_ReplyEndFileTransfer = 210,
    KLCmdFT_NewFolder = 211,
    KLCmdFT_Rename = 212,
    KLCmdFT_RequestDelete = 213,  // also KLCmdFT_ReplyDeleteStatus
    KLCmdFT_Cancel = 233,
    KLCmdFT_ReplyError = 253,
    KLCmdFT_Abort = 254,
    KLCmdFT_EndSession = 255,
};

// The parameters of the dialogue, one name per number (a number means the
// same in every command that carries it). The widths are those of
// ParameterWidth(); the envelope also carries BCommand::kParamCommandClass
// and BCommand::kParamRouting (kLegacyRoutingValue) or
// BCommand::kParamStreamType (the sender's file stream).
enum Parameter : std::uint8_t
{
    kParamErrorKind = 0,          // u32 ErrorKind of KLCmdFT_ReplyError
    kParamProtocol = 1,           // u32 kProtocolValue, on every command
    kParamFolder = 2,             // text: the folder a command is about
    kParamListing = 3,            // bytes: the find records of a listing
    kParamPathList = 4,           // text: the names of a selection (EncodePathList)
    kParamSystemError = 5,        // u32: the system's error code of a failure
    kParamAllowedOperations = 6,  // text: kAllowedOperations of a granted session
    kParamCode = 7,               // u32: a DeniedOperation, DeleteStatus or EndSessionReason
    kParamCount = 8,              // u32: the entries of a listing, the files of a size count
    kParamTotalBytes = 9,         // u64: the bytes of a size count
    kParamCountFinal = 10,        // byte: 1 on the last size count
    kParamPath = 11,              // text: a file's path (in a listing: the item types, u32 each)
    kParamChunk = 13,             // bytes: file data, at most kChunkSize
    kParamFileSize = 15,          // u64: the size of the file on offer
    kParamOffset = 16,            // u64: where the receiver resumes (0: from the start)
    kParamAbortWhole = 17,        // byte: 1 ends the whole transfer, 0 only the file
    kParamFileNumber = 18,        // u32: the file's number (u64 in an acknowledgement)
    kParamDecision = 20,          // u32: a Decision
    kParamPartnerValue = 21,      // u32: the partner's value in the session request and reply
    kParamFindRecord = 22,        // the file's 592-byte find record
    kParamTarget = 25,            // text: the target folder, or the new folder's path
    kParamSequence = 26,          // u32: the sender's sequence number, on every command
    kParamOldName = 27,           // text: the name before a rename
    kParamNewName = 28,           // text: the name after a rename
    kParamCrc = 29,               // u32: the CRC-32 of the file (as far as it was received)
    kParamRestart = 30,           // byte: 1 when the chunk begins the file anew
    kParamIsFolder = 31,          // byte: 1 when the item is a folder
    kParamFileTime = 32,          // u64: the file's modification time
    kParamSessionEnds = 33,       // byte: 1 on a server's 255 when the whole session ends
};

// The value of kParamProtocol on every command.
constexpr std::uint32_t kProtocolValue = 1001;
// BCommand::kParamRouting of a session without registered streams.
constexpr std::uint32_t kLegacyRoutingValue = 7;
// The most file data one chunk carries.
constexpr std::uint32_t kChunkSize = 81920;
// What kParamAllowedOperations of a granted session lists.
extern const wchar_t* const kAllowedOperations;

enum class Width
{
    Byte,
    U32,
    U64,
    Text,
    Bytes,
    FindRecord,  // 592 bytes
};

enum class Side
{
    Client,
    Server,
    Either,
    FileSender,    // the server in a download, the client in an upload
    FileReceiver,  // the other one
};

struct ParameterForm
{
    std::uint8_t number;
    Width width;
};

// One form of a command: its type, who sends it and its parameters (besides
// the envelope).
struct CommandForm
{
    std::uint8_t type;
    Side from;
    const char* name;
    std::vector<ParameterForm> parameters;
};

// Every form of the dialogue, in type order.
const std::vector<CommandForm>& CommandForms();
// The width of a parameter by its number (the table of parameters); nothing
// for a number the dialogue does not use.
std::optional<Width> ParameterWidth(std::uint8_t number);

enum ErrorKind : std::uint32_t
{
    kErrorFolderNotCreated = 0,
    kErrorProtocolValue = 1,
    kErrorDenied = 2,
    kErrorListing = 3,
    kErrorUploadTargetExists = 4,
    kErrorSourceFolder = 5,
    KLFTError_NoFiles = 6,
    kErrorEmptyNewFolder = 7,
    kErrorEmptyName = 8,
    kErrorFile = 11,
    kErrorTargetFolder = 12,
};

enum DeniedOperation : std::uint32_t
{
    kDeniedSession = 1,
    kDeniedDownload = 2,
    kDeniedUpload = 3,
    kDeniedDelete = 4,
    kDeniedRename = 5,
    kDeniedNewFolder = 6,
};

// The decision values shared by client, server and window questions.
enum Decision : std::uint32_t
{
    kDecisionNothing = 0,
    kDecisionWrite = 1,
    kDecisionResume = 3,
    kDecisionSkip = 5,
    kDecisionCancelAll = 6,
    kDecisionStopQuietly = 7,
};

enum DeleteStatus : std::uint32_t
{
    kDeleteBegan = 4,
    kDeleteEnded = 5,
    kDeleteFileRemoved = 6,
    kDeleteFolderRemoved = 7,
    kDeleteWalkError = 213,
};

enum EndSessionReason : std::uint32_t
{
    kEndByServer = 1,
    kEndByClient = 2,
};

// The markers of the running operation in an expected-command set.
enum Marker : std::uint32_t
{
    kMarkerDownload = 256,
    kMarkerNewFolder = 511,
    kMarkerRename = 767,
    kMarkerDelete = 1279,
    kMarkerUpload = 65280,
};

// The envelope: class 4 (BCommand::kParamCommandClass), kParamProtocol, the
// routing (BCommand::kParamStreamType the sender's file stream, or
// BCommand::kParamRouting = kLegacyRoutingValue without registered streams)
// and kParamSequence.
void AddEnvelope(klhelper::BCommand& command, const std::optional<std::uint32_t>& fileStream,
                 std::uint32_t sequence);

// One entry of a path list to write.
struct PathListEntry
{
    std::wstring path;
    bool isFolder = false;
};

// Each entry, "/" after a folder, the separator U+0001 U+0001; the
// terminator "CW" U+0003 U+0001 U+0002 U+0003 at the end.
std::wstring EncodePathList(const std::vector<PathListEntry>& entries);
// The entries of a path-list text, a folder's "/" kept; empty without the
// terminator.
std::vector<std::wstring> DecodePathList(const std::wstring& text);

// The parameters of a received command read by the widths of the table:
// a missing or wrongly sized number reads as absent, a malformed text as
// empty. Parameters the dialogue does not use are not read.
struct ClassicFields
{
    std::map<std::uint8_t, std::uint64_t> numbers;
    std::map<std::uint8_t, std::wstring> texts;
    std::map<std::uint8_t, klhelper::ByteArrayTuple> bytes;

    std::uint64_t Number(std::uint8_t number) const;  // 0 when absent
    std::wstring Text(std::uint8_t number) const;     // empty when absent
};

// Reads `form`'s parameters and the envelope's numbers (protocol, sequence,
// routing, stream).
ClassicFields ReadFields(const klhelper::BCommand& command, const CommandForm& form);
// The form of a command of `type` sent by `from` (Client or Server) while
// files flow from `fileSender` (the server in a download, the client in an
// upload): that direction tells the forms of 204 to 210 apart. Nothing for
// a type the side never sends.
const CommandForm* FindForm(std::uint8_t type, Side from, Side fileSender = Side::Server);
// Writes the fields by the widths of `form`.
void WriteFields(klhelper::BCommand& command, const CommandForm& form, const ClassicFields& fields);

}  // namespace classic
}  // namespace kldatatransceiver
