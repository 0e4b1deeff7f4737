#pragma once

// A fake meeting control for the meeting routers: a participant's remote
// session that records what it is given and can hold or fail the completion
// of a batch, the meeting control's packet counter and factory, and a stream
// cache held in memory, written in the cache file's record layout and read
// back in blocks of a chosen size.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/system/error_code.hpp>

#include "core/bytes/CStreamData.h"
#include "core/wire/CCommand.h"
#include "participants/CParticipant.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/base/PostCompletion.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/CPriorizedCommandFactory.h"
#include "transport/router/meeting/CSubscriber.h"
#include "transport/router/meeting/DataStreamRouter.h"
#include "transport/router/meeting/IMeetingControlLink.h"
#include "transport/sessions/IRemoteSender.h"

namespace kltest
{

// The data-stream packet type; one byte, as the cache records keep it.
constexpr std::uint16_t kDataStreamType = 107;

// The index a packet carries in its first four payload bytes, 0xFFFFFFFF for
// a shorter one.
inline std::vector<std::uint32_t> Indices(const std::vector<klhelper::CCommand>& commands)
{
    std::vector<std::uint32_t> indices;
    for (const auto& command : commands)
    {
        indices.push_back(IndexOf(command));
    }
    return indices;
}

// A participant's remote session. Every batch is recorded; its completion is
// posted with success, or with the error given to FailNextBatch, or held
// until ReleaseBatch while HoldBatches is set.
class FakeParticipantSession : public klasiolib::IRemoteSender
{
public:
    struct Sent
    {
        std::vector<klhelper::CCommand> commands;
        std::uint32_t selector = 0;
        bool hadAckHandler = false;
        // The packets as the batch shared them (none for a direct send).
        std::vector<klasiolib::SharedCommand> shared;
    };

    void SendCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                 std::uint32_t selector) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_direct.push_back({{command}, selector, static_cast<bool>(ackHandler), {}});
        klasiolib::PostCompletion(handler, {});
    }
    void SendSharedCmds(const std::vector<klasiolib::SharedCommand>& commands, Handler handler,
                        Handler ackHandler, std::uint32_t selector) override
    {
        std::vector<klhelper::CCommand> copies;
        for (const auto& command : commands)
        {
            copies.push_back(*command);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_batches.push_back({std::move(copies), selector, static_cast<bool>(ackHandler), commands});
        if (m_failNext)
        {
            m_failNext = false;
            klasiolib::PostCompletion(handler, m_failure);
        }
        else if (m_hold)
        {
            m_held.push_back(std::move(handler));
        }
        else
        {
            klasiolib::PostCompletion(handler, {});
        }
    }
    void PostCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                 std::uint32_t selector) override
    {
        SendCmd(command, std::move(handler), std::move(ackHandler), selector);
    }
    void EndSession(std::uint32_t reason) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_endReasons.push_back(reason);
    }
    std::uint64_t GetObjectNumber() const override { return 1; }

    void HoldBatches(bool hold)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = hold;
    }
    // Completes the oldest held batch.
    bool ReleaseBatch(const boost::system::error_code& error = {})
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_held.empty())
        {
            return false;
        }
        klasiolib::PostCompletion(m_held.front(), error);
        m_held.pop_front();
        return true;
    }
    void FailNextBatch(const boost::system::error_code& error)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failNext = true;
        m_failure = error;
    }

    std::vector<Sent> Batches() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_batches;
    }
    std::size_t BatchCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_batches.size();
    }
    std::vector<Sent> Direct() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_direct;
    }
    // The packets of every batch, in the order they were handed over.
    std::vector<klhelper::CCommand> AllSent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<klhelper::CCommand> all;
        for (const auto& batch : m_batches)
        {
            all.insert(all.end(), batch.commands.begin(), batch.commands.end());
        }
        return all;
    }
    std::vector<std::uint32_t> EndReasons() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_endReasons;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Sent> m_batches;
    std::vector<Sent> m_direct;
    std::deque<Handler> m_held;
    std::vector<std::uint32_t> m_endReasons;
    bool m_hold = false;
    bool m_failNext = false;
    boost::system::error_code m_failure;
};

// A cached stream's file, in memory: the writer appends records in the cache
// file's layout, written out byte by byte here.
struct FakeStreamCache : klasiolib::IStreamCacheWriter
{
    void AppendPacket(const klhelper::CCommand& packet) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        AppendRecord(bytes, static_cast<std::uint8_t>(packet.GetCommandType()), packet.GetData(),
                     packet.GetLength());
    }

    static void AppendRecord(std::vector<std::uint8_t>& out, std::uint8_t type,
                             const std::uint8_t* payload, std::uint32_t length)
    {
        const std::uint8_t header[] = {0x17, 0x24, type, static_cast<std::uint8_t>(length),
                                       static_cast<std::uint8_t>(length >> 8)};
        out.insert(out.end(), header, header + sizeof(header));
        if (length > 0)
        {
            out.insert(out.end(), payload, payload + length);
        }
    }

    std::size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bytes.size();
    }

    std::mutex mutex;
    std::vector<std::uint8_t> bytes;
};

