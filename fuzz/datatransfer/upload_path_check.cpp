// The upload's target folder and a path of the partner, split at the first
// zero byte: an accepted path is absolute, holds no "..", and after
// normalisation begins with the normalised target.
#include <cstdint>
#include <filesystem>
#include <string>

#include "datatransfer/filetransfer/UploadPathCheck.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string target = input.substr(0, split);
    const std::string path = split == std::string::npos ? std::string() : input.substr(split + 1);
    for (const bool folderItself : {false, true})
    {
        if (!kldatatransceiver::IsInsideUploadFolder(target, path, folderItself))
        {
            continue;
        }
        const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
        klfuzz::Require(normal.is_absolute());
        for (const auto& part : normal)
        {
            klfuzz::Require(part != "..");
        }
        std::string base = std::filesystem::path(target).lexically_normal().string();
        while (base.size() > 1 && base.back() == '/')
        {
            base.pop_back();
        }
        const std::string accepted = normal.string();
        klfuzz::Require(accepted.compare(0, base.size(), base) == 0);
        klfuzz::Require(accepted.size() == base.size() || base == "/" ||
                        accepted[base.size()] == '/');
    }
    return 0;
}
