/*
 * Gives the codec tests their signals, files and measurements. Tones and noise come out the same
 * for the same arguments, so encoded results can be compared between runs. Packets can be wrapped
 * into an Ogg stream with WriteOggStream, after header packets built here, and taken out again
 * with ReadOggStream. Decoded sound goes as raw 16-bit samples to a Python script that measures
 * frequency, level and noise. Functions that need an external program return nullopt when it does
 * not deliver.
 */
#include "tests/media/voip/codecs/CodecTestSupport.h"

#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/ProcessRunner.h"

namespace kltest
{

// The tone is written as headerless 16-bit mono, which ReadSamples can take as it is: one second
// at 16000 Hz is 32000 bytes, so 16000 samples. The file name is fixed, so a second call with the
// same folder overwrites the first tone.
std::optional<std::vector<std::int16_t>> MakeToneWithSox(const std::string& folder, int rate,
                                                         double seconds, int frequency)
{
    const std::string path = folder + "/tone.raw";
    // Without dither (-D), so that every run encodes the same samples.
    const auto result = RunProcess({"sox",
                                    "-D",
                                    "-n",
                                    "-r",
                                    std::to_string(rate),
                                    "-b",
                                    "16",
                                    "-c",
                                    "1",
                                    "-e",
                                    "signed-integer",
                                    "-t",
                                    "raw",
                                    path,
                                    "synth",
                                    std::to_string(seconds),
                                    "sine",
                                    std::to_string(frequency),
                                    "vol",
                                    "0.5"});
    if (result.exitStatus != 0)
        return std::nullopt;
    return ReadSamples(path);
}

// The amplitude of 16000 stays inside the 16-bit range, so the cast only cuts off the fraction. A
// 4000 Hz tone at a rate of 16000 runs 0, 16000, 0, -16000.
std::vector<std::int16_t> Sine(std::size_t count, int rate, double frequency)
{
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(
            16000.0 * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate));
    return samples;
}

// A linear congruential generator with a fixed seed, so each call gives the same noise. The
// unsigned state wraps at 32 bits by design.
std::vector<std::int16_t> WhiteNoise(std::size_t count)
{
    std::vector<std::int16_t> samples(count);
    std::uint32_t state = 12345;
    for (auto& sample : samples)
    {
        state = state * 1664525u + 1013904223u;
        // The upper half is taken because the low bits of such a generator repeat after short
        // periods.
        sample = static_cast<std::int16_t>(state >> 16);
    }
    return samples;
}

// A file that cannot be opened reads as an empty vector, just like an empty file.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const void* bytes, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

std::vector<std::int16_t> ReadSamples(const std::string& path)
{
    const auto bytes = ReadFileBytes(path);
    // The division drops an odd last byte: 5 bytes give 2 samples. The copy takes the bytes in the
    // machine's own order.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

void WriteSamples(const std::string& path, const std::vector<std::int16_t>& samples)
{
    WriteFileBytes(path, samples.data(), samples.size() * 2);
}

namespace
{

// Without flush, libogg hands out a page only once enough data has gathered; with flush it also
// gives up a partly filled one. The page points into memory owned by the stream, so header and
// body are copied before the next call.
void AppendPages(ogg_stream_state& stream, std::vector<std::uint8_t>& out, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
    {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
}

// Writes the lowest byte first, as the Opus and comment headers require. The value 320 in 2 bytes
// becomes 0x40, 0x01; bits above the given width are dropped.
void PutLE(Packet& packet, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        packet.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> WriteOggStream(const std::vector<Packet>& headers,
                                         const std::vector<OggPacket>& packets)
{
    ogg_stream_state stream;
    // A fixed serial number keeps the output identical from run to run.
    ogg_stream_init(&stream, 0x4b4c0001);
    std::vector<std::uint8_t> out;
    std::int64_t number = 0;
    for (std::size_t i = 0; i < headers.size(); ++i)
    {
        ogg_packet packet{};
        // The field in libogg is not const, but ogg_stream_packetin copies the bytes and does not
        // change them.
        packet.packet = const_cast<unsigned char*>(headers[i].data());
        packet.bytes = static_cast<long>(headers[i].size());
        // Only the first header may carry the mark for the beginning of the stream.
        packet.b_o_s = i == 0;
        packet.packetno = number++;
        ogg_stream_packetin(&stream, &packet);
        // Flushing after each header gives it a page of its own, so that audio starts on a fresh
        // page, as Ogg Opus demands.
        AppendPages(stream, out, true);
    }
    for (std::size_t i = 0; i < packets.size(); ++i)
    {
        ogg_packet packet{};
        packet.packet = const_cast<unsigned char*>(packets[i].bytes.data());
        packet.bytes = static_cast<long>(packets[i].bytes.size());
        packet.granulepos = packets[i].granule;
        packet.e_o_s = i + 1 == packets.size();
        // The numbering runs on from the headers: after two of them the first audio packet is
        // number 2.
        packet.packetno = number++;
        ogg_stream_packetin(&stream, &packet);
        AppendPages(stream, out, false);
    }
    // The loop leaves the last, partly filled page inside the stream; without this flush its
    // packets would be lost.
    AppendPages(stream, out, true);
    ogg_stream_clear(&stream);
    return out;
}

// Returns the packets in file order, headers included. The whole file goes into the sync buffer at
// once, so the page loop never has to ask for more data.
std::vector<OggPacket> ReadOggStream(const std::vector<std::uint8_t>& file)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    // libogg does not know how much was copied into its buffer until it is told here.
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));

    std::vector<OggPacket> packets;
    ogg_stream_state stream;
    // The stream state can be set up only when the first page reveals its serial number, so this
    // flag also decides whether there is anything to clear at the end.
    bool started = false;
    ogg_page page;
    // A result of 0 means no complete page is left, and -1 means bytes were skipped to find one;
    // reading stops at either.
    while (ogg_sync_pageout(&sync, &page) == 1)
    {
        if (!started)
        {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            started = true;
        }
        // The first page selects the stream; pages of other streams are passed over.
        if (ogg_page_serialno(&page) != stream.serialno)
            continue;
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        // A packet spread over several pages comes out once its last page is in. libogg gives a
        // position only to the last packet completed on a page, so the others have a granule of
        // -1.
        while (ogg_stream_packetout(&stream, &packet) == 1)
            packets.push_back({Packet(packet.packet, packet.packet + packet.bytes),
                               static_cast<std::int64_t>(packet.granulepos)});
    }
    if (started)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return packets;
}

// Builds the 19-byte identification header of Ogg Opus. The 1 after the magic is the version. A
// preSkip of 312 is stored as 0x38, 0x01.
Packet OpusHeadPacket(int channels, int preSkip, int inputRate)
{
    Packet head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, static_cast<std::uint8_t>(channels)};
    PutLE(head, static_cast<std::uint32_t>(preSkip), 2);
    PutLE(head, static_cast<std::uint32_t>(inputRate), 4);
    PutLE(head, 0, 2);  // output gain
    head.push_back(0);  // channel mapping family: mono or stereo
    return head;
}

