#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/asio/streambuf.hpp>

#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/http/ServerProcess.h"
#include "tests/transport/http/HttpTestSupport.h"
#include "transport/http/HttpMultipartFormData.h"

namespace
{

std::string BodyText(const std::shared_ptr<boost::asio::streambuf>& body)
{
    const boost::asio::const_buffer readable = body->data();
    return std::string(static_cast<const char*>(readable.data()), readable.size());
}

// python's email parser reads the body with the builder's content type and
// prints each part as JSON: name, file name, content type, extra header,
// payload in hex. Its lenient policy, like the servers the upload goes to,
// takes the unquoted boundary whole; the strict one stops at its first "/".
const char kPartsScript[] = R"(
import email.parser, email.policy, json, sys
content_type, path = sys.argv[1], sys.argv[2]
raw = b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + open(path, "rb").read()
message = email.parser.BytesParser(policy=email.policy.compat32).parsebytes(raw)
parts = []
for part in message.get_payload():
    parts.append({
        "name": part.get_param("name", header="content-disposition"),
        "filename": part.get_filename(),
        "type": part.get("Content-Type"),
        "extra": part.get("X-Extra"),
        "payload": part.get_payload(decode=True).hex(),
    })
print(json.dumps(parts))
)";

TEST(HttpMultipartFormDataTest, PythonsEmailParserReadsTheSameParts)
{
    ASSERT_TRUE(kltest::PythonAvailable());
    klasiolib::HttpMultipartFormData form;
    const klasiolib::HttpHeaders::Entry contentType = form.GetContentTypeHeader();
    EXPECT_EQ(contentType.first, "Content-Type");
    const std::string picture("\x89PNG\r\n\x1a\n\0\x01\x02--not-a-boundary\r\n", 29);
    klasiolib::HttpHeaders extra;
    extra.Add("X-Extra", "extra value");
    ASSERT_TRUE(form.AddPart("token", std::string("abc123")));
    ASSERT_TRUE(form.AddPart("picture", boost::asio::buffer(picture), "my \"best\" \\ shot.png",
                             "image/png", extra));
    ASSERT_TRUE(form.AddPart("empty", std::string()));
    const auto body = form.Finish();
    ASSERT_NE(body, nullptr);

    kltest::TempDir folder;
    kltest::WriteTextFile(folder.File("body"), BodyText(body));
    const auto printed = kltest::RunPython(kPartsScript, {contentType.second, folder.File("body")});
    ASSERT_TRUE(printed.has_value());
    const Json::Value parts = kltest::ParseJson(*printed);
    ASSERT_EQ(parts.size(), 3u) << *printed;
    EXPECT_EQ(parts[0]["name"].asString(), "token");
    EXPECT_TRUE(parts[0]["filename"].isNull());
    EXPECT_EQ(kltest::TextFromHex(parts[0]["payload"].asString()), "abc123");
    EXPECT_EQ(parts[1]["name"].asString(), "picture");
    EXPECT_EQ(parts[1]["filename"].asString(), "my \"best\" \\ shot.png");
    EXPECT_EQ(parts[1]["type"].asString(), "image/png");
    EXPECT_EQ(parts[1]["extra"].asString(), "extra value");
    EXPECT_EQ(kltest::TextFromHex(parts[1]["payload"].asString()), picture);
    EXPECT_EQ(parts[2]["name"].asString(), "empty");
    EXPECT_EQ(parts[2]["payload"].asString(), "");
}

TEST(HttpMultipartFormDataTest, LayoutOfTheBody)
{
    klasiolib::HttpMultipartFormData form;
    const std::string prefix = "multipart/form-data; boundary=";
    const std::string header = form.GetContentTypeHeader().second;
    ASSERT_EQ(header.compare(0, prefix.size(), prefix), 0);
    const std::string boundary = header.substr(prefix.size());
    EXPECT_EQ(boundary.size(), 24u) << "16 random bytes in Base64";
    EXPECT_EQ(boundary.substr(22), "==");

    ASSERT_TRUE(form.AddPart("a\"b\\c", std::string("data")));
    EXPECT_EQ(BodyText(form.Finish()),
              "--" + boundary + "\r\n" +
                  "Content-Disposition: form-data; name=\"a\"b\\c\"\r\n"  // the name unchanged
                  "\r\n"
                  "data\r\n"
                  "--" +
                  boundary + "--\r\n");

    klasiolib::HttpMultipartFormData empty;
    const std::string emptyBoundary = empty.GetContentTypeHeader().second.substr(prefix.size());
    EXPECT_NE(emptyBoundary, boundary) << "two builders, two boundaries";
    EXPECT_EQ(BodyText(empty.Finish()), "--" + emptyBoundary + "--\r\n");
    EXPECT_EQ(empty.Finish(), nullptr) << "the body is handed out once";
}

TEST(HttpMultipartFormDataTest, LineBreaksInPartHeadersAreRefused)
{
    struct Case
    {
        const char* what;
        std::string name, fileName, contentType, headerName, headerValue;
    };
    const Case cases[] = {
        {"name with LF", "a\nContent-Type: text/html", "", "", "", ""},
        {"file name with CR", "a", "x.png\r", "", "", ""},
        {"content type with CRLF", "a", "", "text/plain\r\nX-Injected: 1", "", ""},
        {"extra header value with LF", "a", "", "", "X-Extra", "v\n\nbody"},
        {"extra header name with CR", "a", "", "", "X-Ex\rtra", "v"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        klasiolib::HttpMultipartFormData form;
        klasiolib::HttpHeaders extra;
        if (!c.headerName.empty())
        {
            extra.Add(c.headerName, c.headerValue);
        }
        const std::string data = "payload";
        EXPECT_FALSE(
            form.AddPart(c.name, boost::asio::buffer(data), c.fileName, c.contentType, extra));
        const std::string boundary = form.GetContentTypeHeader().second.substr(
            std::string("multipart/form-data; boundary=").size());
        EXPECT_EQ(BodyText(form.Finish()), "--" + boundary + "--\r\n") << "nothing was written";
    }
}

}  // namespace
