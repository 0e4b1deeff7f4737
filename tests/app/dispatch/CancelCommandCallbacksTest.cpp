#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dispatch/CTimedCallback.h"
#include "app/dispatch/CancelCommandCallbacks.h"
#include "tests/app/dispatch/TimedCallbackRecorder.h"

namespace
{

using klclientbase::CTimedCallback;

// Command IDs, names and destination masks of the pending IPC answers.
struct Pending
{
    int commandId;
    const char* name;
    std::uint32_t mask;
};
const std::vector<Pending> kPending{
    {1, "to 4", 4}, {2, "to 2 and 4", 6}, {3, "to 1", 1}, {4, "to 8", 8}, {5, "to all", ~0u}};

std::vector<int> CommandIds(const std::vector<CTimedCallback::GroupEntry>& entries)
{
    std::vector<int> ids;
    for (const auto& entry : entries)
    {
        ids.push_back(entry.second);
    }
    return ids;
}

TEST(CancelCommandCallbacksTest, CancelsTheIpcAnswersSentToTheProcessAndKeepsTheOthers)
{
    kltest::TimedCallbackRecorder recorder;
    CTimedCallback registry;
    for (const Pending& pending : kPending)
    {
        registry.Add(klclientbase::kIpcCallbackGroup, pending.commandId,
                     recorder.Make(pending.name, pending.mask), 0);
    }
    registry.Add(1, 1, recorder.Make("keep-alive to 4", 4), 0);

    klclientbase::CancelCommandCallbacks(registry, 4);

    EXPECT_EQ(recorder.Summary(), (std::vector<std::string>{"to 4:2", "to 2 and 4:2", "to all:2"}));
    EXPECT_EQ(CommandIds(registry.GetGroup(klclientbase::kIpcCallbackGroup)),
              (std::vector<int>{3, 4}));
    EXPECT_EQ(registry.GetGroup(1).size(), 1u);
    // Cancelled entries are gone: their answer finds nothing to deliver to.
    EXPECT_EQ(registry.Take(klclientbase::kIpcCallbackGroup, 1), nullptr);
    registry.Stop();
}

TEST(CancelCommandCallbacksTest, TheDefaultSearchesTheProcessWideRegistryOnly)
{
    kltest::TimedCallbackRecorder recorder;
    CTimedCallback endpoint;
    CTimedCallback& processWide = klclientbase::GetProcessTimedCallbacks();
    processWide.Add(klclientbase::kIpcCallbackGroup, 77, recorder.Make("process-wide", 4), 0);
    endpoint.Add(klclientbase::kIpcCallbackGroup, 77, recorder.Make("endpoint", 4), 0);

    klclientbase::CancelCommandCallbacks(4);
    EXPECT_EQ(recorder.Summary(), (std::vector<std::string>{"process-wide:2"}));
    klclientbase::CancelCommandCallbacks(endpoint, 4);
    EXPECT_EQ(recorder.Summary(), (std::vector<std::string>{"process-wide:2", "endpoint:2"}));
    endpoint.Stop();
}

}  // namespace
