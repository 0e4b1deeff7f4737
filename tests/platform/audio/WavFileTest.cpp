#include "platform/audio/WavFile.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

std::vector<std::uint8_t> WavTestBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<float> WavTestRawFloats(const std::string& path)
{
    const auto bytes = WavTestBytes(path);
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

// sox writes the file in each encoding and, as the reference, the same
// samples as raw floats: ours must read what sox reads.
TEST(WavFileTest, ReadsWhatSoxWrites)
{
    if (!kltest::ToolAvailable("sox"))
    {
        GTEST_SKIP() << "sox is not installed";
    }
    kltest::TempDir folder;
    const struct
    {
        const char* name;
        std::vector<std::string> encoding;
        int channels;
        float tolerance;
    } cases[] = {
        {"u8", {"-b", "8", "-e", "unsigned-integer"}, 1, 1.0F / 120},
        {"s16", {"-b", "16"}, 1, 1.0F / 30000},
        {"s24", {"-b", "24"}, 1, 1e-6F},
        {"s32", {"-b", "32"}, 1, 1e-6F},
        {"f32", {"-b", "32", "-e", "floating-point"}, 1, 1e-7F},
        {"s16-stereo", {"-b", "16"}, 2, 1.0F / 30000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string wav = folder.File(std::string(c.name) + ".wav");
        std::vector<std::string> make = {
            "sox", "-D", "-n", "-r", "16000", "-c", std::to_string(c.channels)};
        make.insert(make.end(), c.encoding.begin(), c.encoding.end());
        make.insert(make.end(),
                    {wav, "synth", "0.25", "sine", "440", "sine", "1000", "vol", "0.7"});
        ASSERT_EQ(0, kltest::RunProcess(make).exitStatus);
        const std::string raw = folder.File(std::string(c.name) + ".f32");
        ASSERT_EQ(0, kltest::RunProcess({"sox", "-D", wav, "-t", "f32", raw}).exitStatus);
        const auto reference = WavTestRawFloats(raw);

        std::string error;
        const auto audio = klplatform::ReadWavFile(wav, &error);
        ASSERT_TRUE(audio) << error;
        EXPECT_EQ(16000u, audio->sampleRate);
        EXPECT_EQ(c.channels, audio->channels);
        ASSERT_EQ(reference.size(), audio->samples.size());
        ASSERT_EQ(4000u * c.channels, reference.size());
        float worst = 0;
        for (std::size_t i = 0; i < reference.size(); ++i)
        {
            worst = std::max(worst, std::fabs(reference[i] - audio->samples[i]));
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

// What we write, python's wave module reads as 16-bit PCM of the same values.
TEST(WavFileTest, WrittenFileReadsBackInPython)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    kltest::TempDir folder;
    const std::vector<float> samples = {0.0F, 0.5F, -0.5F, 1.0F, -1.0F, 2.0F, -3.0F, 0.25F};
    const std::string path = folder.File("out.wav");
    ASSERT_TRUE(klplatform::WriteWavFile(path, 16000, 1, samples));
    const auto report = kltest::RunPython(
        "import sys, wave, struct\n"
        "w = wave.open(sys.argv[1])\n"
        "n = w.getnframes()\n"
        "print(w.getframerate(), w.getnchannels(), w.getsampwidth(), "
        "*struct.unpack('<%dh' % n, w.readframes(n)))\n",
        {path});
    ASSERT_TRUE(report);
    EXPECT_EQ("16000 1 2 0 16384 -16384 32767 -32767 32767 -32767 8192\n", *report);
}

// A recording is readable while it grows (ours and python's reader take
// every sample written so far) and a plain WAV once closed.
TEST(WavFileTest, ARecordingReadsWhileItGrowsAndIsWholeWhenClosed)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    kltest::TempDir folder;
    const std::string path = folder.File("speaker.wav");
    klplatform::WavRecorder recorder;
    ASSERT_TRUE(recorder.Open(path, 16000, 1));
    const float first[] = {0.5F, -0.5F, 1.0F};
    const float second[] = {-1.0F, 0.25F};
    recorder.Append(first, 3);
    const auto growing = klplatform::ReadWavFile(path);
    ASSERT_TRUE(growing);
    EXPECT_EQ(growing->samples.size(), 3U);
    const char* const reader =
        "import sys, struct\n"
        "data = open(sys.argv[1], 'rb').read()[44:]\n"
        "print(*struct.unpack('<%dh' % (len(data) // 2), data))\n";
    EXPECT_EQ(kltest::RunPython(reader, {path}).value_or(""), "16384 -16384 32767\n");
    recorder.Append(second, 2);
    recorder.Close();
    const auto report = kltest::RunPython(
        "import sys, wave, struct\n"
        "w = wave.open(sys.argv[1])\n"
        "n = w.getnframes()\n"
        "print(n, *struct.unpack('<%dh' % n, w.readframes(n)))\n",
        {path});
    EXPECT_EQ(report.value_or(""), "5 16384 -16384 32767 -32767 8192\n");
    klplatform::WavRecorder refused;
    std::string error;
    EXPECT_FALSE(refused.Open(folder.File("missing/folder/speaker.wav"), 16000, 1, &error));
    EXPECT_EQ(error, "cannot write the file");
}

// A device that takes the open and the buffered write but not the flush at
// close (a full disk): the file is cut, so the write reports failure.
TEST(WavFileTest, WriteFailsWhenTheDataCannotBeFlushed)
{
    if (::access("/dev/full", W_OK) != 0)
    {
        GTEST_SKIP() << "/dev/full is not available";
    }
    std::string error;
    EXPECT_FALSE(klplatform::WriteWavFile("/dev/full", 16000, 1, {0.25F, -0.25F}, &error));
    EXPECT_FALSE(error.empty());
}

// A small valid file, then what a reader must refuse or cut short.
std::vector<std::uint8_t> WavTestFile(std::uint16_t tag, std::uint16_t bits,
                                      std::uint32_t dataBytes, bool formatFirst = true)
{
    auto le = [](std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
        {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    std::vector<std::uint8_t> format = {'f', 'm', 't', ' '};
    le(format, 16, 4);
    le(format, tag, 2);
    le(format, 1, 2);
    le(format, 16000, 4);
    le(format, 16000 * bits / 8, 4);
    le(format, bits / 8, 2);
    le(format, bits, 2);
    std::vector<std::uint8_t> data = {'d', 'a', 't', 'a'};
    le(data, dataBytes, 4);
    for (std::uint32_t i = 0; i < dataBytes; ++i)
    {
        data.push_back(static_cast<std::uint8_t>(i * 37));
    }
    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const auto& first = formatFirst ? format : data;
    const auto& second = formatFirst ? data : format;
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), second.begin(), second.end());
    return file;
}

TEST(WavFileTest, RefusesMalformedFiles)
{
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"no chunks", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"ADPCM", WavTestFile(2, 4, 16)},
        {"12-bit PCM", WavTestFile(1, 12, 16)},
        {"64-bit float", WavTestFile(3, 64, 16)},
        {"data before format", WavTestFile(1, 16, 16, false)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(klplatform::ParseWav(c.bytes.data(), c.bytes.size(), &error));
        EXPECT_FALSE(error.empty());
    }
}

// Every cut of a valid file is refused or gives the whole samples before the
// cut; none reads past the bytes (ASan watches the exact-size copies).
TEST(WavFileTest, EveryTruncationStaysInsideTheBytes)
{
    const auto file = WavTestFile(1, 16, 20);
    for (std::size_t size = 0; size <= file.size(); ++size)
    {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> cut(file.begin(),
                                      file.begin() + static_cast<std::ptrdiff_t>(size));
        const auto audio = klplatform::ParseWav(cut.data(), cut.size());
        if (size < 44)
        {
            EXPECT_FALSE(audio);
        }
        else
        {
            ASSERT_TRUE(audio);
            EXPECT_EQ((size - 44) / 2, audio->samples.size());
        }
    }
}

}  // namespace
