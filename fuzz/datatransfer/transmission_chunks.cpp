// Chunks commands of a partner handed to the transmission source and sink of
// a private stream, with a sender and a receiver registered under the
// command's transmission, and the attached records read back: what a record
// parses to must serialise to the same bytes.
#include <cstdint>
#include <cstring>

#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/options/ParticipantOptionsClipboard.h"
#include "datatransfer/transceiver/transmission/AckDataBuffer.h"
#include "datatransfer/transceiver/transmission/ends/DataReceiver.h"
#include "datatransfer/transceiver/transmission/ends/DataSender.h"
#include "datatransfer/transceiver/transmission/ends/DataTransmissionSink.h"
#include "datatransfer/transceiver/transmission/ends/DataTransmissionSource.h"
#include "datatransfer/transceiver/transmission/items/ExtendedData.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using namespace kldatatransceiver;

// Every command record gets its own source, sink, sender and receiver in ProcessChunkCommand,
// which hands the command to both ends, checks the records in parameters 4 and 9 through
// CheckRecord, then reads the receiver's buffer. The source used here drops requests for data, so
// nothing has to supply any.
class IgnoringSource : public DataTransmissionSource
{
public:
    using DataTransmissionSource::DataTransmissionSource;
    void SourceRequestData(std::uint32_t, std::uint32_t, std::uint32_t) override {}
};

void CheckRecord(const klhelper::ByteArrayTuple& record)
{
    // A record that Parse refuses with CException counts as handled, so one refused record does
    // not keep the caller from checking the next.
    try
    {
        const ExtendedData item = ExtendedData::Parse(record);
        const auto again = item.Serialize();
        // The length check must come first, as it keeps memcmp inside the record. Bytes left over
        // are allowed: a 20-byte record whose item serialises to 12 passes if its first 12 bytes
        // match.
        klfuzz::Require(again.Length() <= record.Length());
        klfuzz::Require(std::memcmp(again.Data(), record.Data(), again.Length()) == 0);
    }
    catch (const klhelper::CException&)
    {
    }
}

void ProcessChunkCommand(const klhelper::BCommand& command)
{
    const auto options = std::make_shared<ParticipantOptionsClipboard>(nullptr);
    // Sender and receiver are registered under the command's own number, or 0 if none can be read.
    const std::uint32_t id = ReadAtLeastU32(command, 2).value_or(0);
    auto source = std::make_shared<IgnoringSource>(options);
    source->AddSender(id, std::make_shared<DataSender>(id, options, 1, 2));
    auto sink = std::make_shared<DataTransmissionSink>(options);
    auto receiver = std::make_shared<DataReceiver>(id, options, 1, 2);
    receiver->ReceiverStart(id, receiver->GetControl());
    sink->AddReceiver(id, receiver);

    source->SourceProcessCommand(command);
    sink->SinkProcessCommand(command);
    CheckRecord(command.GetParam(4));
    if (command.HasParam(9))
    {
        for (const auto& record : command.GetParamVectorOfByteArray(9).second)
        {
            CheckRecord(record);
        }
    }
    if (const auto buffer = receiver->GetBuffer())
    {
        std::uint8_t out[256];
        std::uint32_t status = 0;
        // Set before the read, so that asking for 256 bytes does not wait for data that no other
        // call here will deliver.
        buffer->SetWaitLimit(std::chrono::milliseconds(0));
        buffer->Read(sizeof(out), out, status);
    }
    sink->StopAll();
    source->StopAll();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::ForEachCommandRecord(data, size, 4, ProcessChunkCommand);
    return 0;
}
