#include "app/url/ProtocolParser.h"

#include <gtest/gtest.h>

#include "app/url/ProtocolParserDummy.h"
#include "platform/application/services/OpenUrlEvents.h"
#include "platform/process/ProcessArguments.h"

namespace
{

std::vector<std::string> g_parsed;

// Two parser classes: one for "alpha:" URLs, one for any URL.
struct AlphaParser : URLProtocolParsing
{
    static bool CanInitWithURL(const Url& url) { return url.Scheme() == "alpha"; }
    void ParseURL(const Url& url) override { g_parsed.push_back("alpha " + url.AbsoluteString()); }
};
struct AnyParser : URLProtocolParsing
{
    static bool CanInitWithURL(const Url&) { return true; }
    void ParseURL(const Url& url) override { g_parsed.push_back("any " + url.AbsoluteString()); }
};

const auto& Alpha()
{
    return URLProtocolParserClassOf<AlphaParser>::Instance();
}
const auto& Any()
{
    return URLProtocolParserClassOf<AnyParser>::Instance();
}

TEST(UrlTest, AcceptsUrlCharactersAndCompleteEscapesOnly)
{
    struct UrlCase
    {
        std::string text;
        bool valid;
        std::string scheme;
    };
    const UrlCase cases[] = {
        {"kolmarinth://join?id=1%202", true, "kolmarinth"},
        {"a+b.c-d:rest", true, "a+b.c-d"},
        {"relative/path?x", true, ""},
        {"1abc:x", true, ""},
        {"/abs:olute", true, ""},
        {"", false, ""},
        {"has blank", false, ""},
        {"bad%2", false, ""},
        {"bad%zz", false, ""},
        {"n\xC3\xA4", false, ""},
        {"line\nbreak", false, ""},
    };
    for (const UrlCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::optional<Url> url = Url::FromString(c.text);
        ASSERT_EQ(url.has_value(), c.valid);
        if (url)
        {
            EXPECT_EQ(url->Scheme(), c.scheme);
            EXPECT_EQ(url->AbsoluteString(), c.text);
        }
    }
}

TEST(ProtocolParserTest, TheHandlerIsInstalledWhileAnyClassIsRegistered)
{
    auto parser = ProtocolParser::Parser();
    EXPECT_FALSE(klplatform::HasOpenUrlHandler());
    parser->RegisterURLProtocolParser(Alpha());
    parser->RegisterURLProtocolParser(Any());
    parser->RegisterURLProtocolParser(nullptr);
    EXPECT_EQ(parser->ParserClasses().size(), 2u);
    EXPECT_TRUE(klplatform::HasOpenUrlHandler());

    parser->UnregisterURLProtocolParser(Alpha());
    EXPECT_TRUE(parser->IsHandlingUrlEvents());
    parser->UnregisterURLProtocolParser(Any());
    EXPECT_FALSE(parser->IsHandlingUrlEvents());
    EXPECT_FALSE(klplatform::HasOpenUrlHandler());

    // Registering again, the handler comes back; the parser removes it when
    // it goes.
    parser->RegisterURLProtocolParser(Any());
    parser->RegisterURLProtocolParser(Any());
    parser->UnregisterURLProtocolParser(Any());  // every occurrence
    EXPECT_TRUE(parser->ParserClasses().empty());
    parser->RegisterURLProtocolParser(Any());
    parser.reset();
    EXPECT_FALSE(klplatform::HasOpenUrlHandler());
}

TEST(ProtocolParserTest, TheFirstAcceptingClassGetsTheUrl)
{
    g_parsed.clear();
    ProtocolParser parser;
    parser.HandleUrl(*Url::FromString("alpha:1"));  // no class yet: dropped
    parser.RegisterURLProtocolParser(Alpha());
    parser.RegisterURLProtocolParser(Any());
    ASSERT_TRUE(klplatform::DeliverOpenUrl("alpha:2"));
    ASSERT_TRUE(klplatform::DeliverOpenUrl("beta:3"));
    ASSERT_TRUE(klplatform::DeliverOpenUrl("not a url"));
    EXPECT_EQ(g_parsed, (std::vector<std::string>{"alpha alpha:2", "any beta:3"}));
}

TEST(ProtocolParserDummyTest, CatchesTheLastUrlOfTheLaunch)
{
    const char* arguments[] = {
        "/usr/bin/kolmarinth", "-Module", "Full", "/some/file", "kolmarinth://first",
        "kolmarinth://second"};
    klplatform::SetProcessArguments(6, arguments);
    {
        ProtocolParserDummy dummy;
        ASSERT_TRUE(dummy.HasURL());
        EXPECT_EQ(dummy.GetURL()->AbsoluteString(), "kolmarinth://first");
        ASSERT_TRUE(klplatform::DeliverOpenUrl("kolmarinth://event"));
        klplatform::DeliverOpenUrl("not a url");
        EXPECT_EQ(dummy.GetURL()->AbsoluteString(), "kolmarinth://event");
    }
    EXPECT_FALSE(klplatform::HasOpenUrlHandler());

    const char* plain[] = {"kolmarinth:program", "-RunAsAgent", "YES"};
    klplatform::SetProcessArguments(3, plain);
    const auto dummy = ProtocolParserDummy::ParserDummy();
    EXPECT_FALSE(dummy->HasURL());
    klplatform::SetProcessArguments(0, nullptr);
}

}  // namespace
