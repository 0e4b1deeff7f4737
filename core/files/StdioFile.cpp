#include "core/files/StdioFile.h"

#include <cerrno>
#include <climits>

#include "core/text/TextConversion.h"
#include "platform/files/SafeFileOpen.h"

namespace klhelper
{

std::string GetFileOpenModeText(int mode, std::uint16_t flags)
{
    static const char* const texts[] = {"r", "r+", "w", "w+", "a", "a+"};
    if (mode < 0 || mode > 5)
    {
        return std::string();
    }
    std::string text = texts[mode];
    if ((flags & FileOpenBinary) != 0)
    {
        text.push_back('b');
    }
    return text;
}

StdioFile::~StdioFile()
{
    Close();
}

bool StdioFile::Open(const std::wstring& path, int mode, std::uint16_t flags)
{
    if (m_file != nullptr)
    {
        return false;
    }
    const std::string utf8Path = WStringToUtf8CF(path);
    const std::string modeText = GetFileOpenModeText(mode, flags);
    if (modeText.empty() || utf8Path.empty())
    {
        m_lastError = EINVAL;
        return false;
    }
    int error = 0;
    std::FILE* file = nullptr;
    if ((flags & FileOpenOwnNoFollow) != 0)
    {
        file = klplatform::OpenOwnFileNoFollow(utf8Path, modeText, error,
                                               (flags & FileOpenUserOnly) != 0);
    }
    else
    {
        // "e": close-on-exec, as every descriptor of ours.
        file = std::fopen(utf8Path.c_str(), (modeText + "e").c_str());
        error = errno;
    }
    if (file == nullptr)
    {
        m_lastError = error;
        return false;
    }
    m_file = file;
    m_path = utf8Path;
    return true;
}

bool StdioFile::Close()
{
    if (m_file == nullptr)
    {
        return true;
    }
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    m_path.clear();
    return closed;
}

bool StdioFile::SeekToEnd()
{
    return m_file != nullptr && std::fseek(m_file, 0, SEEK_END) == 0;
}

std::int32_t StdioFile::Tell() const
{
    if (m_file == nullptr)
    {
        return 0;
    }
    const long position = std::ftell(m_file);
    if (position < 0)
    {
        return 0;
    }
    return position > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(position);
}

bool StdioFile::Flush()
{
    return m_file != nullptr && std::fflush(m_file) == 0;
}

bool StdioFile::Write(const std::string& bytes)
{
    if (m_file == nullptr)
    {
        return false;
    }
    return std::fwrite(bytes.data(), bytes.size(), 1, m_file) == 1;
}

}  // namespace klhelper
