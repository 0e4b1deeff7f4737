#include "network/securenetwork/neighbours/RouterCommandAck.h"

#include "core/errors/CException.h"
#include "core/errors/RCommandErrorCategory.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

CRCmdAck::CRCmdAck(Handler handler, std::shared_ptr<CRCmdAck> parent,
                   std::shared_ptr<TContent> content)
    : m_handler(std::move(handler)), m_parent(std::move(parent)), m_content(std::move(content))
{
}

std::shared_ptr<CRCmdAck> CRCmdAck::Create(Handler handler)
{
    return std::shared_ptr<CRCmdAck>(
        new CRCmdAck(std::move(handler), nullptr, std::make_shared<TContent>()));
}

std::shared_ptr<CRCmdAck> CRCmdAck::CreateChild(Handler handler)
{
    return std::shared_ptr<CRCmdAck>(
        new CRCmdAck(std::move(handler), shared_from_this(), m_content));
}

CRCmdAck::~CRCmdAck()
{
    Handler handler = TakeHandler();
    if (handler)
    {
        handler(*m_content);
    }
    // m_parent goes after this body: the parent reports after its children.
}

CRCmdAck::Handler CRCmdAck::TakeHandler()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Handler handler = std::move(m_handler);
    m_handler = nullptr;
    return handler;
}

void CRCmdAck::Complete(const ByteArrayTuple& reply, std::uint32_t result)
{
    m_content->reply = reply;
    m_content->result = result;
    RunChain();
}

void CRCmdAck::RunChain()
{
    for (CRCmdAck* object = this; object != nullptr; object = object->m_parent.get())
    {
        Handler handler = object->TakeHandler();
        if (handler)
        {
            handler(*m_content);
        }
    }
}

CRCmdAck::TContent CRCmdAck::GetContent() const
{
    return *m_content;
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

void AckWrapper(const AckHandler& handler, std::uint32_t ackResult, std::uint32_t senderID,
                const klhelper::ByteArrayTuple& reply)
{
    if (!handler)
    {
        return;
    }
    const boost::system::error_code error = MakeErrorCodeFromAck(ackResult);
    klhelper::BCommand answer;
    if (!error && !reply.Empty())
    {
        try
        {
            answer.Deserialize(reply);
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
