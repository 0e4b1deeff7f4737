// The registry of open connections at the end of the program.
#include <gtest/gtest.h>

#include "core/io/CIOService.h"
#include "transport/connections/CTcpConnection.h"
#include "transport/connections/ConnectionManager.h"

namespace klasiolib
{
namespace
{

// What the registry still holds at the end of the program is let go of on
// the caller's thread, while the I/O service is still there.
TEST(ConnectionManagerTest, ReleasingAllLetsGoOfEveryConnectionStillRegistered)
{
    ASSERT_TRUE(klhelper::CIOService::Instance());
    const std::size_t before = ConnectionManager::GetConnectionCount();
    std::weak_ptr<IConnection> first, second;
    {
        auto a =
            std::make_shared<CTcpConnection>(IConnection::Port5938, IConnection::PortIndexUnknown);
        auto b =
            std::make_shared<CTcpConnection>(IConnection::Port5938, IConnection::PortIndexUnknown);
        ConnectionManager::AddConnection(a);
        ConnectionManager::AddConnection(b);
        first = a;
        second = b;
    }
    ASSERT_EQ(ConnectionManager::GetConnectionCount(), before + 2);
    ASSERT_FALSE(first.expired());

    EXPECT_EQ(ConnectionManager::ReleaseAllConnections(), before + 2);
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(ConnectionManager::GetConnectionCount(), 0u);
    EXPECT_EQ(ConnectionManager::ReleaseAllConnections(), 0u);
}

}  // namespace
}  // namespace klasiolib
