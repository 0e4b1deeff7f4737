#include "platform/desktop/wayland/PipeWireCapture.h"

#include <linux/dma-buf.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/utils/result.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/desktop/wayland/StreamMetadata.h"
#include "platform/machine/DesktopLog.h"

namespace klplatform
{
namespace
{

// Past this many separate areas a stream's damage counts as the whole
// picture: comparing it whole is cheaper than so many small reads.
constexpr std::size_t kMostAreas = 64;
// The cursor bitmaps taken: as large as the reader takes (the compositor
// offers its own largest within it).
constexpr std::int32_t kCursorSide = 1024;
constexpr std::int32_t CursorMetaSize(std::int32_t side)
{
    return static_cast<std::int32_t>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) +
           side * side * 4;
}
constexpr std::int32_t kDamageRegions = 16;
// How long a stream's first picture is waited for before its stream is
// started again (a compositor sends it at once when it sends it at all).
constexpr std::chrono::milliseconds kFirstFrameNudge{1000};

// DRM_FORMAT_MOD_LINEAR: rows one after another, as in shared memory; the
// only layout of a DMA-BUF that can be read as it is once mapped.
constexpr std::uint64_t kLinearModifier = 0;

void InitialisePipeWire()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

ScreenArea Whole(std::uint32_t width, std::uint32_t height)
{
    return ScreenArea{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

// A DMA-BUF buffer's memory, mapped for reading while the stream has it.
struct DmaBufMapping
{
    void* base = MAP_FAILED;
    std::size_t length = 0;
    // Where the buffer's data starts within the mapping.
    const std::uint8_t* data = nullptr;
};

// DMA_BUF_IOCTL_SYNC around a read of the mapping, so that the device's
// writes are seen; a descriptor that is no DMA-BUF (memory of another
// kind passed as one) needs none and says so with ENOTTY.
void SyncDmaBuf(int fd, std::uint64_t flags)
{
    dma_buf_sync sync{};
    sync.flags = flags | DMA_BUF_SYNC_READ;
    while (ioctl(fd, DMA_BUF_IOCTL_SYNC, &sync) < 0 && (errno == EINTR || errno == EAGAIN))
    {
    }
}

// The stream's wished formats: BGRx or BGRA of any size, as a DMA-BUF of
// linear layout first where `dmaBuf`, else (and then) in shared memory. The
// modifier is left for the producer to fix (it allocates the buffers), and
// a format with it is never met by one without.
std::vector<const spa_pod*> BuildFormats(spa_pod_builder& builder, bool dmaBuf)
{
    std::vector<const spa_pod*> formats;
    const spa_rectangle smallest = SPA_RECTANGLE(1, 1);
    const spa_rectangle usual = SPA_RECTANGLE(1920, 1080);
    const spa_rectangle largest = SPA_RECTANGLE(16384, 16384);
    for (const bool withModifier : {true, false})
    {
        if (withModifier && !dmaBuf)
        {
            continue;
        }
        spa_pod_frame object{};
        spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format,
                                    SPA_PARAM_EnumFormat);
        spa_pod_builder_add(
            &builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                   SPA_VIDEO_FORMAT_BGRA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&usual, &smallest, &largest), 0);
        if (withModifier)
        {
            spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier,
                                 SPA_POD_PROP_FLAG_MANDATORY | SPA_POD_PROP_FLAG_DONT_FIXATE);
            spa_pod_frame choice{};
            spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
            // The default, then the one choice.
            spa_pod_builder_long(&builder, static_cast<std::int64_t>(kLinearModifier));
            spa_pod_builder_long(&builder, static_cast<std::int64_t>(kLinearModifier));
            spa_pod_builder_pop(&builder, &choice);
        }
        formats.push_back(static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object)));
    }
    return formats;
}

}  // namespace

