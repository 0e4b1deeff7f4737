/*
 * Checks the cache size limit, the negotiation of the caching level, the JPEG header cache and the
 * chunk format. The caching tests read results partly from return values and partly from log
 * lines, so the log capture is created before the object under test. The chunk test writes a
 * stream with ChunkWriter, inspects its bytes, and then reads the same bytes back with
 * ChunkReader.
 */
#include <gtest/gtest.h>

#include "codec/cache/CCacheManager.h"
#include "codec/tiles/ChunkStream.h"
#include "settings/classes/UserSettings.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klshared
{
namespace
{

TEST(CCacheManagerTest, MaxCacheSizeFollowsTheSettingAndTheSessions)
{
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    EXPECT_EQ(GetMaxCacheSize(false), 429916160u);
    kltest::SettingsTestHome home;
    auto settings = std::make_shared<kltest::TestUserSettings>();
    SetUserSettings(settings);
    // The same call was made before SetUserSettings, so the two checks cover the limit with and
    // without settings in place.
    EXPECT_EQ(GetMaxCacheSize(false), 429916160u);  // the default 536,870,912 is capped
    settings->SetProperty(L"MaxCacheSize", klhelper::PropertyValue(10000000), true,
                          klhelper::ChangedByLogic);
    EXPECT_EQ(GetMaxCacheSize(false), 10000000u);
    // With true the result is 78643200 although the setting has just been lowered to 10000000.
    EXPECT_EQ(GetMaxCacheSize(true), 78643200u);
}

TEST(CCacheManagerTest, CachingLevelAndItsLogLines)
{
    kltest::LogFileCapture log;
    CCacheManager manager;
    EXPECT_TRUE(log.Contains("Resetting Cache. Cache disabled."));
    // The level in use is the lower of the partner's and the own version, here 2 out of 5 and 2.
    manager.SetCachingLevel(5);
    EXPECT_EQ(manager.GetCachingLevel(), 2);
    EXPECT_EQ(log.CountContaining("Caching activated, partners version is 5, own version is 2"),
              1u);
    manager.SetCachingLevel(7);  // the level stays 2: nothing logged
    EXPECT_EQ(log.CountContaining("Caching activated"), 1u);
    manager.SetCachingLevel(-1);
    EXPECT_FALSE(manager.IsCachingActive());
    EXPECT_TRUE(log.Contains("Caching deactivated, partners version is -1, own version is 2"));
    // The new minimum reaches the scroll cache, while the tile cache keeps its own 300.
    manager.SetMinEntrySize(50);
    EXPECT_EQ(manager.GetScrollCache()->GetMinEntrySize(), 50u);
    EXPECT_EQ(manager.GetTileCache()->GetMinEntrySize(), 300u);
    EXPECT_EQ(manager.GetTileCache()->GetMaxSize(), 78643200u);
}

TEST(JpegHeaderCacheTest, PutAddAndGet)
{
    kltest::LogFileCapture log;
    JpegHeaderCache cache;
    const kltest::Bytes header = {1, 2, 3, 4};
    EXPECT_EQ(cache.Add(header.data(), 4), 0u);  // new: stored
    const std::uint32_t key = cache.Add(header.data(), 4);
    EXPECT_NE(key, 0u);  // known: its key
    const kltest::Bytes other = {9, 9};
    // Put stores whatever bytes it is given under a known key, even if they differ from the header
    // that produced the key. It returns false when the bytes change and true when the same ones
    // are already there.
    EXPECT_FALSE(cache.Put(key, other.data(), 2));
    EXPECT_EQ(kltest::ToBytes(cache.Get(key)), other);
    EXPECT_TRUE(cache.Put(key, other.data(), 2));
    EXPECT_TRUE(cache.Get(12345).Empty());
    EXPECT_TRUE(log.Contains("JpegHeaderCache::Get(): headerCRC 12345 not found!"));
}

TEST(ChunkStreamTest, WriterWidensLongChunksAndReaderStopsAtTheEnd)
{
    ChunkWriter writer;
    writer.BeginChunk(1);
    // A length of 65534 would still fit 16 bits, yet EndChunk turns the chunk into type 2 with a
    // 4-byte length. The short chunk after it keeps type 1 and a 2-byte length.
    writer.Buffer().insert(writer.Buffer().end(), 65534, 0xAB);
    writer.EndChunk();
    writer.BeginChunk(1);
    writer.Buffer().insert(writer.Buffer().end(), {1, 2, 3});
    writer.EndChunk();
    ASSERT_EQ(writer.GetLength(), 1 + 4 + 65534 + 1 + 2 + 3u);
    EXPECT_EQ(writer.GetData()[0], 2);
    EXPECT_EQ(klhelper::ReadLE32(writer.GetData() + 1), 65534u);

    ChunkReader reader(klhelper::ByteArrayTuple::Copy(
        writer.GetData(), static_cast<std::uint32_t>(writer.GetLength())));
    EXPECT_EQ(reader.Next(), 2);
    EXPECT_EQ(reader.GetPayloadLength(), 65534u);
    EXPECT_EQ(reader.Next(), 1);
    EXPECT_EQ(reader.GetPayload()[2], 3);
    EXPECT_EQ(reader.Next(), 0);
    EXPECT_EQ(reader.Next(), 0);

    // These are an unknown type 3, a chunk announcing 5 payload bytes with only 1 present, and a
    // type 2 chunk whose 4-byte length is cut off. The second call shows that the reader does not
    // resume after a failure.
    for (const kltest::Bytes& bad :
         {kltest::Bytes{3, 0, 0}, kltest::Bytes{1, 5, 0, 1}, kltest::Bytes{2, 1}})
    {
        ChunkReader broken(kltest::ToTuple(bad));
        EXPECT_EQ(broken.Next(), 0);
        EXPECT_EQ(broken.Next(), 0);
    }
}

}  // namespace
}  // namespace klshared
