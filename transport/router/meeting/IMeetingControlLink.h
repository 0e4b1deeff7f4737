#pragma once

#include <cstdint>
#include <memory>

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

class CPriorizedCommandFactory;

// What the meeting routers (DataStreamRouter, CSubscriber) need of the local
// meeting control that owns them: its prioritized command factory and its
// packet counter. The meeting control of the network side implements it.
//
// Threads: any; both calls may come from several threads at once.
class IMeetingControlLink
{
public:
    virtual ~IMeetingControlLink() = default;

    // The factory of routed packets; none while the meeting control has none.
    virtual std::shared_ptr<CPriorizedCommandFactory> GetPriorizedCommandFactory() const = 0;
    // Increments the meeting's packet counter atomically and answers the new
    // value: the sequence of the next packet routed or replayed.
    virtual std::uint32_t NextPacketSequence() = 0;
};

// Appends a cached stream's packets to its cache file, each as one record
// (see StreamCacheRecords.h). Made by the meeting control, one per cached
// stream.
//
// Threads: called under the stream's DataStreamRouter lock, so it must not
// call back into that router's subscribers or wait for a participant's send.
class IStreamCacheWriter
{
public:
    virtual ~IStreamCacheWriter() = default;
    virtual void AppendPacket(const klhelper::CCommand& packet) = 0;
};

// Reads a cached stream's file for one subscriber, block by block. Made by
// the meeting control, bound to its subscriber.
//
// ReadNextBlock reads the next block into the reader's byte buffer and then
// calls the subscriber's FileWasRead with it, on any thread but never inside
// the call itself (the subscriber may ask for the next block from within
// FileWasRead). The bytes of a record cut at the block's end stay at the
// buffer's front for the next call.
class IStreamCacheReader
{
public:
    virtual ~IStreamCacheReader() = default;
    virtual void ReadNextBlock() = 0;
};

}  // namespace klasiolib
