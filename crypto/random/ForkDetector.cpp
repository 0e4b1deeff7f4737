#include "crypto/random/ForkDetector.h"

#include <sys/mman.h>
#include <unistd.h>

namespace klencrypt
{

ForkDetector::ForkDetector() : m_owner(::getpid())
{
#ifdef MADV_WIPEONFORK
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::size_t length = pageSize > 0 ? static_cast<std::size_t>(pageSize) : 4096;
    void* page =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
    {
        return;
    }
    if (::madvise(page, length, MADV_WIPEONFORK) != 0)
    {
        ::munmap(page, length);
        return;
    }
    m_mark = static_cast<std::uint8_t*>(page);
    m_length = length;
    *m_mark = 1;
#endif
}

ForkDetector::~ForkDetector()
{
    if (m_mark != nullptr)
    {
        ::munmap(m_mark, m_length);
    }
}

bool ForkDetector::ForkedSinceLastAsked()
{
    if (m_mark != nullptr)
    {
        if (*m_mark != 0)
        {
            return false;
        }
        *m_mark = 1;
        return true;
    }
    const pid_t self = ::getpid();
    if (self == m_owner)
    {
        return false;
    }
    m_owner = self;
    return true;
}

}  // namespace klencrypt
