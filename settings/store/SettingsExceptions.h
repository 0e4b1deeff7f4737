#pragma once

#include <string>

#include "core/errors/CException.h"

namespace klhelper
{

// A settings key that the storage does not hold (code 3).
class CEntryNotFoundException : public CException
{
public:
    explicit CEntryNotFoundException(const std::wstring& keyName);
    ~CEntryNotFoundException() override = default;

    std::wstring GetKeyName() const { return m_keyName; }

private:
    std::wstring m_keyName;
};

// A stored value that cannot be read back into its record (code 9).
class CSerializationException : public CException
{
public:
    CSerializationException() : CException(9) {}
    ~CSerializationException() override = default;
};

}  // namespace klhelper
