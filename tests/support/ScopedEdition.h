#pragma once

#include <cstdint>

#include "core/identity/ProductEdition.h"

namespace kltest
{

// Runs a test in another product edition and restores the one before.
class ScopedEdition
{
public:
    explicit ScopedEdition(std::uint32_t moduleNumber) : m_previous(klhelper::GetEdition())
    {
        klhelper::SetEdition(moduleNumber);
    }
    ~ScopedEdition() { klhelper::RestoreEdition(m_previous); }
    ScopedEdition(const ScopedEdition&) = delete;
    ScopedEdition& operator=(const ScopedEdition&) = delete;

private:
    std::uint32_t m_previous;
};

}  // namespace kltest
