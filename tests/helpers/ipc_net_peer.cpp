// A product process on the network side's IPC link, as a program of its own
// so that it can run as another user (setpriv). Mode:
//   register <port> <claimed OS session>: authenticates, registers as an
//     interface claiming the session, and prints the answer's type and
//     reason ("2 0" for the registration's response, "22 <reason>" for a
//     refusal, "none" without answer).
// Exit status 0 when the exchange ran, other values name the failed step.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/network/IpcTestPeer.h"

int main(int argc, char** argv)
{
    if (argc != 4 || std::string(argv[1]) != "register")
    {
        std::fprintf(stderr, "usage: %s register <port> <session>\n", argv[0]);
        return 2;
    }
    kltest::IpcTestPeer peer;
    if (!peer.Connect(static_cast<std::uint16_t>(std::atoi(argv[2]))))
    {
        return 3;
    }
    if (!peer.Authenticate())
    {
        return 4;
    }
    kltest::IpcTestPeer::Registration registration;
    registration.osSession = std::atoi(argv[3]);
    const auto answer = peer.Register(registration);
    if (!answer)
    {
        std::printf("none\n");
        return 0;
    }
    std::printf("%d %u\n", answer->GetCommandType(),
                answer->GetCommandType() == 22 ? answer->GetParamUInt(1).second : 0u);
    return 0;
}
