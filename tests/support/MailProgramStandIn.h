#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"

namespace kltest
{

// "xdg-open" first on PATH for the object's life: a script that writes the
// link it is asked to open, byte for byte, to a file, and that reports
// success or (with `opens` false) failure. Each call replaces the file.
class MailProgramStandIn
{
public:
    explicit MailProgramStandIn(bool opens = true)
        : m_oldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        const std::string script = m_dir.File("xdg-open");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << m_dir.File("link")
                              << "'\nexit " << (opens ? 0 : 3) << "\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", (m_dir.Path() + ":" + m_oldPath).c_str(), 1);
    }
    ~MailProgramStandIn() { setenv("PATH", m_oldPath.c_str(), 1); }
    MailProgramStandIn(const MailProgramStandIn&) = delete;
    MailProgramStandIn& operator=(const MailProgramStandIn&) = delete;

    // The last link opened; empty when none was.
    std::string Link() const
    {
        std::ifstream in(m_dir.File("link"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Folder() const { return m_dir.Path(); }

private:
    TempDir m_dir;
    std::string m_oldPath;
};

}  // namespace kltest
