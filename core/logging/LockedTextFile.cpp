#include "core/logging/LockedTextFile.h"

#include "core/text/TextConversion.h"

namespace klhelper
{

bool LockedTextFile::Open(const std::wstring& path, bool userOnly)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file.IsOpen())
    {
        m_file.Open(path, FileOpenAppend,
                    userOnly ? FileOpenOwnNoFollow | FileOpenUserOnly : FileOpenOwnNoFollow);
    }
    return m_file.IsOpen();
}

void LockedTextFile::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file.Close();
}

bool LockedTextFile::Write(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file.IsOpen())
    {
        return false;
    }
    m_file.SeekToEnd();
    const bool written = m_file.Write(WStringToUtf8(text));
    m_file.Flush();
    return written;
}

std::int32_t LockedTextFile::GetSize()
{
    // Taken under the mutex as well: a Close on another thread would
    // otherwise race with the position query.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.Tell();
}

bool LockedTextFile::IsOpen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.IsOpen();
}

int LockedTextFile::GetLastError()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.GetLastError();
}

}  // namespace klhelper
