#pragma once

#include <memory>
#include <vector>

#include "app/url/Url.h"
#include "platform/application/services/OpenUrlEvents.h"

// What a parser class provides: an instance handles one URL.
class URLProtocolParsing
{
public:
    virtual ~URLProtocolParsing() = default;
    virtual void ParseURL(const Url& url) = 0;
};

// A registered parser class: answers whether it handles a URL and makes the
// instance that does.
class URLProtocolParserClass
{
public:
    virtual ~URLProtocolParserClass() = default;
    virtual bool CanInitWithURL(const Url& url) const = 0;
    virtual std::unique_ptr<URLProtocolParsing> Create() const = 0;
};

// The class object of a parser type T, which has a static
// `bool CanInitWithURL(const Url&)`, a default constructor and ParseURL.
template <typename T>
class URLProtocolParserClassOf : public URLProtocolParserClass
{
public:
    static const std::shared_ptr<const URLProtocolParserClass>& Instance()
    {
        static const std::shared_ptr<const URLProtocolParserClass> instance =
            std::make_shared<URLProtocolParserClassOf<T>>();
        return instance;
    }
    bool CanInitWithURL(const Url& url) const override { return T::CanInitWithURL(url); }
    std::unique_ptr<URLProtocolParsing> Create() const override { return std::make_unique<T>(); }
};

// The URL intake of the running instance: the registered parser classes in
// registration order, the system's open-URL handler while at least one class
// is registered, and the dispatch of each URL to the first class that
// accepts it. Main thread only.
class ProtocolParser
{
public:
    using ParserClass = std::shared_ptr<const URLProtocolParserClass>;

    static std::unique_ptr<ProtocolParser> Parser();

    ProtocolParser() = default;
    // Removes the open-URL handler when it installed one.
    ~ProtocolParser();
    ProtocolParser(const ProtocolParser&) = delete;
    ProtocolParser& operator=(const ProtocolParser&) = delete;

    // Appends the class (null is ignored); the first class of an empty list
    // installs the open-URL handler.
    void RegisterURLProtocolParser(const ParserClass& parserClass);
    // Removes every occurrence of the class; the handler goes with the last
    // class.
    void UnregisterURLProtocolParser(const ParserClass& parserClass);
    const std::vector<ParserClass>& ParserClasses() const { return m_parserClasses; }

    // The open-URL handler: a text that is no URL is ignored.
    void GetUrl(const std::string& eventText);
    // Hands the URL to a new instance of the first class that accepts it;
    // a URL no class accepts is dropped.
    void HandleUrl(const Url& url);

    bool IsHandlingUrlEvents() const { return m_handlerToken != 0; }

private:
    void ParserClassesChanged(bool insertedFirst);

    std::vector<ParserClass> m_parserClasses;
    klplatform::OpenUrlHandlerToken m_handlerToken = 0;
};