// The magic goes in without its closing zero, and the vendor text follows its own length. With an
// 8-byte magic and the vendor "abc" the packet has 8 + 4 + 3 + 4 = 19 bytes.
Packet CommentPacket(const char* magic, const std::string& vendor)
{
    Packet tags(magic, magic + std::strlen(magic));
    PutLE(tags, static_cast<std::uint32_t>(vendor.size()), 4);
    tags.insert(tags.end(), vendor.begin(), vendor.end());
    PutLE(tags, 0, 4);  // no user comments
    return tags;
}

// Measures each channel after leaving out the first skipSeconds. The level is relative to full
// scale: a sine with amplitude 16000 gives about -9.2 dB. The frequency is the strongest spectrum
// bin other than bin 0, refined by a parabola through its neighbours, and the noise ratio compares
// what lies within 10 Hz of that bin with all the rest.
std::optional<std::vector<ToneReport>> AnalyseTones(const std::string& rawPath, int rate,
                                                    int channels, double skipSeconds)
{
    static const char* const kScript = R"(
import sys
import numpy as np
channels, rate = int(sys.argv[2]), int(sys.argv[3])
x = np.fromfile(sys.argv[1], dtype='<i2').astype(np.float64)
x = x[: len(x) // channels * channels].reshape(-1, channels)
x = x[int(float(sys.argv[4]) * rate):]
for c in range(channels):
    y = x[:, c] / 32768.0
    level = 10 * np.log10(np.mean(y ** 2) + 1e-20)
    y = y - y.mean()
    spectrum = np.abs(np.fft.rfft(y * np.hanning(len(y)))) ** 2
    freqs = np.fft.rfftfreq(len(y), 1.0 / rate)
    peak = int(np.argmax(spectrum[1:])) + 1
    near = np.abs(freqs - freqs[peak]) <= 10.0
    snr = 10 * np.log10(spectrum[near].sum() / (spectrum[~near].sum() + 1e-20))
    a, b, d = spectrum[peak - 1], spectrum[peak], spectrum[peak + 1]
    offset = 0.5 * (a - d) / (a - 2 * b + d) if (a - 2 * b + d) != 0 else 0.0
    print("%.3f %.3f %.3f" % ((peak + offset) * rate / len(y), level, snr))
)";
    // The script expects the channel count before the rate, the reverse of this function's
    // parameters.
    const auto output = RunPython(kScript, {rawPath, std::to_string(channels), std::to_string(rate),
                                            std::to_string(skipSeconds)});
    if (!output)
        return std::nullopt;
    std::istringstream in(*output);
    std::vector<ToneReport> reports;
    ToneReport report;
    while (in >> report.frequency >> report.levelDb >> report.snrDb)
        reports.push_back(report);
    // The script prints one line for each channel, so another count means output that could not be
    // read in full.
    if (reports.size() != static_cast<std::size_t>(channels))
        return std::nullopt;
    return reports;
}

std::optional<ToneReport> AnalyseTone(const std::string& rawPath, int rate, double skipSeconds)
{
    const auto reports = AnalyseTones(rawPath, rate, 1, skipSeconds);
    if (!reports)
        return std::nullopt;
    // AnalyseTones has already made sure that there is exactly one report for one channel, so
    // front() has an element.
    return reports->front();
}

// Builds the header of a wideband mono stream at 16000 Hz. The two fields set after
// speex_init_header replace its defaults, so they must come after it.
Packet SpeexHeaderPacket(int framesPerPacket)
{
    SpeexHeader header;
    speex_init_header(&header, 16000, 1, speex_lib_get_mode(SPEEX_MODEID_WB));
    header.frames_per_packet = framesPerPacket;
    header.vbr = 1;
    int size = 0;
    char* bytes = speex_header_to_packet(&header, &size);
    // speex_header_to_packet allocates the bytes; they are copied here before speex_header_free
    // releases them.
    Packet packet(bytes, bytes + size);
    speex_header_free(bytes);
    return packet;
}

}  // namespace kltest