// What the stream's process callback (on PipeWire's data thread), its
// format's callback (on the loop) and TakeFrames share is guarded by the
// loop's mutex, from `width` on.
struct PipeWireCapture::Stream
{
    Loop* owner = nullptr;
    std::size_t index = 0;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The newest picture's buffer, kept until TakeFrames hands it over, and
    // where it changed against the picture before it.
    pw_buffer* held = nullptr;
    std::vector<ScreenArea> heldDamage;
    bool heldExact = false;
    // What changed in the pictures given back unread: counts toward the
    // next one handed over.
    std::vector<ScreenArea> pending;
    // Every part of the next picture counts as changed (the first, a
    // change of size, too many areas).
    bool whole = true;
    // A picture given back unread had no damage of the compositor's.
    bool pendingInexact = false;
    bool seen = false;
    // Buffers that came without a picture (the pointer's moves), for the
    // log of a stream that never sent one.
    std::uint64_t withoutPicture = 0;
    // The stream offers DMA-BUFs until one could not be read (on the loop).
    bool dmaBufWanted = true;
    // Signalled (on the loop) to ask for the formats again.
    spa_source* renegotiate = nullptr;

    void AddPending(const std::vector<ScreenArea>& areas)
    {
        pending.insert(pending.end(), areas.begin(), areas.end());
        if (pending.size() > kMostAreas)
        {
            pending.clear();
            whole = true;
        }
    }
    // Gives a picture back unread: its changes stay for the next.
    void Retire(pw_buffer* buffer, const std::vector<ScreenArea>& damage, bool exact)
    {
        AddPending(damage);
        pendingInexact = pendingInexact || !exact;
        pw_stream_queue_buffer(stream, buffer);
    }
    const std::uint8_t* PixelsOf(const pw_buffer* buffer) const;
    // Shared memory only from now on: the formats asked for again.
    void GiveUpDmaBuf(const std::string& why);
    // The compositor's damage of the picture; none where it gave none.
    std::optional<std::vector<ScreenArea>> DamageOf(const pw_buffer* buffer) const;
};

struct PipeWireCapture::Loop
{
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreListener{};
    std::vector<std::unique_ptr<Stream>> streams;
    // Taken after the loop's lock where both are held; the data thread
    // takes only this one, and never for longer than a buffer's hand-over.
    std::mutex mutex;
    // Signalled when a picture came or a stream failed.
    std::condition_variable changed;
    std::string failure;
    std::optional<StreamPointer> pointer;
    std::uint64_t shapes = 0;

    void Fail(const std::string& why)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (failure.empty())
            {
                failure = why;
            }
        }
        changed.notify_all();
    }
};

const std::uint8_t* PipeWireCapture::Stream::PixelsOf(const pw_buffer* buffer) const
{
    if (buffer->buffer->n_datas < 1)
    {
        return nullptr;
    }
    const spa_data& data = buffer->buffer->datas[0];
    const auto* mapping = static_cast<const DmaBufMapping*>(buffer->user_data);
    const void* const start =
        data.type == SPA_DATA_DmaBuf ? (mapping != nullptr ? mapping->data : nullptr) : data.data;
    if (start == nullptr || data.chunk == nullptr || data.chunk->size == 0 ||
        (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0 || width == 0 || height == 0)
    {
        return nullptr;
    }
    const std::uint64_t stride =
        data.chunk->stride > 0 ? static_cast<std::uint64_t>(data.chunk->stride) : width * 4ull;
    const std::uint64_t needed =
        std::uint64_t{data.chunk->offset} + stride * (height - 1) + std::uint64_t{width} * 4;
    if (stride < width * 4ull || needed > data.maxsize)
    {
        return nullptr;
    }
    return static_cast<const std::uint8_t*>(start) + data.chunk->offset;
}

std::optional<std::vector<ScreenArea>> PipeWireCapture::Stream::DamageOf(
    const pw_buffer* buffer) const
{
    const spa_meta* meta = spa_buffer_find_meta(buffer->buffer, SPA_META_VideoDamage);
    if (meta == nullptr)
    {
        return std::nullopt;
    }
    return ReadDamageMetadata(meta->data, meta->size, width, height);
}

void PipeWireCapture::Stream::GiveUpDmaBuf(const std::string& why)
{
    if (!dmaBufWanted)
    {
        return;
    }
    dmaBufWanted = false;
    WriteDesktopLog(DesktopLogLevel::Warning, "Screen cast: stream " + std::to_string(index) +
                                                  " got " + why + ": it goes on in shared memory");
    // Not from within the callback that found it: the stream is busy with
    // that format or those buffers.
    pw_loop_signal_event(pw_thread_loop_get_loop(owner->loop), renegotiate);
}

namespace
{

void OnStreamState(void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    auto* stream = static_cast<PipeWireCapture::Stream*>(data);
    if (state == PW_STREAM_STATE_ERROR)
    {
        stream->owner->Fail(std::string("a stream failed: ") + (error != nullptr ? error : ""));
    }
    else if (state == PW_STREAM_STATE_UNCONNECTED)
    {
        stream->owner->Fail("a stream ended");
    }
}

void OnStreamParam(void* data, std::uint32_t id, const spa_pod* param)
{
    auto* stream = static_cast<PipeWireCapture::Stream*>(data);
    if (id != SPA_PARAM_Format || param == nullptr)
    {
        return;
    }
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
    {
        return;
    }
    const bool dmaBuf = (info.flags & SPA_VIDEO_FLAG_MODIFIER) != 0;
    std::uint64_t modifier = 0;
    if (dmaBuf)
    {
        const auto chosen = ReadFixedModifier(param, SPA_POD_SIZE(param));
        if (!chosen)
        {
            // The producer allocates the buffers and fixes the modifier
            // first: its format comes again then.
            return;
        }
        modifier = *chosen;
    }
    if (dmaBuf && modifier != kLinearModifier)
    {
        // Only a linear layout is read as it is; this one was never asked for.
        stream->GiveUpDmaBuf("a DMA-BUF of a layout that cannot be read (modifier " +
                             std::to_string(modifier) + ")");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(stream->owner->mutex);
        if (info.size.width != stream->width || info.size.height != stream->height)
        {
            stream->width = info.size.width;
            stream->height = info.size.height;
            stream->whole = true;
            stream->pending.clear();
        }
    }
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[3];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd) |
                                 (dmaBuf ? 1 << SPA_DATA_DmaBuf : 0))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(
            static_cast<std::int32_t>(sizeof(spa_meta_region)) * kDamageRegions,
            static_cast<std::int32_t>(sizeof(spa_meta_region)),
            static_cast<std::int32_t>(sizeof(spa_meta_region)) * kDamageRegions)));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(CursorMetaSize(64), CursorMetaSize(1),
                                 CursorMetaSize(kCursorSide))));
    pw_stream_update_params(stream->stream, params, 3);
}

