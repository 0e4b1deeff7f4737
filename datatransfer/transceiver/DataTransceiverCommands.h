#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

// The command types of the data transceiver (class 4).
enum DataTransceiverCommandType : std::uint8_t
{
    KLCmdDataTransceiverInit = 61,
    KLCmdDataTransceiverInfos = 62,
    KLCmdDataTransceiverChunks = 63,
};

// A typed session command: the typed constructor (class 4 in parameter 254,
// the value in parameter 245). It adds no fields; it only gives each command
// kind its own class.
template <std::uint8_t Type>
class Command : public BCommand
{
public:
    explicit Command(std::uint32_t value) : BCommand(Type, value) {}
};

}  // namespace klhelper

// The wire forms of the three data-transceiver commands. Each form is a plain
// record with a writer (`Build`) and a reader (`Read`); readers never throw
// and answer nothing for a command that their rules make void. A u32 reads
// from the first four bytes of a parameter of at least four bytes.
namespace kldatatransceiver
{

// Parameter 245 of the typed data-transceiver commands.
constexpr std::uint32_t kDataTransceiverRoutingValue = 2;
// The session-channel flags of control commands and of stream chunks.
constexpr std::uint32_t kControlCommandFlags = 136;
constexpr std::uint32_t kStreamChunkFlags = 72;

// Fields that more than one of the commands carry.
constexpr std::uint8_t kParamTransceiverId = 1;
// u16: how a group or an instance is announced.
constexpr std::uint8_t kParamAnnouncement = 244;

// The u32 of a parameter of at least four bytes.
std::optional<std::uint32_t> ReadAtLeastU32(const klhelper::BCommand& command, std::uint8_t number);

// Type 61: a data transceiver starts on the partner.
struct DataTransceiverInit
{
    static constexpr std::uint8_t kParamInstanceClass = 2;
    static constexpr std::uint8_t kParamVersion = 3;

    std::uint32_t dataTransceiverId = 0;  // never 0
    std::wstring version = L"2.0";
    std::uint8_t instanceClass = 0;  // 1 file box, 2 send-file
    bool announcedAgain = false;     // the announcement 1 when set

    std::shared_ptr<klhelper::BCommand> Build() const;
    // Void (nothing) without a DT id or with DT id 0; the class reads 0 when
    // absent. The version is read as well, empty when absent.
    static std::optional<DataTransceiverInit> Read(const klhelper::BCommand& command);
};

// Type 62, file-list form: the sender's offered files.
struct DataTransceiverFileList
{
    static constexpr std::uint8_t kParamGroup = 3;

    std::uint32_t dataTransceiverId = 0;
    klhelper::ByteArrayTuple group;  // serialised group version 3

    std::shared_ptr<klhelper::BCommand> Build() const;
};

// Type 62, detailed-group form: the entries of one offered group.
struct DataTransceiverDetailedGroup
{
    static constexpr std::uint8_t kParamGroupId = 5;
    static constexpr std::uint8_t kParamGroup = 6;
    static constexpr std::uint8_t kParamFirstEntryId = 246;

    std::uint32_t firstEntryId = 0;
    std::uint32_t dataTransceiverId = 0;
    std::uint32_t groupId = 0;
    std::uint16_t announcement = 1;  // 1 first, 4 after a reset
    klhelper::ByteArrayTuple group;  // serialised group version 3

    std::shared_ptr<klhelper::BCommand> Build() const;
};

// A received type-62 command: a file list when its group holds a valid
// serialised group, else a detailed group when it has a group ID.
struct DataTransceiverInfos
{
    std::optional<DataTransceiverFileList> fileList;
    std::optional<DataTransceiverDetailedGroup> detailedGroup;

    static DataTransceiverInfos Read(const klhelper::BCommand& command);
};

// Type 63: data, end codes, requests and acknowledgements of transmissions.
struct DataTransceiverChunks
{
    static constexpr std::uint8_t kFinFileOk = 1;
    static constexpr std::uint8_t kFinFileAccess = 2;
    static constexpr std::uint8_t kFinNoData = 3;

    static constexpr std::uint8_t kParamTransmission = 2;
    static constexpr std::uint8_t kParamRequestIndex = 3;
    static constexpr std::uint8_t kParamData = 4;
    static constexpr std::uint8_t kParamAcknowledge = 5;
    static constexpr std::uint8_t kParamFinRequest = 6;
    static constexpr std::uint8_t kParamFinSession = 7;
    static constexpr std::uint8_t kParamRequestFormat = 8;
    static constexpr std::uint8_t kParamRecords = 9;
    static constexpr std::uint8_t kParamPrivateValue = 100;
    static constexpr std::uint8_t kParamOptionsKind = 101;
    static constexpr std::uint8_t kParamStream = 246;

    std::optional<std::uint32_t> streamId;
    std::optional<std::uint32_t> dataTransceiverId;
    std::uint32_t transmissionId = 0;  // required
    std::optional<std::uint8_t> privateValue;
    std::optional<std::uint8_t> optionsKind;        // 2 classic file transfer, 3 clipboard
    klhelper::ByteArrayTuple data;                  // omitted when empty
    std::vector<klhelper::ByteArrayTuple> records;  // omitted when empty
    std::optional<std::uint8_t> finRequest;
    std::optional<std::uint8_t> finSession;
    std::optional<std::uint32_t> requestIndex;
    std::optional<std::uint32_t> requestFormat;  // absent: all ones
    bool acknowledge = false;                    // sent as 0 when set

    std::shared_ptr<klhelper::BCommand> Build() const;
    // Nothing without a transmission identifier; a malformed record list
    // reads as empty.
    static std::optional<DataTransceiverChunks> Read(const klhelper::BCommand& command);
};

}  // namespace kldatatransceiver
