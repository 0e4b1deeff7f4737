#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "network/sessions/datapath/DataAccumulator.h"

namespace klhelper
{
class BCommandStreamReader;
}

namespace klnetwork
{

// Turns the data bytes of the partner's legacy packets, in packet order,
// back into BCommands: decrypts them with the session cipher's receive
// direction, delivers the session's first 12 bytes once as BCommand 53 (the
// stream header), and feeds the rest into one command parser per flags value
// (inflating when bit 3 of the flags is set). Each command is stamped with
// the partner's participant identifier when it carries none and then
// delivered by class.
//
// Threads: the I/O worker; the caller keeps the packet order, since the key
// stream runs across all packets. The lock guards only the parser map.
class LegacyDataAccumulator : public DataAccumulator
{
public:
    static constexpr std::uint32_t kStreamHeaderSize = 12;

    explicit LegacyDataAccumulator(KLSessionInformation& session);
    ~LegacyDataAccumulator() override;

    void Accumulate(const std::uint8_t* bytes, std::uint32_t length, bool encrypted,
                    std::uint8_t flags);
    void DeliverCommand(klhelper::BCommand& command) override;

private:
    std::shared_ptr<klhelper::BCommandStreamReader> ParserOf(std::uint8_t flags);

    std::mutex m_mutex;
    std::map<std::uint8_t, std::shared_ptr<klhelper::BCommandStreamReader>> m_parsers;
    std::array<std::uint8_t, kStreamHeaderSize> m_streamHeader{};
    std::uint32_t m_streamHeaderCount = 0;
};

}  // namespace klnetwork
