#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/utilities/PathVector.h"
#include "app/utilities/WriteToFileLocked.h"
#include "app/utilities/system/SystemState.h"
#include "app/utilities/system/SystemStateWrapper.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/input/InputIdleTime.h"
#include "tests/support/TempDir.h"

namespace
{

TEST(PathVectorTest, StringsBecomePathsInOrderAndOtherElementsAreSkipped)
{
    using klhelper::PlistValue;
    const PlistValue array =
        PlistValue::Array({PlistValue::String("/tmp/a file"), PlistValue::Integer(3),
                           PlistValue::String("/home/j\xC3\xBCrgen/b.txt")});
    const auto paths = PathVector(array);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].string(), "/tmp/a file");
    EXPECT_EQ(paths[1].string(), "/home/j\xC3\xBCrgen/b.txt");
    EXPECT_TRUE(PathVector(PlistValue::Array()).empty());
    EXPECT_TRUE(PathVector(PlistValue::String("/x")).empty());
}

TEST(WriteToFileLockedTest, LinesOfConcurrentWritersStayWhole)
{
    kltest::TempDir dir;
    const std::wstring folder = klhelper::Utf8ToWString(dir.File("log"));
    std::mutex mutex;
    constexpr int kWriters = 4;
    constexpr int kLines = 100;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
    {
        writers.emplace_back(
            [&, w]
            {
                const std::wstring line =
                    std::wstring(2000, static_cast<wchar_t>(L'a' + w)) + L"\n";
                for (int i = 0; i < kLines; ++i)
                {
                    klhelper::HelperFuncs::WriteToFileLocked(mutex, folder,
                                                             L"Connections_incoming.txt", line);
                }
            });
    }
    for (std::thread& writer : writers)
    {
        writer.join();
    }
    std::ifstream file(dir.File("log/Connections_incoming.txt"));
    std::string line;
    int count = 0;
    while (std::getline(file, line))
    {
        ++count;
        ASSERT_EQ(line.size(), 2000u);
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "line " << count;
    }
    EXPECT_EQ(count, kWriters * kLines);
}

TEST(WriteToFileLockedTest, AFailedWriteReleasesTheMutex)
{
    kltest::TempDir dir;
    {
        std::ofstream(dir.File("plain")) << "a file where a folder should be";
    }
    std::mutex mutex;
    klhelper::HelperFuncs::WriteToFileLocked(mutex, klhelper::Utf8ToWString(dir.File("plain")),
                                             L"x.txt", L"text");
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

struct RecordingState : klgui::SystemState
{
    bool IsSystemIdle(std::uint32_t thresholdSeconds, bool& idle) override
    {
        thresholds.push_back(thresholdSeconds);
        idle = answerIdle;
        return supported;
    }
    std::vector<std::uint32_t> thresholds;
    bool supported = true;
    bool answerIdle = true;
};

// Without a display the person's last input to the window model tells.
TEST(SystemStateOSXTest, IdleOnceTheLastInputOfAnyKindIsOlderThanTheThreshold)
{
    const char* display = std::getenv("DISPLAY");
    const bool hadDisplay = display != nullptr;
    const std::string saved = hadDisplay ? display : "";
    unsetenv("DISPLAY");
    const auto state = klgui::SystemState::Create();
    klplatform::NoteInput(klplatform::InputKind::MouseMoved);
    bool idle = true;
    EXPECT_TRUE(state->IsSystemIdle(300, idle));
    EXPECT_FALSE(idle) << "the mouse moved just now, whatever the keys did";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(state->IsSystemIdle(0, idle));
    EXPECT_TRUE(idle);
    if (hadDisplay)
    {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

TEST(SystemStateWrapperTest, AnswersFromTheStateObjectWithTheIdleThreshold)
{
    SystemStateWrapper wrapper;
    ASSERT_NE(wrapper.SystemState(), nullptr);

    const auto state = std::make_shared<RecordingState>();
    wrapper.SetInternalSystemState(SharedPointerContainer::CreateWithSharedPointer(state));
    EXPECT_TRUE(wrapper.IsSystemIdle());
    state->answerIdle = false;
    EXPECT_FALSE(wrapper.IsSystemIdle());
    state->answerIdle = true;
    state->supported = false;
    EXPECT_FALSE(wrapper.IsSystemIdle());
    // "BuddyTimeUntilIdle" is not set here: the threshold is 0.
    EXPECT_EQ(state->thresholds, (std::vector<std::uint32_t>{0, 0, 0}));

    wrapper.SetInternalSystemState(nullptr);
    EXPECT_EQ(wrapper.SystemState(), nullptr);
    EXPECT_FALSE(wrapper.IsSystemIdle());
    EXPECT_NE(SystemStateWrapper::SharedInstance(), nullptr);
}

}  // namespace
