#include "platform/video/v4l2/MjpegPicture.h"

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
// After jpeglib.h: the message codes.
#include <jerror.h>

namespace klplatform
{

namespace
{

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the decode. A picture cut short is only a
// warning to libjpeg (it pads it with grey): a failure here, so that a
// broken picture is never shown as if whole. Other warnings (stray bytes
// before a marker, which many cameras send) leave the picture whole.
struct MjpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf back;
    bool cutShort = false;
};

void MjpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<MjpegErrors*>(info->err)->back, 1);
}

void MjpegMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
    {
        reinterpret_cast<MjpegErrors*>(info->err)->cutShort = true;
    }
}

// Its own frame, free of C++ objects with destructors, as longjmp needs.
bool DecodeInto(jpeg_decompress_struct& decoder, MjpegErrors& errors, const std::uint8_t* data,
                std::size_t bytes, int width, int height, std::uint8_t* rows)
{
    if (setjmp(errors.back) != 0)
    {
        return false;
    }
    jpeg_mem_src(&decoder, data, static_cast<unsigned long>(bytes));
    if (jpeg_read_header(&decoder, TRUE) != JPEG_HEADER_OK ||
        decoder.image_width != static_cast<JDIMENSION>(width) ||
        decoder.image_height != static_cast<JDIMENSION>(height))
    {
        return false;
    }
    decoder.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&decoder);
    while (decoder.output_scanline < decoder.output_height)
    {
        JSAMPROW row = rows + static_cast<std::size_t>(decoder.output_scanline) * width * 4;
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    return !errors.cutShort;
}

}  // namespace

bool DecodeMjpegPicture(const std::uint8_t* data, std::size_t bytes, int width, int height,
                        std::vector<std::uint8_t>& into)
{
    if (!data || bytes == 0 || width <= 0 || height <= 0)
    {
        return false;
    }
    into.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    jpeg_decompress_struct decoder{};
    MjpegErrors errors{};
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &MjpegErrorExit;
    errors.manager.emit_message = &MjpegMessage;
    jpeg_create_decompress(&decoder);
    const bool decoded = DecodeInto(decoder, errors, data, bytes, width, height, into.data());
    jpeg_destroy_decompress(&decoder);
    return decoded;
}

}  // namespace klplatform
