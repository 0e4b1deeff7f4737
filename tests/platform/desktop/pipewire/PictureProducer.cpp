#include "tests/platform/desktop/pipewire/PictureProducer.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace kltest
{
namespace
{

constexpr auto kPatience = std::chrono::seconds(10);

// The producer's own memory of one buffer, and what it hands on.
struct Memory
{
    int fd = -1;
    int given = -1;
    void* pixels = MAP_FAILED;
    std::size_t size = 0;
    // The buffer's place among the stream's buffers.
    std::uint32_t index = 0;
    // Sent once: dequeued again, it came back from the consumer.
    bool sent = false;
    // The set of buffers it belongs to (State::set when it was made).
    std::uint32_t set = 0;
};

}  // namespace

struct PictureProducer::State
{
    Offer offer;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t node = 0;
    bool agreed = false;
    std::optional<std::uint64_t> modifier;
    std::uint32_t bufferType = SPA_ID_INVALID;
    std::uint32_t seed = 0;
    // On the loop: the stream's buffers now.
    std::uint32_t present = 0;
    // The buffers made from now on belong to this set (one a Resize).
    std::uint32_t set = 0;
    // Buffers of the current set that came back from the consumer: one of
    // an old set may still come back, from a process call before the new
    // buffers, while the consumer holds the old ones.
    std::uint32_t returned = 0;
    // The pictures go out empty.
    bool empty = false;

    std::size_t BufferSize() const
    {
        return offer.offset + std::size_t{offer.stride} * offer.height;
    }

    // The formats offered: the DMA-BUF's first (its modifier `chosen` once
    // chosen, else the offer's left to choose), then shared memory.
    std::vector<const spa_pod*> Formats(spa_pod_builder& builder,
                                        std::optional<std::uint64_t> chosen) const
    {
        std::vector<const spa_pod*> formats;
        const spa_rectangle size = SPA_RECTANGLE(offer.width, offer.height);
        for (const bool withModifier : {true, false})
        {
            if (withModifier && offer.modifiers.empty())
            {
                continue;
            }
            spa_pod_frame object{};
            spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format,
                                        SPA_PARAM_EnumFormat);
            spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                                SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
                                SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx),
                                SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), 0);
            if (withModifier && chosen)
            {
                spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier,
                                     SPA_POD_PROP_FLAG_MANDATORY);
                spa_pod_builder_long(&builder, static_cast<std::int64_t>(*chosen));
            }
            else if (withModifier)
            {
                spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier,
                                     SPA_POD_PROP_FLAG_MANDATORY | SPA_POD_PROP_FLAG_DONT_FIXATE);
                spa_pod_frame choice{};
                spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
                spa_pod_builder_long(&builder, static_cast<std::int64_t>(offer.modifiers[0]));
                for (const std::uint64_t each : offer.modifiers)
                {
                    spa_pod_builder_long(&builder, static_cast<std::int64_t>(each));
                }
                spa_pod_builder_pop(&builder, &choice);
            }
            formats.push_back(static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object)));
        }
        return formats;
    }
};

namespace
{

void OnState(void* data, pw_stream_state, pw_stream_state state, const char*)
{
    auto* self = static_cast<PictureProducer::State*>(data);
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->node = pw_stream_get_node_id(self->stream);
    }
    self->changed.notify_all();
}

void OnParam(void* data, std::uint32_t id, const spa_pod* param)
{
    auto* self = static_cast<PictureProducer::State*>(data);
    if (id != SPA_PARAM_Format || param == nullptr)
    {
        return;
    }
    std::uint8_t memory[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, sizeof(memory));
    const spa_pod_prop* modifier = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_modifier);
    if (modifier != nullptr && (modifier->flags & SPA_POD_PROP_FLAG_DONT_FIXATE) != 0)
    {
        // The allocator chooses among the modifiers both sides offer: the
        // first (the consumer's default).
        std::uint32_t count = 0;
        std::uint32_t choice = 0;
        const spa_pod* values = spa_pod_get_values(&modifier->value, &count, &choice);
        if (count == 0 || SPA_POD_TYPE(values) != SPA_TYPE_Long)
        {
            return;
        }
        const auto chosen = static_cast<std::uint64_t>(
            *static_cast<const std::int64_t*>(SPA_POD_BODY_CONST(values)));
        std::vector<const spa_pod*> formats = self->Formats(builder, chosen);
        std::vector<const spa_pod*> open = self->Formats(builder, std::nullopt);
        formats.insert(formats.end(), open.begin(), open.end());
        pw_stream_update_params(self->stream, formats.data(),
                                static_cast<std::uint32_t>(formats.size()));
        return;
    }
    std::optional<std::uint64_t> agreed;
    if (modifier != nullptr)
    {
        // The one value, perhaps as a choice of none.
        std::uint32_t count = 0;
        std::uint32_t choice = 0;
        const spa_pod* value = spa_pod_get_values(&modifier->value, &count, &choice);
        std::int64_t chosen = 0;
        if (count == 0 || spa_pod_get_long(value, &chosen) < 0)
        {
            return;
        }
        agreed = static_cast<std::uint64_t>(chosen);
    }
    const std::uint32_t type = agreed ? SPA_DATA_DmaBuf : SPA_DATA_MemFd;
    const spa_pod* buffers = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(static_cast<std::int32_t>(self->offer.buffers), 1,
                                 static_cast<std::int32_t>(self->offer.buffers)),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(static_cast<std::int32_t>(self->BufferSize())), SPA_PARAM_BUFFERS_stride,
        SPA_POD_Int(static_cast<std::int32_t>(self->offer.stride)), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int(1 << type)));
    pw_stream_update_params(self->stream, &buffers, 1);
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->agreed = true;
        self->modifier = agreed;
    }
    self->changed.notify_all();
}

