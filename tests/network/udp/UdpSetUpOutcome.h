#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "transport/udp/connection/UdpConnectionCreatorFrontend.h"

namespace kltest
{

// What a UDP set-up reported to its creator: each result in order and how
// often it said it finished. The handlers hold it, since a set-up may call
// them after its test ended. Any thread.
class UdpSetUpOutcome : public std::enable_shared_from_this<UdpSetUpOutcome>
{
public:
    klasiolib::UdpConnectionCreatorFrontend::ResultCallback ResultHandler()
    {
        auto self = shared_from_this();
        return [self](std::int32_t result, bool flag)
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_results.emplace_back(result, flag);
        };
    }
    klasiolib::UdpConnectionCreatorFrontend::FinishedCallback FinishedHandler()
    {
        auto self = shared_from_this();
        return [self]
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            ++self->m_finished;
        };
    }
    std::vector<std::pair<std::int32_t, bool>> Results() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }
    int Finished() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::int32_t, bool>> m_results;
    int m_finished = 0;
};

}  // namespace kltest