// On the loop, as the stream gets its buffers: a DMA-BUF's memory is mapped
// here (PipeWire maps only shared memory), read-only, for as long as the
// stream has it. One that cannot be mapped ends the stream's DMA-BUFs.
void OnAddBuffer(void* data, pw_buffer* buffer)
{
    auto* stream = static_cast<PipeWireCapture::Stream*>(data);
    if (buffer->buffer->n_datas < 1 || buffer->buffer->datas[0].type != SPA_DATA_DmaBuf)
    {
        return;
    }
    const spa_data& memory = buffer->buffer->datas[0];
    // mmap takes an offset of whole pages.
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t skipped = memory.mapoffset % page;
    auto mapping = std::make_unique<DmaBufMapping>();
    mapping->length = static_cast<std::size_t>(skipped + memory.maxsize);
    mapping->base = memory.maxsize == 0 ? MAP_FAILED
                                        : mmap(nullptr, mapping->length, PROT_READ, MAP_SHARED,
                                               static_cast<int>(memory.fd),
                                               static_cast<off_t>(memory.mapoffset - skipped));
    if (mapping->base == MAP_FAILED)
    {
        stream->GiveUpDmaBuf(std::string("a DMA-BUF that cannot be mapped (") +
                             std::strerror(errno) + ")");
        return;
    }
    mapping->data = static_cast<const std::uint8_t*>(mapping->base) + skipped;
    buffer->user_data = mapping.release();
}

// On the loop, as the stream's buffers go (a new format or size, shared
// memory instead of DMA-BUFs): a picture held in one goes with it, and the
// next picture handed over counts as changed all over.
void OnRemoveBuffer(void* data, pw_buffer* buffer)
{
    auto* stream = static_cast<PipeWireCapture::Stream*>(data);
    {
        std::lock_guard<std::mutex> lock(stream->owner->mutex);
        if (stream->held == buffer)
        {
            stream->held = nullptr;
            stream->heldDamage.clear();
            stream->whole = true;
        }
    }
    auto* mapping = static_cast<DmaBufMapping*>(buffer->user_data);
    if (mapping != nullptr)
    {
        munmap(mapping->base, mapping->length);
        delete mapping;
        buffer->user_data = nullptr;
    }
}

