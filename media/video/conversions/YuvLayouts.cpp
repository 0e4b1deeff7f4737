// Between the YUV layouts: packed 4:2:2 to planar 4:2:0 (full and half
// size), the planar half-size copy and planar 4:2:0 to packed 4:2:2.
#include "media/video/conversions/ConversionRoutines.h"
#include "media/video/conversions/FrameRows.h"

namespace klmultimedia
{

// Works on two packed rows a pass: both keep their own luma, while the two chroma samples above
// each other become one. A missing plane or buffer leaves the target untouched.
void ConvertYuy2ToYv12(CVideoFrame& target, const CVideoFrame& source)
{
    if (!HasPlanes(target) || source.GetBuffer() == nullptr)
    {
        return;
    }
    // Rounds down, so with a common width of 5 there are two pairs and target column 4 is not
    // written.
    const std::uint32_t pairs = CommonWidth(target, source) / 2;
    // Each pass also reads and writes row y + 1, so an odd last row has to be dropped: 5 becomes
    // 4.
    const std::uint32_t height = CommonHeight(target, source) & ~1u;
    for (std::uint32_t y = 0; y < height; y += 2)
    {
        const std::uint8_t* in0 = Row(source, y);
        const std::uint8_t* in1 = Row(source, y + 1);
        std::uint8_t* out0 = Row(target, y);
        std::uint8_t* out1 = Row(target, y + 1);
        std::uint8_t* u = URow(target, y / 2);
        std::uint8_t* v = VRow(target, y / 2);
        for (std::uint32_t pair = 0; pair < pairs; ++pair, in0 += 4, in1 += 4)
        {
            out0[2 * pair] = in0[0];
            out0[2 * pair + 1] = in0[2];
            out1[2 * pair] = in1[0];
            out1[2 * pair + 1] = in1[2];
            // The sum is formed as int, so 255 + 255 does not overflow; the shift rounds down, and
            // 100 and 103 give 101.
            u[pair] = static_cast<std::uint8_t>((in0[1] + in1[1]) >> 1);
            v[pair] = static_cast<std::uint8_t>((in0[3] + in1[3]) >> 1);
        }
    }
}

void ConvertYuy2ToYv12Half(CVideoFrame& target, const CVideoFrame& source)
{
    if (!HasPlanes(target) || source.GetBuffer() == nullptr)
    {
        return;
    }
    // Target pixel x of row y is source pair x of rows 2y and 2y+1; one
    // chroma sample covers a 4 × 4 source block.
    const std::uint32_t width = CommonWidth(target, source, 2) & ~1u;
    // Even, because a pass writes two luma rows and reads the four source rows 2y to 2y + 3.
    const std::uint32_t height = CommonHeight(target, source, 2) & ~1u;
    for (std::uint32_t y = 0; y < height; y += 2)
    {
        const std::uint8_t* in[4] = {Row(source, 2 * y), Row(source, 2 * y + 1),
                                     Row(source, 2 * y + 2), Row(source, 2 * y + 3)};
        std::uint8_t* out0 = Row(target, y);
        std::uint8_t* out1 = Row(target, y + 1);
        std::uint8_t* u = URow(target, y / 2);
        std::uint8_t* v = VRow(target, y / 2);
        for (std::uint32_t x = 0; x < width; ++x)
        {
            // A source pair is four bytes and shrinks to one target pixel: x = 3 takes its luma
            // from bytes 12 and 14.
            const std::uint32_t at = 4 * x;
            out0[x] = static_cast<std::uint8_t>(
                (in[0][at] + in[0][at + 2] + in[1][at] + in[1][at + 2]) >> 2);
            out1[x] = static_cast<std::uint8_t>(
                (in[2][at] + in[2][at + 2] + in[3][at] + in[3][at + 2]) >> 2);
            // Two target pixels share a chroma sample, so it is written at the even one. The even
            // width ensures that the next pair, read at offset 4, belongs to the picture too.
            if (x % 2 == 0)
            {
                // Mean of one chroma byte over two neighbouring pairs in two rows; byte 1 selects
                // U, byte 3 V.
                const auto mean = [&](int row, int byte)
                {
                    return (in[row][at + byte] + in[row][at + 4 + byte] + in[row + 1][at + byte] +
                            in[row + 1][at + 4 + byte]) >>
                           2;
                };
                // Rounds down twice, which can end lower than one division by 8: sums of 7 and 1
                // give means 1 and 0, then 0, although 8 / 8 is 1.
                u[x / 2] = static_cast<std::uint8_t>((mean(0, 1) + mean(2, 1)) >> 1);
                v[x / 2] = static_cast<std::uint8_t>((mean(0, 3) + mean(2, 3)) >> 1);
            }
        }
    }
}

// Halves the width by averaging neighbours, but the height by taking the even source rows alone;
// odd rows have no influence.
void CopyYv12Half(CVideoFrame& target, const CVideoFrame& source)
{
    if (!HasPlanes(target) || !HasPlanes(source))
    {
        return;
    }
    const std::uint32_t width = CommonWidth(target, source, 2);
    const std::uint32_t height = CommonHeight(target, source, 2);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        const std::uint8_t* in = Row(source, 2 * y);
        std::uint8_t* out = Row(target, y);
        for (std::uint32_t x = 0; x < width; ++x)
        {
            out[x] = static_cast<std::uint8_t>((in[2 * x] + in[2 * x + 1]) >> 1);
        }
    }
    // The chroma planes are halved in the same way. A luma height of 5 gives two chroma rows, from
    // source chroma rows 0 and 2.
    for (std::uint32_t y = 0; y < height / 2; ++y)
    {
        const std::uint8_t* inU = URow(source, 2 * y);
        const std::uint8_t* inV = VRow(source, 2 * y);
        std::uint8_t* outU = URow(target, y);
        std::uint8_t* outV = VRow(target, y);
        for (std::uint32_t x = 0; x < width / 2; ++x)
        {
            outU[x] = static_cast<std::uint8_t>((inU[2 * x] + inU[2 * x + 1]) >> 1);
            outV[x] = static_cast<std::uint8_t>((inV[2 * x] + inV[2 * x + 1]) >> 1);
        }
    }
}

void ConvertYuv420ToYuy2(CVideoFrame& target, const CVideoFrame& source)
{
    if (target.GetBuffer() == nullptr || !HasPlanes(source))
    {
        return;
    }
    const std::uint32_t pairs = CommonWidth(target, source) / 2;
    const std::uint32_t height = CommonHeight(target, source);
    // A single row does not fill a 4:2:0 row pair; the target then stays as it was.
    if (height < 2)
    {
        return;
    }
    for (std::uint32_t y = 0; y < height; ++y)
    {
        const std::uint8_t* luma = Row(source, y);
        // Chroma is repeated, not interpolated: rows 0 and 1 both take chroma row 0.
        const std::uint8_t* u = URow(source, y / 2);
        const std::uint8_t* v = VRow(source, y / 2);
        std::uint8_t* out = Row(target, y);
        for (std::uint32_t pair = 0; pair < pairs; ++pair, out += 4)
        {
            out[0] = luma[2 * pair];
            out[1] = u[pair];
            out[2] = luma[2 * pair + 1];
            out[3] = v[pair];
        }
    }
}

}  // namespace klmultimedia
