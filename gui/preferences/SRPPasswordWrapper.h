#pragma once

#include <string>

// Stores a password as an SRP verifier under a settings key.
class SRPPasswordWrapper
{
public:
    // Not available until the options window exists: logs and answers false,
    // storing nothing.
    static bool StoreSRPPassword(const std::wstring& password, const std::wstring& key);
};
