#include "ipc/desktop/ScreenUpdateSender.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/buffers/ResizableBuffer.h"
#include "codec/recording/ParallelScreenUpdateEncoder.h"
#include "codec/recording/ScreenUpdateEncoding.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/CursorCommand.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "core/wire/session/ScreenUpdateParameters.h"
#include "ipc/desktop/DesktopAnnouncements.h"
#include "ipc/desktop/input/PointerCommand.h"
#include "ipc/desktop/screen/PatternScreenSource.h"
#include "session/channel/CGeneralSocket.h"

namespace klshared
{
namespace
{

constexpr std::uint32_t kScreenDepth = 32;
// Session commands to the partner go over the session channel to the
// network side.
constexpr std::uint32_t kSessionChannelFlags = 136;
constexpr std::uint32_t kNetworkSideMask = 1;
// In a meeting the screen goes to the meeting's screen stream: the network
// side registers it on the first command and every subscriber gets it.
constexpr std::uint32_t kMeetingScreenRouting = 3;

}  // namespace

double ScreenUpdateSender::Statistics::UpdatesPerSecond() const
{
    return encodeSeconds > 0 ? static_cast<double>(updates) / encodeSeconds : 0.0;
}

ScreenUpdateSender::ScreenUpdateSender(SyntheticScreen screen, SendFunction send, Options options)
    : ScreenUpdateSender(std::make_shared<PatternScreenSource>(screen), std::move(send), options)
{
}

ScreenUpdateSender::ScreenUpdateSender(std::shared_ptr<ScreenSource> screen, SendFunction send,
                                       Options options)
    : m_screen(std::move(screen)),
      m_send(std::move(send)),
      m_options(options),
      m_encoder(std::make_unique<ParallelScreenUpdateEncoder>(options.encodingThreads))
{
}

ScreenUpdateSender::~ScreenUpdateSender() = default;

ScreenUpdateSender::SendFunction ScreenUpdateSender::ThroughSocket(
    std::shared_ptr<CGeneralSocket> socket)
{
    return [socket = std::move(socket)](klhelper::BCommand& command)
    { return socket && socket->Send(command, kSessionChannelFlags, kNetworkSideMask, nullptr, 0); };
}

klhelper::BCommand ScreenUpdateSender::MakeDisplayParameters() const
{
    klhelper::BCommand command = NewCommand(remotescreen::display::kType);
    command.AddParamUInt(remotescreen::display::kParamWidth, m_screen->GetWidth());
    command.AddParamUInt(remotescreen::display::kParamHeight, m_screen->GetHeight());
    command.AddParamUInt(remotescreen::display::kParamColourDepth, kScreenDepth);
    const ScreenSource::MonitorView view = m_screen->GetMonitorView();
    command.AddParamUInt(remotescreen::display::kParamMonitorCount, view.count);
    command.AddParamUInt(remotescreen::display::kParamShownMonitor,
                         static_cast<std::uint32_t>(view.shown));
    command.AddParamUInt(remotescreen::display::kParamOriginX,
                         static_cast<std::uint32_t>(view.originX));
    command.AddParamUInt(remotescreen::display::kParamOriginY,
                         static_cast<std::uint32_t>(view.originY));
    command.AddParamUInt(remotescreen::display::kParamPartnerDepth, kScreenDepth);
    command.AddParamUInt(remotescreen::display::kParamQuality,
                         static_cast<std::uint32_t>(m_options.quality));
    // Whole rectangles, no tile stream.
    command.AddParamUInt(remotescreen::display::kParamTileSize, 0);
    command.AddParamUInt(remotescreen::display::kParamRemoteDesktopNumber, m_options.streamID);
    const std::wstring resolutions = m_screen->GetResolutions();
    if (!resolutions.empty())
    {
        command.AddParam(remotescreen::display::kParamResolutions, resolutions);
    }
    // A whole screen is where a participant that joined the meeting
    // since begins to watch.
    if (m_options.toMeeting)
    {
        MarkStreamStart(command);
    }
    return command;
}

bool ScreenUpdateSender::SendFrame(std::uint64_t frame, std::uint32_t keys)
{
    const std::vector<CRect> changed = m_screen->Update(frame, keys);
    const CBitmapBuffer& now = m_screen->GetPicture();
    const ScreenSource::MonitorView view = m_screen->GetMonitorView();
    if (m_previous && (view != m_sentView || m_previous->GetWidth() != now.GetWidth() ||
                       m_previous->GetHeight() != now.GetHeight()))
    {
        Restart();
    }
    m_sentView = view;
    const bool whole = !m_previous;
    const std::vector<bool> candidates =
        BlocksMeeting(whole ? std::vector<CRect>{now.GetRect()} : changed, m_screen->GetWidth(),
                      m_screen->GetHeight());
    bool sent = true;
    if (whole)
    {
        klhelper::BCommand display = MakeDisplayParameters();
        sent = m_send(display);
    }
    const std::uint64_t updatesBefore = GetStatistics().updates;
    const std::uint32_t rows =
        (m_screen->GetHeight() + SyntheticScreen::kGridSize - 1) / SyntheticScreen::kGridSize;
    std::vector<CRect> rects;
    for (std::uint32_t row = 0; sent && row < rows; ++row)
    {
        FindChangedRuns(row, now, candidates, whole, rects);
    }
    if (sent && !rects.empty())
    {
        sent = SendRectangles(now, rects);
    }
    if (sent && GetStatistics().updates != updatesBefore)
    {
        sent = SendAcknowledgementRequest();
    }
    if (sent)
    {
        sent = SendPointer(whole);
    }
    if (!sent)
    {
        klhelper::Log(klhelper::LogFormat(L"ScreenUpdateSender: frame %1% could not be sent, "
                                          L"the next one starts over") %
                          frame,
                      klhelper::LogLevelWarning);
        Restart();
        return false;
    }
    if (whole)
    {
        // The spare is the last view's picture: of another size once the
        // partner chose a monitor of another size or all of them.
        const bool spareFits = m_spare && m_spare->GetWidth() == now.GetWidth() &&
                               m_spare->GetHeight() == now.GetHeight();
        m_previous =
            spareFits ? std::move(m_spare)
                      : std::make_shared<CBitmapBuffer>(now.GetWidth(), now.GetHeight(), 32, 0,
                                                        Dimensions{now.GetWidth(), now.GetHeight()},
                                                        CBitmapBuffer::ColorFormat::Default);
        m_spare.reset();
    }
    KeepBlocks(now, candidates);
    std::lock_guard<std::mutex> lock(m_statisticsMutex);
    ++m_statistics.frames;
    return true;
}

std::vector<bool> ScreenUpdateSender::BlocksMeeting(const std::vector<CRect>& areas,
                                                    std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t grid = SyntheticScreen::kGridSize;
    const std::uint32_t columns = (width + grid - 1) / grid;
    const std::uint32_t rows = (height + grid - 1) / grid;
    std::vector<bool> blocks(static_cast<std::size_t>(columns) * rows, false);
    for (const CRect& area : areas)
    {
        const std::int32_t left = std::max(area.left, 0);
        const std::int32_t top = std::max(area.top, 0);
        const std::int32_t right = std::min(area.right, static_cast<std::int32_t>(width));
        const std::int32_t bottom = std::min(area.bottom, static_cast<std::int32_t>(height));
        if (right <= left || bottom <= top)
        {
            continue;
        }
        for (auto row = static_cast<std::uint32_t>(top) / grid;
             row <= static_cast<std::uint32_t>(bottom - 1) / grid; ++row)
        {
            for (auto column = static_cast<std::uint32_t>(left) / grid;
                 column <= static_cast<std::uint32_t>(right - 1) / grid; ++column)
            {
                blocks[static_cast<std::size_t>(row) * columns + column] = true;
            }
        }
    }
    return blocks;
}

void ScreenUpdateSender::KeepBlocks(const CBitmapBuffer& now, const std::vector<bool>& candidates)
{
    const std::uint32_t grid = SyntheticScreen::kGridSize;
    const std::uint32_t width = m_screen->GetWidth();
    const std::uint32_t height = m_screen->GetHeight();
    const std::uint32_t columns = (width + grid - 1) / grid;
    for (std::size_t index = 0; index < candidates.size(); ++index)
    {
        if (!candidates[index])
        {
            continue;
        }
        // A run of candidate blocks in a row is one copy per line.
        std::size_t end = index;
        while (end + 1 < candidates.size() && candidates[end + 1] && (end + 1) % columns != 0)
        {
            ++end;
        }
        const auto row = static_cast<std::uint32_t>(index / columns);
        const auto left = static_cast<std::uint32_t>(index % columns) * grid;
        const auto right = std::min((static_cast<std::uint32_t>(end % columns) + 1) * grid, width);
        const std::size_t bytes = static_cast<std::size_t>(right - left) * 4;
        for (std::uint32_t y = row * grid; y < std::min((row + 1) * grid, height); ++y)
        {
            std::memcpy(m_previous->Pixel32(left, y), now.Pixel32(left, y), bytes);
        }
        index = end;
    }
}

void ScreenUpdateSender::Restart()
{
    if (m_previous)
    {
        m_spare = std::move(m_previous);
    }
}

ScreenUpdateSender::Statistics ScreenUpdateSender::GetStatistics() const
{
    std::lock_guard<std::mutex> lock(m_statisticsMutex);
    return m_statistics;
}

klhelper::BCommand ScreenUpdateSender::NewCommand(std::uint8_t type) const
{
    if (m_options.toMeeting)
    {
        return klhelper::BCommand(type, kMeetingScreenRouting);
    }
    klhelper::BCommand command(type, m_options.partner);
    command.AddParamUInt(klhelper::BCommand::kParamStreamType, m_options.streamID);
    return command;
}

bool ScreenUpdateSender::SendAcknowledgementRequest()
{
    // Never 0: a zero request is an ordinary update.
    m_acknowledgementRequest =
        m_acknowledgementRequest == UINT32_MAX ? 1 : m_acknowledgementRequest + 1;
    klhelper::BCommand command = NewCommand(ScreenParam::kScreenUpdateType);
    command.AddParamUInt(ScreenParam::kAckRequest, m_acknowledgementRequest);
    return m_send(command);
}

bool ScreenUpdateSender::SendPointer(bool whole)
{
    std::optional<ScreenSource::Pointer> pointer = m_screen->TakePointer();
    if (!pointer)
    {
        return true;
    }
    bool shapeDue = whole && m_pointerShape.has_value();
    if (pointer->shape)
    {
        m_pointerShape = std::move(pointer->shape);
        shapeDue = true;
    }
    const std::pair<std::int32_t, std::int32_t> position{pointer->x, pointer->y};
    if (!shapeDue && !whole && m_pointerPosition == position)
    {
        return true;
    }
    klhelper::BCommand command = NewCommand(cursorcommand::kType);
    if (shapeDue)
    {
        WritePointerShape(command, *m_pointerShape);
    }
    WritePointerPosition(command, position.first, position.second);
    m_pointerPosition = position;
    return m_send(command);
}

void ScreenUpdateSender::FindChangedRuns(std::uint32_t gridRow, const CBitmapBuffer& now,
                                         const std::vector<bool>& candidates, bool whole,
                                         std::vector<CRect>& rects) const
{
    const std::uint32_t columns =
        (m_screen->GetWidth() + SyntheticScreen::kGridSize - 1) / SyntheticScreen::kGridSize;
    const auto grid = static_cast<std::int32_t>(SyntheticScreen::kGridSize);
    const auto width = static_cast<std::int32_t>(m_screen->GetWidth());
    const auto top = static_cast<std::int32_t>(gridRow) * grid;
    const auto bottom = std::min(top + grid, static_cast<std::int32_t>(m_screen->GetHeight()));
    CRect run;
    for (std::int32_t left = 0; left < width; left += grid)
    {
        const CRect block(left, top, std::min(left + grid, width), bottom);
        const std::size_t index = static_cast<std::size_t>(gridRow) * columns +
                                  static_cast<std::size_t>(left) / SyntheticScreen::kGridSize;
        if (whole || (candidates[index] && BlockChanged(now, block)))
        {
            run = run.IsRectEmpty() ? block : CRect(run.left, top, block.right, bottom);
            continue;
        }
        if (!run.IsRectEmpty())
        {
            rects.push_back(run);
        }
        run = CRect();
    }
    if (!run.IsRectEmpty())
    {
        rects.push_back(run);
    }
}

bool ScreenUpdateSender::BlockChanged(const CBitmapBuffer& now, const CRect& block) const
{
    const std::size_t bytes = static_cast<std::size_t>(block.Width()) * 4;
    for (auto y = static_cast<std::uint32_t>(block.top);
         y < static_cast<std::uint32_t>(block.bottom); ++y)
    {
        const auto x = static_cast<std::uint32_t>(block.left);
        if (std::memcmp(now.Pixel32(x, y), m_previous->Pixel32(x, y), bytes) != 0)
        {
            return true;
        }
    }
    return false;
}

bool ScreenUpdateSender::SendRectangles(const CBitmapBuffer& now, const std::vector<CRect>& rects)
{
    const auto started = std::chrono::steady_clock::now();
    const std::vector<ScreenUpdate> updates = m_encoder->EncodeAll(now, rects, m_options.quality);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
    {
        std::lock_guard<std::mutex> lock(m_statisticsMutex);
        m_statistics.encodeSeconds += spent.count();
    }
    for (const ScreenUpdate& update : updates)
    {
        if (!SendUpdate(update))
        {
            return false;
        }
    }
    return true;
}

bool ScreenUpdateSender::SendUpdate(const ScreenUpdate& update)
{
    if (!update.data || update.data->Empty())
    {
        // The rectangle lies in the screen, so the encoder always has data:
        // an empty one would leave the partner's screen behind.
        klhelper::Log(L"ScreenUpdateSender: the encoder gave no data for a changed rectangle",
                      klhelper::LogLevelWarning);
        return false;
    }
    klhelper::BCommand command = NewCommand(ScreenParam::kScreenUpdateType);
    WriteScreenUpdate(command, update);
    command.AddParam(ScreenParam::kData, update.data->Data(),
                     static_cast<std::int32_t>(update.data->Length()));
    {
        std::lock_guard<std::mutex> lock(m_statisticsMutex);
        ++m_statistics.updates;
        m_statistics.bytes += update.data->Length();
    }
    return m_send(command);
}

}  // namespace klshared