// On the loop, after a callback asked for it: the formats again, without
// the DMA-BUF's.
void OnRenegotiate(void* data, std::uint64_t)
{
    auto* stream = static_cast<PipeWireCapture::Stream*>(data);
    std::uint8_t memory[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, sizeof(memory));
    std::vector<const spa_pod*> formats = BuildFormats(builder, stream->dmaBufWanted);
    pw_stream_update_params(stream->stream, formats.data(),
                            static_cast<std::uint32_t>(formats.size()));
}

// On PipeWire's data thread, within the cycle that brought the buffers: the
// stream gives the compositor back one buffer a cycle, the one queued
// before the cycle's end, so a buffer given back later (from the loop, once
// it got to run) would wait for a cycle that, with all buffers here, never
// comes.
void OnStreamProcess(void* data)
{
    auto* stream = static_cast<PipeWireCapture::Stream*>(data);
    PipeWireCapture::Loop& owner = *stream->owner;
    std::unique_lock<std::mutex> lock(owner.mutex);
    pw_buffer* newest = nullptr;
    std::vector<ScreenArea> newestDamage;
    bool newestExact = false;
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream->stream))
    {
        const spa_meta* meta = spa_buffer_find_meta(buffer->buffer, SPA_META_Cursor);
        const auto cursor =
            meta != nullptr ? ReadCursorMetadata(meta->data, meta->size) : std::nullopt;
        if (cursor)
        {
            StreamPointer pointer = owner.pointer.value_or(StreamPointer{});
            pointer.stream = stream->index;
            pointer.x = cursor->x;
            pointer.y = cursor->y;
            if (cursor->shapeChanged)
            {
                // A hidden pointer is a clear pixel: a shape the partner can draw.
                pointer.shape = cursor->shape.value_or(PointerShape{0, 1, 1, 0, 0, {0}});
                pointer.shape->serial = ++owner.shapes;
            }
            owner.pointer = std::move(pointer);
        }
        if (stream->PixelsOf(buffer) == nullptr)
        {
            // Only the pointer moved (or the buffer is unusable).
            ++stream->withoutPicture;
            pw_stream_queue_buffer(stream->stream, buffer);
            continue;
        }
        if (newest != nullptr)
        {
            stream->Retire(newest, newestDamage, newestExact);
        }
        newest = buffer;
        auto damage = stream->DamageOf(buffer);
        newestExact = damage.has_value();
        newestDamage = damage ? std::move(*damage)
                              : std::vector<ScreenArea>{Whole(stream->width, stream->height)};
    }
    if (newest == nullptr)
    {
        return;
    }
    if (stream->held != nullptr)
    {
        stream->Retire(stream->held, stream->heldDamage, stream->heldExact);
    }
    stream->held = newest;
    stream->heldDamage = std::move(newestDamage);
    stream->heldExact = newestExact;
    stream->seen = true;
    lock.unlock();
    owner.changed.notify_all();
}

const pw_stream_events kStreamEvents = []
{
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnStreamState;
    events.param_changed = OnStreamParam;
    events.process = OnStreamProcess;
    events.add_buffer = OnAddBuffer;
    events.remove_buffer = OnRemoveBuffer;
    return events;
}();

void OnCoreError(void* data, std::uint32_t id, int, int result, const char* message)
{
    auto* loop = static_cast<PipeWireCapture::Loop*>(data);
    if (id == PW_ID_CORE)
    {
        loop->Fail(std::string("PipeWire: ") + (message != nullptr ? message : "") + " (" +
                   spa_strerror(result) + ")");
    }
}

const pw_core_events kCoreEvents = []
{
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = OnCoreError;
    return events;
}();

}  // namespace

