#include <dirent.h>

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <vector>

#include "platform/machine/MachineHardware.h"

namespace klplatform
{
namespace
{

// The interface types of "sys/class/net/<name>/type" (ARPHRD_*).
constexpr int kEthernetType = 1;

std::string Trimmed(const std::string& text)
{
    const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

// The file's content, at most a small size (system attribute files are
// short); false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::string& content)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        return false;
    }
    constexpr std::size_t kLimit = 4096;
    std::string buffer(kLimit, '\0');
    file.read(&buffer[0], static_cast<std::streamsize>(kLimit));
    if (file.bad())
    {
        return false;
    }
    buffer.resize(static_cast<std::size_t>(file.gcount()));
    content = buffer;
    return true;
}

bool Exists(const std::string& path)
{
    struct stat status
    {
    };
    return stat(path.c_str(), &status) == 0;
}

std::vector<std::string> DirectoryEntries(const std::string& path)
{
    std::vector<std::string> names;
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr)
    {
        return names;
    }
    while (const dirent* entry = readdir(directory))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
        {
            names.push_back(name);
        }
    }
    closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

class MachineHardwareLinux final : public MachineHardware
{
public:
    explicit MachineHardwareLinux(std::string root) : m_root(std::move(root)) {}

    bool ReadSerialNumber(std::string& serial) const override
    {
        serial.clear();
        for (const char* source :
             {"sys/class/dmi/id/product_serial", "sys/class/dmi/id/board_serial", "etc/machine-id"})
        {
            std::string content;
            if (ReadSmallFile(m_root + source, content))
            {
                content = Trimmed(content);
                if (!content.empty())
                {
                    serial = content;
                    return true;
                }
            }
        }
        return false;
    }

    bool ReadPrimaryMACAddress(MACAddress& address) const override
    {
        const std::string netDirectory = m_root + "sys/class/net/";
        std::vector<std::string> withDevice;
        std::vector<std::string> withoutDevice;
        for (const std::string& name : DirectoryEntries(netDirectory))
        {
            (Exists(netDirectory + name + "/device") ? withDevice : withoutDevice).push_back(name);
        }
        withDevice.insert(withDevice.end(), withoutDevice.begin(), withoutDevice.end());
        for (const std::string& name : withDevice)
        {
            if (ReadInterfaceAddress(netDirectory + name + "/", address))
            {
                return true;
            }
        }
        return false;
    }

private:
    static bool ReadInterfaceAddress(const std::string& directory, MACAddress& address)
    {
        std::string type;
        std::string text;
        if (!ReadSmallFile(directory + "type", type) ||
            Trimmed(type) != std::to_string(kEthernetType) ||
            !ReadSmallFile(directory + "address", text))
        {
            return false;
        }
        MACAddress candidate{};
        if (!ParseMACAddress(text, candidate) ||
            std::all_of(candidate.begin(), candidate.end(), [](std::uint8_t b) { return b == 0; }))
        {
            return false;
        }
        address = candidate;
        return true;
    }

    // Ends with "/".
    const std::string m_root;
};

}  // namespace

bool ParseMACAddress(const std::string& text, MachineHardware::MACAddress& address)
{
    std::string value = text;
    if (!value.empty() && value.back() == '\n')
    {
        value.pop_back();
    }
    if (value.size() != 17)
    {
        return false;
    }
    MachineHardware::MACAddress parsed{};
    for (std::size_t i = 0; i < parsed.size(); ++i)
    {
        const char* const digits = value.data() + i * 3;
        const std::from_chars_result read = std::from_chars(digits, digits + 2, parsed[i], 16);
        if (read.ec != std::errc() || read.ptr != digits + 2 ||
            (i + 1 < parsed.size() && digits[2] != ':'))
        {
            return false;
        }
    }
    address = parsed;
    return true;
}

std::unique_ptr<MachineHardware> MachineHardware::Create()
{
    return CreateWithRoot("/");
}

std::unique_ptr<MachineHardware> MachineHardware::CreateWithRoot(const std::string& root)
{
    std::string normalized = root.empty() ? std::string("/") : root;
    if (normalized.back() != '/')
    {
        normalized += '/';
    }
    return std::make_unique<MachineHardwareLinux>(normalized);
}

}  // namespace klplatform
