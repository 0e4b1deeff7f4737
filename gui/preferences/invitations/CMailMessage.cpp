#include "gui/preferences/invitations/CMailMessage.h"

namespace klgui
{

bool CMailMessage::operator==(const CMailMessage& other) const
{
    return m_fromAddress == other.m_fromAddress && m_toAddresses == other.m_toAddresses &&
           m_ccAddresses == other.m_ccAddresses && m_bccAddresses == other.m_bccAddresses &&
           m_subject == other.m_subject && m_text == other.m_text;
}

}  // namespace klgui
