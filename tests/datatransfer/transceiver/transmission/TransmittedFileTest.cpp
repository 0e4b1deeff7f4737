#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>

#include "core/text/TextConversion.h"
#include "datatransfer/transceiver/transmission/TransmissionControl.h"
#include "datatransfer/transceiver/transmission/Transmitter.h"
#include "datatransfer/transceiver/transmission/items/CFileWriterMac.h"
#include "datatransfer/transceiver/transmission/items/NSFileHandleStream.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace kldatatransceiver
{
namespace
{

std::string Sha256Of(const std::string& path)
{
    const auto result = kltest::RunProcess({"sha256sum", path});
    return result.exitStatus == 0 ? result.output.substr(0, 64) : std::string();
}

// A file read by the transmitter and written by the file writer, with every
// package acknowledged as it arrives, is the same file afterwards.
TEST(TransmittedFileTest, AFileArrivesByteIdenticalThroughTheWindow)
{
    if (kltest::RunProcess({"sha256sum", "--version"}).exitStatus != 0)
    {
        GTEST_SKIP() << "sha256sum is not installed";
    }
    kltest::TempDir source;
    kltest::TempDir destination;
    {
        std::mt19937 generator(46);
        std::ofstream out(source.File("payload.bin"), std::ios::binary);
        for (int i = 0; i < 1'000'123; ++i)
        {
            out.put(static_cast<char>(generator() & 0xFF));
        }
    }

    std::atomic<bool> done{false};
    std::shared_ptr<Transmitter> transmitter;
    CFileWriterMac writer({}, 1, klhelper::Utf8ToWString(destination.Path()));
    ASSERT_TRUE(writer.CreateFile(LegacyFileInfo(1, "payload.bin", "", 1'000'123, 0,
                                                 PackedCalendarTime(), PackedCalendarTime())));
    auto control = std::make_shared<TransmissionControl>(TransmissionControl::ModeFileStream, 2);
    transmitter = std::make_shared<Transmitter>(
        [&](const TransmitterEvent& event)
        {
            if (event.type == TransmitterEvent::Package)
            {
                if (event.length > 0)
                {
                    writer.WriteData(event.data, event.length);
                }
                transmitter->Ack();
            }
            else if (event.type == TransmitterEvent::LastPackageSent)
            {
                writer.FinishTransfer();
                done = true;
            }
        },
        3, 9, control, klhelper::ParticipantIdentifier());
    transmitter->SetData(std::make_shared<NSFileHandleStream>(
        std::vector<std::wstring>{klhelper::Utf8ToWString(source.File("payload.bin"))}));
    transmitter->Transmit(0, Transmitter::kFirstItem, 0, {});
    ASSERT_TRUE(kltest::WaitUntil([&] { return done.load(); }));
    transmitter->Stop();
    EXPECT_EQ(Sha256Of(source.File("payload.bin")), Sha256Of(destination.File("payload.bin")));
    EXPECT_EQ(64u, Sha256Of(source.File("payload.bin")).size());
}

TEST(TransmittedFileTest, AFileThatCannotBeReadEndsInAReadError)
{
    kltest::TempDir source;
    std::atomic<std::uint32_t> last{0};
    auto control = std::make_shared<TransmissionControl>(TransmissionControl::ModeFileStream, 2);
    auto transmitter =
        std::make_shared<Transmitter>([&](const TransmitterEvent& event) { last = event.type; }, 3,
                                      9, control, klhelper::ParticipantIdentifier());
    transmitter->SetData(std::make_shared<NSFileHandleStream>(
        std::vector<std::wstring>{klhelper::Utf8ToWString(source.File("missing.bin"))}));
    transmitter->Transmit(0, 0, 0, {});
    ASSERT_TRUE(kltest::WaitUntil([&] { return last.load() != 0; }));
    EXPECT_EQ(TransmitterEvent::ReadError, last.load());
    EXPECT_TRUE(transmitter->IsTransmitting());
    transmitter->Abort();
    EXPECT_EQ(TransmitterEvent::Aborted, last.load());
}

}  // namespace
}  // namespace kldatatransceiver
