#include "ipc/account/BuddyLoginToken.h"

#include <algorithm>

namespace klinterprocessbase
{
namespace
{
// Overwrites the characters before the buffer is given back, so that a
// secret does not linger in freed memory.
void Wipe(std::wstring& text)
{
    volatile wchar_t* characters = text.data();
    for (std::size_t index = 0; index < text.size(); ++index)
    {
        characters[index] = L'\0';
    }
    text.clear();
}
}  // namespace

BuddyLoginToken::~BuddyLoginToken()
{
    Wipe(m_tokenSecret);
}

void BuddyLoginToken::ClearBuddyLoginToken()
{
    m_token.clear();
    Wipe(m_tokenSecret);
    m_tokenId = 0;
}

void BuddyLoginToken::SetBuddyLoginToken(const BuddyLoginToken& other)
{
    if (&other == this)
    {
        return;
    }
    SetToken(other.m_token);
    Wipe(m_tokenSecret);
    SetTokenSecret(other.m_tokenSecret);
    SetTokenId(other.m_tokenId);
}

bool BuddyLoginToken::IsValid() const
{
    return !m_token.empty() && m_tokenId != 0;
}

}  // namespace klinterprocessbase
