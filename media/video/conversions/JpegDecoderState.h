#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace klmultimedia
{

// The JPEG decompressor a frame keeps for camera pictures: libjpeg's object
// with the standard error manager, whose fatal-error exit aborts the picture
// and becomes a klshared::CJpegException, and a source that reads straight
// from the source frame's bytes. One thread at a time, as its frame.
class JpegDecoderState
{
public:
    JpegDecoderState();
    ~JpegDecoderState();
    JpegDecoderState(const JpegDecoderState&) = delete;
    JpegDecoderState& operator=(const JpegDecoderState&) = delete;

    jpeg_decompress_struct& Info() { return m_info; }

    // The next picture's bytes; they must stay while it is decoded.
    void SetSource(const std::uint8_t* data, std::size_t size);

    // Runs library calls. A library error aborts the picture (the object is
    // ready for the next) and throws CJpegException with the library's
    // message. `step` must create no object with a destructor: the error
    // comes back here by longjmp.
    template <typename Step>
    void Guarded(Step&& step)
    {
        if (setjmp(m_error.jump) != 0)
        {
            Abort();
            ThrowLastError();
        }
        step();
    }

    // Abandons the picture in progress; the object stays usable.
    void Abort();

private:
    struct ErrorManager
    {
        jpeg_error_mgr pub;
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
    };

    [[noreturn]] void ThrowLastError() const;
    static void ExitOnError(j_common_ptr info);

    jpeg_decompress_struct m_info{};
    ErrorManager m_error{};
    jpeg_source_mgr m_source{};
};

}  // namespace klmultimedia
