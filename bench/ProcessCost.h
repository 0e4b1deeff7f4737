#pragma once

#include <sys/resource.h>

namespace klbench
{

// What the whole process (every thread) spent between Start and Stop:
// CPU-seconds in user and kernel mode, and minor page faults (a page touched
// for the first time since the kernel handed it out).
class ProcessCost
{
public:
    void Start() { getrusage(RUSAGE_SELF, &m_start); }
    void Stop() { getrusage(RUSAGE_SELF, &m_stop); }

    double CpuSeconds() const
    {
        return Seconds(m_stop.ru_utime) - Seconds(m_start.ru_utime) + Seconds(m_stop.ru_stime) -
               Seconds(m_start.ru_stime);
    }
    long MinorFaults() const { return m_stop.ru_minflt - m_start.ru_minflt; }

private:
    static double Seconds(const timeval& time)
    {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    }

    rusage m_start{};
    rusage m_stop{};
};

}  // namespace klbench
