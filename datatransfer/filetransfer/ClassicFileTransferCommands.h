#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/session/ClassicFileTransferVocabulary.h"

namespace klhelper
{
class BCommand;
}

// The dialogue of the classic file transfer: commands of the types 200 to
// 255 between a client that browses and asks and a server that answers,
// sends and receives. This file holds its forms as tables (commands and
// the widths of their parameters), the envelope every command carries, the
// path-list text and a reader and writer of the parameters by their widths.
// The threads that hold the dialogue build on it; the numbers themselves
// are in ClassicFileTransferVocabulary.h, where the network side reaches
// them too.
namespace kldatatransceiver
{
namespace classic
{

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