// Reads a FakeStreamCache for one subscriber, `blockSize` bytes at a time,
// on the I/O worker. At the end of the file it waits for nothing: the
// subscriber has then replayed all there is and turns live with the next
// packet.
class FakeCacheReader : public klasiolib::IStreamCacheReader,
                        public std::enable_shared_from_this<FakeCacheReader>
{
public:
    FakeCacheReader(std::shared_ptr<FakeStreamCache> cache, std::size_t blockSize)
        : m_cache(std::move(cache)), m_blockSize(blockSize)
    {
    }

    void Bind(const std::shared_ptr<klasiolib::CSubscriber>& subscriber)
    {
        m_subscriber = subscriber;
    }

    void ReadNextBlock() override
    {
        ++m_requests;
        std::weak_ptr<FakeCacheReader> weak = shared_from_this();
        klasiolib::PostWork(
            [weak]
            {
                if (const auto self = weak.lock())
                {
                    self->ReadBlock();
                }
            });
    }

    int Requests() const { return m_requests.load(); }

private:
    void ReadBlock()
    {
        std::vector<std::uint8_t> block;
        {
            std::lock_guard<std::mutex> lock(m_cache->mutex);
            const std::size_t end = std::min(m_cache->bytes.size(), m_position + m_blockSize);
            block.assign(m_cache->bytes.begin() + static_cast<std::ptrdiff_t>(m_position),
                         m_cache->bytes.begin() + static_cast<std::ptrdiff_t>(end));
            m_position = end;
        }
        const auto subscriber = m_subscriber.lock();
        if (block.empty() || !subscriber)
        {
            return;
        }
        m_buffer.AddData(block.data(), static_cast<std::uint32_t>(block.size()), false);
        subscriber->FileWasRead(m_buffer);
    }

    const std::shared_ptr<FakeStreamCache> m_cache;
    const std::size_t m_blockSize;
    std::weak_ptr<klasiolib::CSubscriber> m_subscriber;
    std::size_t m_position = 0;
    klhelper::CStreamData m_buffer{klhelper::CStreamData::ModePlain, 0};
    std::atomic<int> m_requests{0};
};

// The meeting control: its packet counter and factory, and the wiring of
// participants, streams and subscriptions as the real one does it.
class FakeMeetingControl : public klasiolib::IMeetingControlLink,
                           public std::enable_shared_from_this<FakeMeetingControl>
{
public:
    std::shared_ptr<klasiolib::CPriorizedCommandFactory> GetPriorizedCommandFactory() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_factory;
    }
    std::uint32_t NextPacketSequence() override { return ++m_counter; }

    void SetFactory(std::shared_ptr<klasiolib::CPriorizedCommandFactory> factory)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_factory = std::move(factory);
    }
    std::uint32_t Counter() const { return m_counter.load(); }

    // A participant with its own fake session.
    struct Participant
    {
        std::shared_ptr<klasiolib::CParticipantRouter> router;
        std::shared_ptr<FakeParticipantSession> session;
    };
    Participant AddParticipant(std::int64_t identifier)
    {
        Participant participant;
        participant.router = std::make_shared<klasiolib::CParticipantRouter>(
            klhelper::CParticipant(klhelper::ParticipantIdentifier(identifier)));
        participant.session = std::make_shared<FakeParticipantSession>();
        participant.router->SetRemoteSession(participant.session);
        return participant;
    }

    // A registered stream; a cached one gets its cache writer.
    std::shared_ptr<klasiolib::DataStreamRouter> AddStream(
        std::uint32_t streamID, std::uint8_t priority, bool cached,
        const std::shared_ptr<klasiolib::CParticipantRouter>& source = nullptr,
        std::shared_ptr<FakeStreamCache> cache = nullptr)
    {
        klasiolib::DataStreamDescription description;
        description.streamID = streamID;
        description.priority = priority;
        description.streamFlag = 0x5A;
        description.cached = cached;
        description.meetingControl = shared_from_this();
        description.source = source;
        auto stream = std::make_shared<klasiolib::DataStreamRouter>(description);
        if (cache)
        {
            stream->SetCacheWriter(cache);
        }
        if (source)
        {
            source->AddSourceStream(stream);
        }
        return stream;
    }

    // A subscription; for a cached stream with its replay started, reading
    // `blockSize` bytes at a time.
    std::shared_ptr<klasiolib::CSubscriber> Subscribe(
        const Participant& participant, const std::shared_ptr<klasiolib::DataStreamRouter>& stream,
        std::shared_ptr<FakeStreamCache> cache = nullptr, std::size_t blockSize = 4096,
        std::shared_ptr<FakeCacheReader>* readerOut = nullptr)
    {
        auto subscriber = std::make_shared<klasiolib::CSubscriber>(participant.router, stream,
                                                                   GetPriorizedCommandFactory());
        std::shared_ptr<FakeCacheReader> reader;
        if (cache)
        {
            reader = std::make_shared<FakeCacheReader>(cache, blockSize);
            reader->Bind(subscriber);
            subscriber->SetCacheReader(reader);
        }
        stream->AddSubscriber(subscriber);
        participant.router->AddSubscription(subscriber);
        if (reader)
        {
            subscriber->StartReading();
        }
        if (readerOut)
        {
            *readerOut = reader;
        }
        return subscriber;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<klasiolib::CPriorizedCommandFactory> m_factory =
        std::make_shared<klasiolib::CPriorizedCommandFactory>();
    std::atomic<std::uint32_t> m_counter{0};
};

}  // namespace kltest
