// Makes a private network namespace's loopback a poor network: every packet
// that a netfilter rule queues here (queue 0) is dropped with the given
// probability, and the rest are let through only after the delay plus a
// random part of the jitter, so that packets sent close together overtake
// each other. It is the kernel's delay-and-loss queueing discipline done in
// user space, for kernels built without it.
//
// Usage: kl_loopback_shaper LOSS_PERCENT DELAY_MS JITTER_MS
// Prints "ready" once it takes packets, and on SIGTERM or SIGINT
// "shaped packets=N dropped=D overtaken=O" before it ends with status 0.
// The rule that feeds it, for example:
//   iptables-legacy -A OUTPUT -o lo -j NFQUEUE --queue-num 0 --queue-bypass
// The C library's network headers first: the kernel's, which the queue's
// headers bring, then leave out what these already define.
#include <arpa/inet.h>

#include <libnetfilter_queue/libnetfilter_queue.h>
#include <linux/netfilter.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop = 0;

void Stop(int)
{
    g_stop = 1;
}

struct Held
{
    Clock::time_point release;
    std::uint64_t order;  // arrival order, to count who was overtaken
    std::uint32_t id;
    bool operator>(const Held& other) const { return release > other.release; }
};

struct Shaper
{
    double loss = 0;
    std::chrono::microseconds delay{0};
    std::chrono::microseconds jitter{0};
    std::mt19937_64 random{std::random_device{}()};
    std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
    nfq_q_handle* queue = nullptr;
    std::uint64_t arrived = 0;
    std::uint64_t released = 0;  // highest arrival order let through so far
    std::uint64_t packets = 0;
    std::uint64_t dropped = 0;
    std::uint64_t overtaken = 0;

    void Take(std::uint32_t id)
    {
        ++packets;
        if (std::uniform_real_distribution<double>(0, 100)(random) < loss)
        {
            ++dropped;
            nfq_set_verdict(queue, id, NF_DROP, 0, nullptr);
            return;
        }
        const auto spread = std::uniform_int_distribution<std::int64_t>(0, jitter.count())(random);
        held.push(Held{Clock::now() + delay + std::chrono::microseconds(spread), ++arrived, id});
    }

    // Lets through what is due; answers how long until the next is.
    int ReleaseDue()
    {
        const auto now = Clock::now();
        while (!held.empty() && held.top().release <= now)
        {
            const Held next = held.top();
            held.pop();
            if (next.order < released)
            {
                ++overtaken;
            }
            released = std::max(released, next.order);
            nfq_set_verdict(queue, next.id, NF_ACCEPT, 0, nullptr);
        }
        if (held.empty())
        {
            return 200;
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(held.top().release - now);
        return static_cast<int>(std::max<std::int64_t>(wait.count(), 0)) + 1;
    }
};

int Queued(nfq_q_handle* /*queue*/, nfgenmsg* /*message*/, nfq_data* data, void* context)
{
    const nfqnl_msg_packet_hdr* header = nfq_get_msg_packet_hdr(data);
    if (header != nullptr)
    {
        static_cast<Shaper*>(context)->Take(ntohl(header->packet_id));
    }
    return 0;
}

bool ReadNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= 0;
}

}  // namespace

int main(int argc, char** argv)
{
    double loss = 0;
    double delay = 0;
    double jitter = 0;
    if (argc != 4 || !ReadNumber(argv[1], loss) || !ReadNumber(argv[2], delay) ||
        !ReadNumber(argv[3], jitter) || loss > 100)
    {
        std::fprintf(stderr, "usage: %s LOSS_PERCENT DELAY_MS JITTER_MS\n", argv[0]);
        return 2;
    }
    Shaper shaper;
    shaper.loss = loss;
    shaper.delay = std::chrono::microseconds(static_cast<std::int64_t>(delay * 1000));
    shaper.jitter = std::chrono::microseconds(static_cast<std::int64_t>(jitter * 1000));

    nfq_handle* handle = nfq_open();
    if (handle == nullptr)
    {
        std::fprintf(stderr, "kl_loopback_shaper: no netfilter queue: %s\n", std::strerror(errno));
        return 1;
    }
    shaper.queue = nfq_create_queue(handle, 0, &Queued, &shaper);
    if (shaper.queue == nullptr || nfq_set_mode(shaper.queue, NFQNL_COPY_META, 0) < 0)
    {
        std::fprintf(stderr, "kl_loopback_shaper: queue 0 cannot be taken: %s\n",
                     std::strerror(errno));
        nfq_close(handle);
        return 1;
    }
    nfq_set_queue_maxlen(shaper.queue, 65536);
    // Should this program die, the kernel lets packets pass rather than
    // dropping them all.
    nfq_set_queue_flags(shaper.queue, NFQA_CFG_F_FAIL_OPEN, NFQA_CFG_F_FAIL_OPEN);
    const int fd = nfq_fd(handle);
    int size = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));

    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<char> buffer(1 << 16);
    while (!g_stop)
    {
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, shaper.ReleaseDue());
        if (ready > 0)
        {
            const ssize_t length = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (length > 0)
            {
                nfq_handle_packet(handle, buffer.data(), static_cast<int>(length));
            }
            else if (length < 0 && errno == ENOBUFS)
            {
                std::fprintf(stderr, "kl_loopback_shaper: the kernel dropped queued packets\n");
            }
        }
    }
    // What is still held goes through now.
    while (!shaper.held.empty())
    {
        nfq_set_verdict(shaper.queue, shaper.held.top().id, NF_ACCEPT, 0, nullptr);
        shaper.held.pop();
    }
    std::printf("shaped packets=%llu dropped=%llu overtaken=%llu\n",
                static_cast<unsigned long long>(shaper.packets),
                static_cast<unsigned long long>(shaper.dropped),
                static_cast<unsigned long long>(shaper.overtaken));
    std::fflush(stdout);
    nfq_destroy_queue(shaper.queue);
    nfq_close(handle);
    return 0;
}
