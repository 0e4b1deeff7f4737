#include "transport/router/CRCmdAck.h"

namespace klhelper
{

CRCmdAck::CRCmdAck(CompletionHandler handler, std::shared_ptr<CRCmdAck> parent,
                   std::shared_ptr<TContent> content)
    : m_handler(std::move(handler)), m_parent(std::move(parent)), m_content(std::move(content))
{
}

// The object and its count in one allocation, although the constructor is
// private.
struct CRCmdAck::Made : CRCmdAck
{
    Made(CompletionHandler handler, std::shared_ptr<CRCmdAck> parent,
         std::shared_ptr<TContent> content)
        : CRCmdAck(std::move(handler), std::move(parent), std::move(content))
    {
    }
};

std::shared_ptr<CRCmdAck> CRCmdAck::Create(CompletionHandler handler)
{
    return std::make_shared<Made>(std::move(handler), nullptr, std::make_shared<TContent>());
}

std::shared_ptr<CRCmdAck> CRCmdAck::CreateChild(CompletionHandler handler)
{
    return std::make_shared<Made>(std::move(handler), shared_from_this(), m_content);
}

CRCmdAck::~CRCmdAck()
{
    // Nobody completed this object: it reports the content as it stands.
    // The parent reference is released after this body, so a parent reports
    // only once its last child is gone.
    if (m_handler)
    {
        CompletionHandler handler = std::move(m_handler);
        m_handler = nullptr;
        handler(*m_content);
    }
}

void CRCmdAck::Complete(const ByteArrayTuple& payload, std::uint32_t ackResult)
{
    m_content->payload = payload;
    m_content->ackResult = ackResult;
    for (CRCmdAck* link = this; link != nullptr; link = link->m_parent.get())
    {
        if (link->m_handler)
        {
            CompletionHandler handler = std::move(link->m_handler);
            link->m_handler = nullptr;
            handler(*m_content);
        }
    }
}

}  // namespace klhelper
