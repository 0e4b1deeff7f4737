#include "app/url/ProtocolParserDummy.h"

#include "platform/process/ProcessArguments.h"

std::unique_ptr<ProtocolParserDummy> ProtocolParserDummy::ParserDummy()
{
    return std::make_unique<ProtocolParserDummy>();
}

ProtocolParserDummy::ProtocolParserDummy()
{
    const std::vector<std::string> arguments = klplatform::GetProcessArguments();
    for (std::size_t i = 1; i < arguments.size() && !m_url; ++i)
    {
        const std::optional<Url> url = Url::FromString(arguments[i]);
        if (url && url->HasScheme())
        {
            m_url = url;
        }
    }
    m_handlerToken =
        klplatform::InstallOpenUrlHandler([this](const std::string& text) { GetUrl(text); });
}

ProtocolParserDummy::~ProtocolParserDummy()
{
    klplatform::RemoveOpenUrlHandler(m_handlerToken);
}

void ProtocolParserDummy::GetUrl(const std::string& eventText)
{
    if (std::optional<Url> url = Url::FromString(eventText))
    {
        m_url = std::move(url);
    }
}
