#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>

namespace klhelper
{

// A read-only stream buffer over bytes that stay owned by the caller and
// must outlive it: the whole range is its get area, so `in_avail` tells
// exactly what is left (the length-prefixed field readers check each length
// against it) and nothing is copied. Seeking moves within the range only.
// Not thread-safe; one reader at a time.
class ByteRangeReadBuffer : public std::streambuf
{
public:
    ByteRangeReadBuffer(const std::uint8_t* bytes, std::size_t size)
    {
        // The get area is never written through: there is no put area and
        // no putback into the range.
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes));
        setg(begin, begin, begin + (bytes == nullptr ? 0 : size));
    }

    std::size_t Position() const { return static_cast<std::size_t>(gptr() - eback()); }
    std::size_t Remaining() const { return static_cast<std::size_t>(egptr() - gptr()); }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override
    {
        if ((which & std::ios_base::out) != 0)
        {
            return pos_type(off_type(-1));
        }
        off_type from = 0;
        switch (direction)
        {
            case std::ios_base::beg:
                break;
            case std::ios_base::cur:
                from = static_cast<off_type>(Position());
                break;
            case std::ios_base::end:
                from = static_cast<off_type>(egptr() - eback());
                break;
            default:
                return pos_type(off_type(-1));
        }
        return Seek(from, offset);
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        if ((which & std::ios_base::out) != 0)
        {
            return pos_type(off_type(-1));
        }
        return Seek(0, off_type(position));
    }

private:
    pos_type Seek(off_type from, off_type offset)
    {
        const off_type size = static_cast<off_type>(egptr() - eback());
        // Compared before adding, so that no offset can overflow.
        if (offset < -from || offset > size - from)
        {
            return pos_type(off_type(-1));
        }
        const off_type target = from + offset;
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }
};

}  // namespace klhelper
