#include "app/url/ProtocolParser.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

std::unique_ptr<ProtocolParser> ProtocolParser::Parser()
{
    return std::make_unique<ProtocolParser>();
}

ProtocolParser::~ProtocolParser()
{
    klplatform::RemoveOpenUrlHandler(m_handlerToken);
}

void ProtocolParser::RegisterURLProtocolParser(const ParserClass& parserClass)
{
    if (!parserClass)
    {
        return;
    }
    m_parserClasses.push_back(parserClass);
    ParserClassesChanged(m_parserClasses.size() == 1);
}

void ProtocolParser::UnregisterURLProtocolParser(const ParserClass& parserClass)
{
    const auto removed = std::remove(m_parserClasses.begin(), m_parserClasses.end(), parserClass);
    if (removed == m_parserClasses.end())
    {
        return;
    }
    m_parserClasses.erase(removed, m_parserClasses.end());
    ParserClassesChanged(false);
}

void ProtocolParser::ParserClassesChanged(bool insertedFirst)
{
    if (insertedFirst)
    {
        m_handlerToken =
            klplatform::InstallOpenUrlHandler([this](const std::string& text) { GetUrl(text); });
    }
    else if (m_parserClasses.empty())
    {
        klplatform::RemoveOpenUrlHandler(m_handlerToken);
        m_handlerToken = 0;
    }
}

void ProtocolParser::GetUrl(const std::string& eventText)
{
    if (const std::optional<Url> url = Url::FromString(eventText))
    {
        HandleUrl(*url);
    }
}

void ProtocolParser::HandleUrl(const Url& url)
{
    // Only the scheme is logged: the rest of a URL may carry a password.
    klhelper::Log(klhelper::LogFormat(L"ProtocolParser::HandleUrl(): a \"%1%\" URL") %
                      klhelper::Utf8ToWString(url.Scheme()),
                  klhelper::LogLevelInfo);
    // A copy: a parser may register or unregister classes while it runs.
    const std::vector<ParserClass> classes = m_parserClasses;
    for (const ParserClass& parserClass : classes)
    {
        if (parserClass->CanInitWithURL(url))
        {
            parserClass->Create()->ParseURL(url);
            return;
        }
    }
}