PipeWireCapture::PipeWireCapture(int fd, const std::vector<std::uint32_t>& nodes)
    : m_loop(std::make_unique<Loop>())
{
    InitialisePipeWire();
    m_loop->loop = pw_thread_loop_new("kl-screen-cast", nullptr);
    if (m_loop->loop == nullptr)
    {
        if (fd >= 0)
        {
            close(fd);
        }
        throw std::runtime_error("PipeWire's loop cannot be made");
    }
    m_loop->context = pw_context_new(pw_thread_loop_get_loop(m_loop->loop), nullptr, 0);
    if (m_loop->context == nullptr || pw_thread_loop_start(m_loop->loop) < 0)
    {
        if (fd >= 0)
        {
            close(fd);
        }
        throw std::runtime_error("PipeWire's loop cannot be started");
    }
    pw_thread_loop_lock(m_loop->loop);
    m_loop->core = fd >= 0 ? pw_context_connect_fd(m_loop->context, fd, nullptr, 0)
                           : pw_context_connect(m_loop->context, nullptr, 0);
    if (m_loop->core == nullptr)
    {
        pw_thread_loop_unlock(m_loop->loop);
        throw std::runtime_error("PipeWire cannot be reached");
    }
    pw_core_add_listener(m_loop->core, &m_loop->coreListener, &kCoreEvents, m_loop.get());
    for (std::size_t index = 0; index < nodes.size(); ++index)
    {
        auto stream = std::make_unique<Stream>();
        stream->owner = m_loop.get();
        stream->index = index;
        stream->stream =
            pw_stream_new(m_loop->core, "kl-screen",
                          pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (stream->stream == nullptr)
        {
            pw_thread_loop_unlock(m_loop->loop);
            throw std::runtime_error("a PipeWire stream cannot be made");
        }
        pw_stream_add_listener(stream->stream, &stream->listener, &kStreamEvents, stream.get());
        stream->renegotiate =
            pw_loop_add_event(pw_thread_loop_get_loop(m_loop->loop), OnRenegotiate, stream.get());
        std::uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        std::vector<const spa_pod*> formats = BuildFormats(builder, true);
        const int connected = pw_stream_connect(
            stream->stream, PW_DIRECTION_INPUT, nodes[index],
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                         PW_STREAM_FLAG_RT_PROCESS),
            formats.data(), static_cast<std::uint32_t>(formats.size()));
        m_loop->streams.push_back(std::move(stream));
        if (connected < 0)
        {
            pw_thread_loop_unlock(m_loop->loop);
            throw std::runtime_error(std::string("a PipeWire stream cannot be connected: ") +
                                     spa_strerror(connected));
        }
    }
    pw_thread_loop_unlock(m_loop->loop);
}

PipeWireCapture::~PipeWireCapture()
{
    if (m_loop->loop == nullptr)
    {
        return;
    }
    pw_thread_loop_lock(m_loop->loop);
    for (auto& stream : m_loop->streams)
    {
        if (stream->stream != nullptr)
        {
            // Disconnected first, with the listener still there: the
            // buffers go, and with them the mappings of their DMA-BUFs.
            pw_stream_disconnect(stream->stream);
            spa_hook_remove(&stream->listener);
            pw_stream_destroy(stream->stream);
        }
        if (stream->renegotiate != nullptr)
        {
            pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop->loop), stream->renegotiate);
        }
    }
    if (m_loop->core != nullptr)
    {
        spa_hook_remove(&m_loop->coreListener);
        pw_core_disconnect(m_loop->core);
    }
    pw_thread_loop_unlock(m_loop->loop);
    pw_thread_loop_stop(m_loop->loop);
    if (m_loop->context != nullptr)
    {
        pw_context_destroy(m_loop->context);
    }
    pw_thread_loop_destroy(m_loop->loop);
}

namespace
{

// Waits (the loop's mutex held by `lock`) until `ready` holds, a stream
// failed or the time is up; answers whether it holds.
bool WaitOnLoop(PipeWireCapture::Loop& loop, std::unique_lock<std::mutex>& lock,
                std::chrono::milliseconds timeout, const std::function<bool()>& ready)
{
    loop.changed.wait_for(lock, timeout, [&] { return !loop.failure.empty() || ready(); });
    return loop.failure.empty() && ready();
}

}  // namespace

