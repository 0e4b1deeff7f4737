#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/transport/MasterServerFixture.h"

namespace kltest
{

// The meetings a loopback master knows, and its answers to
// "ConnectToMeeting": the new-meeting identifier gets a fresh meeting and
// the router's address, a join of a known meeting the same router, a join
// of an unknown one "MeetingIdNotFound". A meeting with a password admits
// only a join whose request proves it: bit 0 of "Flags", a "Salt" number
// and, as the request body, the password (UTF-16LE) hashed with PBKDF2-
// HMAC-SHA1 over the SHA-1 of the salt's four little-endian bytes, 1000
// rounds, 20 bytes; anything else is "WrongPassword".
//
// The master cannot learn a password from a hash, so the password a new
// meeting gets is set here beforehand (SetPasswordOfNewMeetings).
//
// Threads: any; the answers on the master's session strands.
class MasterMeetingsFixture
{
public:
    struct Meeting
    {
        std::uint32_t number = 0;
        std::wstring password;
        // The admitted requests: the host's first, then each join.
        std::size_t admitted = 0;
    };

    explicit MasterMeetingsFixture(std::string routerHost);

    // Installs the answers on a master ("ConnectToMeeting"). They hold the
    // meetings they answer from: an answer being made while the fixture
    // goes still finds them.
    void Install(MasterServerFixture& master);
    static void Uninstall(MasterServerFixture& master);

    // Two-party meetings run on the host's own pseudo router: the answer
    // says that no router mediates (the product's meeting status 1).
    void SetTwoParty(bool twoParty);
    void SetPasswordOfNewMeetings(std::wstring password);

    MasterServerFixture::Answer Answer(const MasterServerFixture::Request& request);

    std::vector<Meeting> GetMeetings() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace kltest