void OnAddBuffer(void* data, pw_buffer* buffer)
{
    auto* self = static_cast<PictureProducer::State*>(data);
    const std::uint32_t index = self->present++;
    spa_data& memory = buffer->buffer->datas[0];
    const bool dmaBuf = (memory.type & (1u << SPA_DATA_DmaBuf)) != 0 || self->modifier.has_value();
    auto* own = new Memory;
    own->size = self->BufferSize();
    own->fd = memfd_create("kl-test-picture", MFD_CLOEXEC);
    if (own->fd >= 0 && ftruncate(own->fd, static_cast<off_t>(own->size)) == 0)
    {
        own->pixels = mmap(nullptr, own->size, PROT_READ | PROT_WRITE, MAP_SHARED, own->fd, 0);
    }
    if (own->pixels == MAP_FAILED)
    {
        // The buffer stays without memory of its own: nothing is drawn in it.
        if (own->fd >= 0)
        {
            close(own->fd);
        }
        delete own;
        return;
    }
    own->index = index;
    own->given = dmaBuf && self->offer.unmappable ? eventfd(0, EFD_CLOEXEC) : own->fd;
    buffer->user_data = own;
    memory.type = dmaBuf ? SPA_DATA_DmaBuf : SPA_DATA_MemFd;
    memory.flags = SPA_DATA_FLAG_READWRITE;
    memory.fd = own->given;
    memory.mapoffset = 0;
    memory.maxsize = static_cast<std::uint32_t>(own->size);
    memory.data = own->pixels;
    std::lock_guard<std::mutex> lock(self->mutex);
    own->set = self->set;
    self->bufferType = memory.type;
}

void OnRemoveBuffer(void* data, pw_buffer* buffer)
{
    --static_cast<PictureProducer::State*>(data)->present;
    auto* own = static_cast<Memory*>(buffer->user_data);
    if (own == nullptr)
    {
        return;
    }
    munmap(own->pixels, own->size);
    if (own->given != own->fd)
    {
        close(own->given);
    }
    close(own->fd);
    delete own;
    buffer->user_data = nullptr;
}

void OnProcess(void* data)
{
    auto* self = static_cast<PictureProducer::State*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream);
    if (buffer == nullptr)
    {
        return;
    }
    std::uint32_t seed = 0;
    bool empty = false;
    auto* own = static_cast<Memory*>(buffer->user_data);
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        seed = self->seed;
        empty = self->empty;
        if (own != nullptr && own->sent && own->set == self->set)
        {
            ++self->returned;
        }
    }
    if (own != nullptr)
    {
        own->sent = true;
    }
    self->changed.notify_all();
    const PictureProducer::Offer& offer = self->offer;
    spa_chunk* chunk = buffer->buffer->datas[0].chunk;
    if (own == nullptr || empty || own->index < offer.firstDrawn)
    {
        chunk->size = 0;
        pw_stream_queue_buffer(self->stream, buffer);
        return;
    }
    auto* pixels = static_cast<std::uint8_t*>(own->pixels) + offer.offset;
    for (std::uint32_t y = 0; y < offer.height; ++y)
    {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + std::size_t{y} * offer.stride);
        for (std::uint32_t x = 0; x < offer.width; ++x)
        {
            row[x] = PictureProducer::PixelOf(seed, x, y);
        }
    }
    chunk->offset = offer.offset;
    chunk->size = offer.stride * offer.height;
    chunk->stride = static_cast<std::int32_t>(offer.stride);
    chunk->flags = SPA_CHUNK_FLAG_NONE;
    pw_stream_queue_buffer(self->stream, buffer);
}

