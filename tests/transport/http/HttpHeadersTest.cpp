#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/streambuf.hpp>

#include "transport/http/HttpHeaders.h"
#include "transport/http/HttpResponseBuffer.h"
#include "transport/http/curl/CurlHandles.h"

namespace
{

using Entry = klasiolib::HttpHeaders::Entry;

TEST(HttpHeadersTest, NamesCompareWithoutCaseAndKeepArrivalOrder)
{
    klasiolib::HttpHeaders headers;
    headers.Add("Set-Cookie", "first");
    headers.Add("Content-Type", "text/plain");
    headers.Add("Set-Cookie", "second");
    headers.Add(Entry("SET-COOKIE", "third"));
    headers.Add("Set-Cookie2", "a longer name");
    EXPECT_EQ(headers.EqualRange("set-cookie"),
              (std::vector<Entry>{
                  {"Set-Cookie", "first"}, {"Set-Cookie", "second"}, {"SET-COOKIE", "third"}}));
    EXPECT_EQ(headers.EqualRange("content-TYPE"),
              (std::vector<Entry>{{"Content-Type", "text/plain"}}));
    EXPECT_TRUE(headers.EqualRange("Set-Cooki").empty()) << "a prefix is another name";
    EXPECT_TRUE(headers.EqualRange("Missing").empty());
    // Non-ASCII bytes are not folded.
    headers.Add("X-\xc3\xa9", "e acute");
    EXPECT_TRUE(headers.EqualRange("X-\xc3\x89").empty());

    std::vector<std::string> names;
    for (const Entry& entry : headers)
    {
        names.push_back(entry.first);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Set-Cookie", "Content-Type", "Set-Cookie",
                                               "SET-COOKIE", "Set-Cookie2", "X-\xc3\xa9"}));

    klasiolib::HttpHeaders copy = headers;
    klasiolib::HttpHeaders moved = std::move(headers);
    EXPECT_TRUE(headers.empty());  // NOLINT: moved-from state is specified
    EXPECT_TRUE(headers.EqualRange("Set-Cookie").empty());
    EXPECT_EQ(moved.EqualRange("SET-cookie").size(), 3u);
    EXPECT_EQ(copy.size(), moved.size());
}

TEST(HttpResponseBufferTest, LimitCutsTheChunkThatDoesNotFitAndIgnoresLaterOnes)
{
    auto unlimited = klasiolib::HttpResponseBuffer::Create();
    auto limited = klasiolib::HttpResponseBuffer::Create(10);
    const auto intoUnlimited = unlimited->ResponseReceiveCallback();
    const auto intoLimited = limited->ResponseReceiveCallback();
    for (const std::string chunk : {"abcdef", "ghijkl", "mn"})
    {
        intoUnlimited(boost::asio::buffer(chunk));
        intoLimited(boost::asio::buffer(chunk));
    }
    EXPECT_EQ(unlimited->GetString(), "abcdefghijklmn");
    EXPECT_EQ(limited->GetString(), "abcdefghij");
    const klhelper::ByteArrayTuple data = limited->GetData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Data()), data.Length()), "abcdefghij");

    // A callback that outlives its buffer drops chunks.
    auto gone = klasiolib::HttpResponseBuffer::Create();
    const auto intoGone = gone->ResponseReceiveCallback();
    gone.reset();
    intoGone(boost::asio::buffer(std::string("dropped")));
}

TEST(HttpResponseBufferTest, StreambufReceiverGetsACopyItMayKeep)
{
    std::vector<std::shared_ptr<boost::asio::streambuf>> kept;
    const klasiolib::HttpRequest::ResponseReceiveCallback callback(
        klasiolib::HttpRequest::ResponseReceiveCallback::StreamBufFunction(
            [&kept](const std::shared_ptr<boost::asio::streambuf>& chunk)
            { kept.push_back(chunk); }));
    std::string chunk = "first";
    callback(boost::asio::buffer(chunk));
    chunk = "later";
    callback(boost::asio::buffer(chunk));
    ASSERT_EQ(kept.size(), 2u);
    auto text = [](const std::shared_ptr<boost::asio::streambuf>& buffer)
    {
        const boost::asio::const_buffer readable = buffer->data();
        return std::string(static_cast<const char*>(readable.data()), readable.size());
    };
    EXPECT_EQ(text(kept[0]), "first");
    EXPECT_EQ(text(kept[1]), "later");
}

TEST(CurlSecondsTest, DurationsBecomeWholeSecondsTruncated)
{
    EXPECT_EQ(klasiolib::CurlSeconds(klasiolib::HttpDuration(boost::posix_time::not_a_date_time)),
              0);
    EXPECT_EQ(klasiolib::CurlSeconds(boost::posix_time::milliseconds(2900)), 2);
    EXPECT_EQ(klasiolib::CurlSeconds(boost::posix_time::seconds(60)), 60);
    EXPECT_EQ(klasiolib::CurlSeconds(boost::posix_time::milliseconds(-1500)), -1);
}

}  // namespace
