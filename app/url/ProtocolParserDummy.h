#pragma once

#include <memory>
#include <optional>

#include "app/url/Url.h"
#include "platform/application/services/OpenUrlEvents.h"

// The URL catcher of a second instance: remembers the URL the process was
// started with, so that the launch can hand it to the running instance and
// quit. It takes the first argument after the program name that is a URL
// with a scheme, and installs the open-URL handler at once; a URL arriving
// there later replaces the earlier one. Main thread only.
class ProtocolParserDummy
{
public:
    static std::unique_ptr<ProtocolParserDummy> ParserDummy();

    ProtocolParserDummy();
    // Removes its open-URL handler.
    ~ProtocolParserDummy();
    ProtocolParserDummy(const ProtocolParserDummy&) = delete;
    ProtocolParserDummy& operator=(const ProtocolParserDummy&) = delete;

    bool HasURL() const { return m_url && !m_url->AbsoluteString().empty(); }
    const std::optional<Url>& GetURL() const { return m_url; }
    void SetUrl(const std::optional<Url>& url) { m_url = url; }

    // The open-URL handler: stores the URL; a text that is no URL changes
    // nothing.
    void GetUrl(const std::string& eventText);

private:
    std::optional<Url> m_url;
    klplatform::OpenUrlHandlerToken m_handlerToken = 0;
};
