#include "media/video/conversions/JpegDecoderState.h"

#include <new>

#include <jerror.h>

#include "core/errors/CJpegException.h"
#include "media/video/conversions/VideoFrameAccess.h"

namespace klmultimedia
{

namespace
{

// Given to the library in place of bytes past the end: an end-of-image
// marker, so that a truncated picture ends (with a warning) instead of
// being read past its buffer.
const JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}

void TermSource(j_decompress_ptr) {}

// Warnings (corrupt data the library recovers from) go nowhere: the library
// would print them on standard error.
void IgnoreMessage(j_common_ptr) {}

boolean FillInput(j_decompress_ptr info)
{
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof(kEndOfImage);
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
    {
        return;
    }
    jpeg_source_mgr* source = info->src;
    while (static_cast<std::size_t>(count) > source->bytes_in_buffer)
    {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillInput(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

}  // namespace

JpegDecoderState::JpegDecoderState()
{
    m_info.err = jpeg_std_error(&m_error.pub);
    m_error.pub.error_exit = ExitOnError;
    m_error.pub.output_message = IgnoreMessage;
    // Creation fails only for lack of memory, through the error exit.
    if (setjmp(m_error.jump) != 0)
    {
        throw std::bad_alloc();
    }
    jpeg_create_decompress(&m_info);
    m_source.init_source = InitSource;
    m_source.fill_input_buffer = FillInput;
    m_source.skip_input_data = SkipInput;
    m_source.resync_to_restart = jpeg_resync_to_restart;
    m_source.term_source = TermSource;
    m_info.src = &m_source;
}

JpegDecoderState::~JpegDecoderState()
{
    jpeg_destroy_decompress(&m_info);
}

void JpegDecoderState::SetSource(const std::uint8_t* data, std::size_t size)
{
    m_source.next_input_byte = data;
    m_source.bytes_in_buffer = data != nullptr ? size : 0;
}

void JpegDecoderState::Abort()
{
    jpeg_abort_decompress(&m_info);
}

void JpegDecoderState::ThrowLastError() const
{
    throw klshared::CJpegException(m_error.message);
}

void JpegDecoderState::ExitOnError(j_common_ptr info)
{
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

JpegDecoderState& VideoFrameAccess::JpegDecoder(CVideoFrame& target)
{
    if (!target.m_jpeg)
    {
        target.m_jpeg = std::make_unique<JpegDecoderState>();
    }
    return *target.m_jpeg;
}

}  // namespace klmultimedia
