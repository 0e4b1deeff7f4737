#pragma once

#include <cstdint>

// The numbers of the classic file transfer's dialogue: the command types 200
// to 255, their parameters and the codes they carry, one home for the
// dialogue's threads (ClassicFileTransferCommands.h holds its forms) and
// for the network side, which refuses a transfer when no interface can take
// it. The values are the wire format and must not change.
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

// The incoming session's own confirmation of the file transfer (session
// command type 29, not one of the dialogue's): one byte, set when the user
// allowed the transfer.
namespace confirmation
{
constexpr std::uint8_t kType = 29;
constexpr std::uint8_t kParamGranted = 1;
}  // namespace confirmation

}  // namespace classic
}  // namespace kldatatransceiver
