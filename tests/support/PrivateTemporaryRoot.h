#pragma once

#include <unistd.h>

#include <string>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace kltest
{

// Points the private folders of the process (lock files, notification
// sockets) into a fresh temporary folder: TMPDIR is set to it and
// XDG_RUNTIME_DIR unset, so both fall back to "kolmarinth-<uid>" inside it.
class PrivateTemporaryRoot
{
public:
    PrivateTemporaryRoot() : m_tmpdir("TMPDIR", m_root.Path()), m_runtime("XDG_RUNTIME_DIR", {}) {}

    const std::string& Path() const { return m_root.Path(); }
    std::string UserFolder() const
    {
        return m_root.Path() + "/kolmarinth-" + std::to_string(geteuid());
    }
    std::string RuntimeFolder() const { return UserFolder() + "/runtime"; }
    ScopedEnvironment& Runtime() { return m_runtime; }

private:
    TempDir m_root;
    ScopedEnvironment m_tmpdir;
    ScopedEnvironment m_runtime;
};

}  // namespace kltest
