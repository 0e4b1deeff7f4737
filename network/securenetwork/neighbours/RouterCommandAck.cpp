#include "network/securenetwork/neighbours/RouterCommandAck.h"

#include "core/errors/CException.h"
#include "core/errors/RCommandErrorCategory.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

CRCmdAck::CRCmdAck(CompletionHandler handler, std::shared_ptr<CRCmdAck> parent,
                   std::shared_ptr<TContent> content)
    : m_handler(std::move(handler)), m_parent(std::move(parent)), m_content(std::move(content))
{
}

std::shared_ptr<CRCmdAck> CRCmdAck::Create(CompletionHandler handler)
{
    return std::shared_ptr<CRCmdAck>(
        new CRCmdAck(std::move(handler), nullptr, std::make_shared<TContent>()));
}

std::shared_ptr<CRCmdAck> CRCmdAck::CreateChild(CompletionHandler handler)
{
    return std::shared_ptr<CRCmdAck>(
        new CRCmdAck(std::move(handler), shared_from_this(), m_content));
}

CRCmdAck::~CRCmdAck()
{
    CompletionHandler handler = TakeHandler();
    if (handler)
    {
        handler(*m_content);
    }
    // m_parent goes after this body: the parent reports after its children.
}

CRCmdAck::CompletionHandler CRCmdAck::TakeHandler()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CompletionHandler handler = std::move(m_handler);
    m_handler = nullptr;
    return handler;
}

void CRCmdAck::Complete(const ByteArrayTuple& payload, std::uint32_t ackResult)
{
    m_content->payload = payload;
    m_content->ackResult = ackResult;
    RunChain();
}

void CRCmdAck::RunChain()
{
    for (CRCmdAck* object = this; object != nullptr; object = object->m_parent.get())
    {
        CompletionHandler handler = object->TakeHandler();
        if (handler)
        {
            handler(*m_content);
        }
    }
}

}  // namespace klhelper

namespace klrcmd
{

boost::system::error_code MakeErrorCodeFromAck(std::uint32_t ackResult)
{
    switch (ackResult)
    {
        case 1:
            return make_error_code(Success);
        case 2:
            return make_error_code(Timeout);
        case 3:
            return make_error_code(NoRoute);
        case 4:
            return make_error_code(Cancel);
        case 6:
            return make_error_code(CommandNotHandled);
        default:
            return make_error_code(UnknownError);
    }
}

void AckWrapper(const ReplyHandler& handler, std::uint32_t ackResult, std::uint32_t senderID,
                const klhelper::ByteArrayTuple& payload)
{
    if (!handler)
    {
        return;
    }
    const boost::system::error_code error = MakeErrorCodeFromAck(ackResult);
    klhelper::BCommand answer;
    if (!error && !payload.Empty())
    {
        try
        {
            answer.Deserialize(payload);
        }
        catch (const klhelper::CException&)
        {
            answer = klhelper::BCommand();
            klhelper::Log(
                klhelper::LogFormat(L"klrcmd::AckWrapper(): deserialize of data failed from %1%") %
                    senderID,
                klhelper::LogLevelWarning);
        }
    }
    handler(error, answer);
}

}  // namespace klrcmd
