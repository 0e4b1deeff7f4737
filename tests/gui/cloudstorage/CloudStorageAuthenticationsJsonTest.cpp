#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/text/TextConversion.h"
#include "gui/cloudstorage/CloudStorageAuthenticationsJson.h"
#include "tests/support/ProcessRunner.h"

namespace
{

using klgui::CloudStorage::Authentications;
using klgui::CloudStorage::ParseAuthentications;
using klgui::CloudStorage::SerializeAuthentications;

TEST(CloudStorageAuthenticationsJsonTest, WrittenFormIsCompactSortedAndReadByPython)
{
    const Authentications list = {{L"drive", L"at\"1", L"rt1"}, {L"b\u00f6x", L"", L"r\\2"}};
    const std::wstring text = SerializeAuthentications(list);
    EXPECT_EQ(text,
              L"{\"oauthData\":[{\"accessToken\":\"at\\\"1\",\"provider\":\"drive\","
              L"\"refreshToken\":\"rt1\"},{\"accessToken\":\"\",\"provider\":\"b\u00f6x\","
              L"\"refreshToken\":\"r\\\\2\"}]}\n");
    EXPECT_EQ(SerializeAuthentications({}), L"");

    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    // python's own reading of the text: the providers in order, the member
    // names of each object in the order written.
    const auto read = kltest::RunPython(
        "import json,sys\n"
        "d=json.loads(sys.argv[1].encode('utf-8','surrogateescape').decode('utf-8'))\n"
        "print('|'.join(','.join(o.keys())+'='+o['provider']+'/'+o['accessToken']+'/'+"
        "o['refreshToken'] for o in d['oauthData']).encode('utf-8').hex())",
        {klhelper::WStringToUtf8(text)});
    ASSERT_TRUE(read.has_value());
    const std::string expected =
        "accessToken,provider,refreshToken=drive/at\"1/rt1|"
        "accessToken,provider,refreshToken=b\xc3\xb6x//r\\2";
    std::string hex;
    for (unsigned char c : expected)
    {
        static const char* digits = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    EXPECT_EQ(*read, hex + "\n");
}

TEST(CloudStorageAuthenticationsJsonTest, ReadingToleratesWhatThePageMaySend)
{
    const std::vector<std::pair<std::wstring, std::vector<std::wstring>>> accepted = {
        {L"{\"oauthData\":[]}", {}},
        {L"// picker\n{\"oauthData\":[{\"provider\":\"a\",\"accessToken\":\"t\"} /* x */]}",
         {L"a/t/"}},
        {L"{\"oauthData\":[1,\"x\",null,[],{\"provider\":\"b\",\"refreshToken\":\"r\"}]}",
         {L"b//r"}},
        {L"{\"oauthData\":[{\"provider\":7,\"accessToken\":{},\"refreshToken\":\"r\"}],"
         L"\"other\":1}",
         {L"//r"}},
    };
    for (const auto& [text, expected] : accepted)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(text));
        Authentications list;
        ASSERT_TRUE(ParseAuthentications(text, list));
        std::vector<std::wstring> got;
        for (const auto& entry : list)
        {
            got.push_back(entry.provider + L"/" + entry.accessToken + L"/" + entry.refreshToken);
        }
        EXPECT_EQ(got, expected);
    }
    const std::wstring refused[] = {
        L"",
        L"not json",
        L"[]",
        L"{\"oauthData\":{}}",
        L"{\"oauthdata\":[]}",
        L"{\"oauthData\":[{\"provider\":\"a\"}",
        std::wstring(5000, L'['),
    };
    for (const std::wstring& text : refused)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(text.substr(0, 40)));
        Authentications list = {{L"stale", L"", L""}};
        EXPECT_FALSE(ParseAuthentications(text, list));
        EXPECT_TRUE(list.empty());
    }
}

}  // namespace