const pw_stream_events kEvents = []
{
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnState;
    events.param_changed = OnParam;
    events.add_buffer = OnAddBuffer;
    events.remove_buffer = OnRemoveBuffer;
    events.process = OnProcess;
    return events;
}();

}  // namespace

PictureProducer::PictureProducer(const Offer& offer) : m_state(std::make_unique<State>())
{
    m_state->offer = offer;
    pw_init(nullptr, nullptr);
    m_state->loop = pw_thread_loop_new("kl-test-producer", nullptr);
    m_state->context = pw_context_new(pw_thread_loop_get_loop(m_state->loop), nullptr, 0);
    pw_thread_loop_start(m_state->loop);
    pw_thread_loop_lock(m_state->loop);
    m_state->core = pw_context_connect(m_state->context, nullptr, 0);
    if (m_state->core == nullptr)
    {
        pw_thread_loop_unlock(m_state->loop);
        throw std::runtime_error("the test's PipeWire cannot be reached");
    }
    m_state->stream =
        pw_stream_new(m_state->core, "kl-test-picture",
                      pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE,
                                        "Video", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    pw_stream_add_listener(m_state->stream, &m_state->listener, &kEvents, m_state.get());
    std::uint8_t memory[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, sizeof(memory));
    std::vector<const spa_pod*> formats = m_state->Formats(builder, std::nullopt);
    pw_stream_connect(
        m_state->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_ALLOC_BUFFERS),
        formats.data(), static_cast<std::uint32_t>(formats.size()));
    pw_thread_loop_unlock(m_state->loop);
}

PictureProducer::~PictureProducer()
{
    pw_thread_loop_lock(m_state->loop);
    pw_stream_disconnect(m_state->stream);
    spa_hook_remove(&m_state->listener);
    pw_stream_destroy(m_state->stream);
    pw_core_disconnect(m_state->core);
    pw_thread_loop_unlock(m_state->loop);
    pw_thread_loop_stop(m_state->loop);
    pw_context_destroy(m_state->context);
    pw_thread_loop_destroy(m_state->loop);
}

std::uint32_t PictureProducer::WaitForNode()
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->changed.wait_for(lock, kPatience, [this] { return m_state->node != 0; });
    return m_state->node;
}

std::optional<std::uint64_t> PictureProducer::WaitForBuffers()
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->changed.wait_for(lock, kPatience, [this] { return m_state->agreed; });
    return m_state->agreed ? m_state->modifier : std::nullopt;
}

void PictureProducer::Send(std::uint32_t seed)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->seed = seed;
        m_state->empty = false;
    }
    pw_thread_loop_lock(m_state->loop);
    pw_stream_trigger_process(m_state->stream);
    pw_thread_loop_unlock(m_state->loop);
}

void PictureProducer::Resize(const Offer& offer)
{
    pw_thread_loop_lock(m_state->loop);
    m_state->offer = offer;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->agreed = false;
        ++m_state->set;
        m_state->returned = 0;
        // A picture asked for before (its process call may come late) must
        // not reach the new buffers as a picture of the new size.
        m_state->empty = true;
    }
    std::uint8_t memory[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, sizeof(memory));
    std::vector<const spa_pod*> formats = m_state->Formats(builder, std::nullopt);
    pw_stream_update_params(m_state->stream, formats.data(),
                            static_cast<std::uint32_t>(formats.size()));
    pw_thread_loop_unlock(m_state->loop);
}

bool PictureProducer::WaitForReturn()
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->empty = true;
    while (m_state->returned == 0 && std::chrono::steady_clock::now() < deadline)
    {
        lock.unlock();
        pw_thread_loop_lock(m_state->loop);
        pw_stream_trigger_process(m_state->stream);
        pw_thread_loop_unlock(m_state->loop);
        lock.lock();
        m_state->changed.wait_for(lock, std::chrono::milliseconds(200),
                                  [this] { return m_state->returned != 0; });
    }
    // Pictures stay empty until the next one is asked for: a process call
    // this loop asked for may still come, and must not draw into the new
    // buffers a picture no one sent.
    return m_state->returned != 0;
}

std::uint32_t PictureProducer::BufferType()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->bufferType;
}

std::uint32_t PictureProducer::PixelOf(std::uint32_t seed, std::uint32_t x, std::uint32_t y)
{
    return 0xFF000000u | ((x * 7u + y * 13u + seed * 101u) & 0xFFFFFFu);
}

}  // namespace kltest
