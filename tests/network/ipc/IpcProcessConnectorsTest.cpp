#include "network/ipc/IpcProcessConnectors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/io/CIntraProcessConnector.h"

namespace klnetwork
{
namespace
{

using klhelper::ProcessConnectorList;
using klhelper::ProcessConnectorSnapshot;

// `count` connectors, or no listener at all for -1.
ProcessConnectorSnapshot Listener(int count)
{
    if (count < 0)
    {
        return nullptr;
    }
    auto list = std::make_shared<ProcessConnectorList>();
    for (int i = 0; i < count; ++i)
    {
        list->push_back(klhelper::CIntraProcessConnector::Create(nullptr));
    }
    return list;
}

// Both listeners read as one list, the TCP connectors first, whichever of
// them is empty or missing.
TEST(IpcProcessConnectorsTest, BothListsAreWalkedInOrderWhateverEitherHolds)
{
    const struct
    {
        int accepted;
        int linked;
    } cases[] = {{-1, -1}, {0, 0}, {-1, 2}, {0, 2}, {3, -1}, {3, 0}, {1, 1}, {3, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.accepted) + " accepted, " + std::to_string(c.linked) +
                     " linked");
        const ProcessConnectorSnapshot accepted = Listener(c.accepted);
        const ProcessConnectorSnapshot linked = Listener(c.linked);
        ProcessConnectorList expected;
        for (const auto& list : {accepted, linked})
        {
            if (list)
            {
                expected.insert(expected.end(), list->begin(), list->end());
            }
        }
        const IpcProcessConnectors all(accepted, linked);
        ProcessConnectorList walked;
        for (const auto& connector : all)
        {
            walked.push_back(connector);
        }
        EXPECT_EQ(walked, expected);
        EXPECT_EQ(all.size(), expected.size());
    }
}

}  // namespace
}  // namespace klnetwork