bool PipeWireCapture::WaitForFirstFrames(std::chrono::milliseconds timeout)
{
    const auto allSeen = [this]
    {
        for (const auto& stream : m_loop->streams)
        {
            if (!stream->seen)
            {
                return false;
            }
        }
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(m_loop->mutex);
    bool ready = WaitOnLoop(*m_loop, lock, std::min(timeout, kFirstFrameNudge), allSeen);
    while (!ready && m_loop->failure.empty() && std::chrono::steady_clock::now() < deadline)
    {
        // The compositor paints a stream's first picture when the stream
        // starts, and drops it when that comes before the stream's buffers
        // do; a stream paused and started again is painted again.
        std::vector<pw_stream*> unseen;
        for (const auto& stream : m_loop->streams)
        {
            if (!stream->seen)
            {
                unseen.push_back(stream->stream);
            }
        }
        lock.unlock();
        pw_thread_loop_lock(m_loop->loop);
        for (pw_stream* stream : unseen)
        {
            pw_stream_set_active(stream, false);
            pw_stream_set_active(stream, true);
        }
        pw_thread_loop_unlock(m_loop->loop);
        lock.lock();
        ready = WaitOnLoop(*m_loop, lock, kFirstFrameNudge, allSeen);
    }
    if (!ready)
    {
        // Where it stopped, for whoever reads why the desktop showed nothing.
        lock.unlock();
        pw_thread_loop_lock(m_loop->loop);
        for (const auto& stream : m_loop->streams)
        {
            const std::lock_guard<std::mutex> guard(m_loop->mutex);
            if (stream->seen)
            {
                continue;
            }
            const char* error = nullptr;
            const pw_stream_state state = pw_stream_get_state(stream->stream, &error);
            WriteDesktopLog(DesktopLogLevel::Warning,
                            "Screen cast: stream " + std::to_string(stream->index) +
                                " sent no picture: " + pw_stream_state_as_string(state) +
                                (error != nullptr ? std::string(" (") + error + ")" : "") +
                                ", format " + std::to_string(stream->width) + "x" +
                                std::to_string(stream->height) + ", " +
                                std::to_string(stream->withoutPicture) + " buffers without one");
        }
        pw_thread_loop_unlock(m_loop->loop);
    }
    return ready;
}

bool PipeWireCapture::WaitForFrame(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_loop->mutex);
    return WaitOnLoop(*m_loop, lock, timeout,
                      [this]
                      {
                          for (const auto& stream : m_loop->streams)
                          {
                              if (stream->held != nullptr)
                              {
                                  return true;
                              }
                          }
                          return false;
                      });
}

void PipeWireCapture::TakeFrames(
    const std::function<void(std::size_t stream, const StreamFrame&)>& use)
{
    // The loop's lock keeps the streams' buffers where they are (a new
    // format replaces them on the loop) while `use` reads one; the data
    // thread goes on meanwhile, and keeps the newer pictures for the next
    // call.
    pw_thread_loop_lock(m_loop->loop);
    for (auto& stream : m_loop->streams)
    {
        std::unique_lock<std::mutex> lock(m_loop->mutex);
        pw_buffer* const held = std::exchange(stream->held, nullptr);
        if (held == nullptr)
        {
            continue;
        }
        StreamFrame frame;
        frame.pixels = stream->PixelsOf(held);
        frame.width = stream->width;
        frame.height = stream->height;
        const spa_chunk* chunk = held->buffer->datas[0].chunk;
        frame.stride =
            chunk->stride > 0 ? static_cast<std::uint32_t>(chunk->stride) : stream->width * 4;
        if (stream->whole)
        {
            frame.damage = {Whole(stream->width, stream->height)};
        }
        else
        {
            frame.damage = std::move(stream->pending);
            frame.damage.insert(frame.damage.end(), stream->heldDamage.begin(),
                                stream->heldDamage.end());
            frame.exact = stream->heldExact && !stream->pendingInexact;
        }
        stream->heldDamage.clear();
        stream->pending.clear();
        stream->pendingInexact = false;
        stream->whole = false;
        lock.unlock();
        if (frame.pixels != nullptr)
        {
            const spa_data& memory = held->buffer->datas[0];
            const bool dmaBuf = memory.type == SPA_DATA_DmaBuf;
            if (dmaBuf)
            {
                SyncDmaBuf(static_cast<int>(memory.fd), DMA_BUF_SYNC_START);
            }
            use(stream->index, frame);
            if (dmaBuf)
            {
                SyncDmaBuf(static_cast<int>(memory.fd), DMA_BUF_SYNC_END);
            }
        }
        // Given back under the mutex: the data thread gives buffers back too.
        lock.lock();
        pw_stream_queue_buffer(stream->stream, held);
    }
    pw_thread_loop_unlock(m_loop->loop);
}

std::optional<StreamPointer> PipeWireCapture::TakePointer()
{
    std::lock_guard<std::mutex> lock(m_loop->mutex);
    std::optional<StreamPointer> pointer = m_loop->pointer;
    if (m_loop->pointer)
    {
        m_loop->pointer->shape.reset();
    }
    return pointer;
}

std::string PipeWireCapture::Failure() const
{
    std::lock_guard<std::mutex> lock(m_loop->mutex);
    return m_loop->failure;
}

}  // namespace klplatform
