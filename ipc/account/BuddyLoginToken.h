#pragma once

#include <cstdint>
#include <string>

namespace klinterprocessbase
{

// A login token of the contact-list account on its way from the sign-in
// code to the account's login key: the token text, its secret and its
// numeric ID (0: none). The secret is only held in memory here; storing it
// is the login key's business. A plain value; each owner guards its copy.
class BuddyLoginToken
{
public:
    BuddyLoginToken() = default;
    BuddyLoginToken(const BuddyLoginToken& other) = default;
    BuddyLoginToken& operator=(const BuddyLoginToken& other) = default;
    ~BuddyLoginToken();

    const std::wstring& GetToken() const { return m_token; }
    void SetToken(const std::wstring& token) { m_token = token; }
    const std::wstring& GetTokenSecret() const { return m_tokenSecret; }
    void SetTokenSecret(const std::wstring& secret) { m_tokenSecret = secret; }
    std::uint32_t GetTokenId() const { return m_tokenId; }
    void SetTokenId(std::uint32_t tokenId) { m_tokenId = tokenId; }

    // Empty text and secret, ID 0.
    void ClearBuddyLoginToken();
    // Takes the other token's text, secret and ID.
    void SetBuddyLoginToken(const BuddyLoginToken& other);
    // A text and an ID; the secret plays no part.
    bool IsValid() const;

private:
    std::wstring m_token;
    std::wstring m_tokenSecret;
    std::uint32_t m_tokenId = 0;
};

}  // namespace klinterprocessbase
