#pragma once

#include <unistd.h>

#include <string>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace kltest
{

// Points the private folders of the process (lock files, notification
// sockets) into a fresh temporary home: KL_HOME is set to it, so that they
// lie in "tmp/kolmarinth-<uid>" inside it whatever XDG_RUNTIME_DIR and
// TMPDIR say.
class PrivateTemporaryRoot
{
public:
    PrivateTemporaryRoot() : m_home("KL_HOME", m_root.Path()) {}

    const std::string& Path() const { return m_root.Path(); }
    std::string UserFolder() const
    {
        return m_root.Path() + "/tmp/kolmarinth-" + std::to_string(geteuid());
    }
    std::string RuntimeFolder() const { return UserFolder() + "/runtime"; }

private:
    TempDir m_root;
    ScopedEnvironment m_home;
};

}  // namespace kltest
