#include "crypto/random/KLAutoSeededRandomPool.h"

#include <gtest/gtest.h>

#include <cryptopp/integer.h>
#include <set>
#include <thread>
#include <vector>

namespace
{

TEST(KLAutoSeededRandomPoolTest, FreshPoolsDrawDifferentBytes)
{
    klhelper::KLAutoSeededRandomPool first;
    klhelper::KLAutoSeededRandomPool second;
    CryptoPP::byte a[32];
    CryptoPP::byte b[32];
    first.GenerateBlock(a, sizeof a);
    second.GenerateBlock(b, sizeof b);
    EXPECT_NE(std::vector<CryptoPP::byte>(a, a + 32), std::vector<CryptoPP::byte>(b, b + 32));
}

TEST(KLAutoSeededRandomPoolTest, RangesAreInclusiveAndRespected)
{
    klhelper::KLAutoSeededRandomPool pool;
    std::set<CryptoPP::word32> seen;
    for (int i = 0; i < 2000; ++i)
    {
        const CryptoPP::word32 v = pool.GenerateWord32(3, 6);
        ASSERT_GE(v, 3u);
        ASSERT_LE(v, 6u);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 4u);
    const CryptoPP::Integer big(pool, CryptoPP::Integer(1000), CryptoPP::Integer(1001));
    EXPECT_TRUE(big == CryptoPP::Integer(1000) || big == CryptoPP::Integer(1001));
}

TEST(KLAutoSeededRandomPoolTest, SharedPoolIsSafeAcrossThreads)
{
    klhelper::KLAutoSeededRandomPool pool;
    std::vector<std::thread> threads;
    std::vector<std::vector<CryptoPP::byte>> outputs(4, std::vector<CryptoPP::byte>(4096));
    for (std::size_t t = 0; t < outputs.size(); ++t)
    {
        threads.emplace_back(
            [&pool, &outputs, t]
            {
                for (int round = 0; round < 50; ++round)
                {
                    pool.GenerateBlock(outputs[t].data(), outputs[t].size());
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    EXPECT_NE(outputs[0], outputs[1]);
}

}  // namespace
