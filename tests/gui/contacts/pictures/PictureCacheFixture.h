#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/mainwindow/CMessageLayer.h"
#include "core/bytes/ByteArrayTuple.h"
#include "core/logging/Logging.h"
#include "gui/client/window/ScreenConfiguration.h"
#include "gui/contacts/pictures/AccountPictureCacheOSX.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "settings/store/SettingsKeys.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace kltest
{

// The requests of a recording downloader, kept until the test completes
// them; they outlive the downloader, which the cache deletes at shutdown.
class DownloadRequests
{
public:
    void Add(const std::string& address, klgui::PictureDownloadCompletion completion)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back({address, std::move(completion)});
    }

    std::vector<std::string> Addresses() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> addresses;
        for (const auto& request : m_requests)
        {
            addresses.push_back(request.address);
        }
        return addresses;
    }
    std::size_t Count() const { return Addresses().size(); }

    // Completes request `index` (in the order asked) on the calling thread.
    void Complete(std::size_t index, bool success, const std::string& body = {},
                  const std::string& contentType = {})
    {
        klgui::PictureDownloadCompletion completion;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            completion = std::move(m_requests.at(index).completion);
        }
        const auto data = body.empty() ? klhelper::ByteArrayTuple()
                                       : klhelper::ByteArrayTuple::Copy(
                                             body.data(), static_cast<std::uint32_t>(body.size()));
        completion(success, data, contentType);
    }

private:
    struct Request
    {
        std::string address;
        klgui::PictureDownloadCompletion completion;
    };

    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
};

class RecordingPictureDownloader : public klgui::PictureDownloader
{
public:
    explicit RecordingPictureDownloader(std::shared_ptr<DownloadRequests> requests)
        : m_requests(std::move(requests))
    {
    }
    void DownloadPicture(const std::string& address,
                         klgui::PictureDownloadCompletion completion) override
    {
        m_requests->Add(address, std::move(completion));
    }

private:
    const std::shared_ptr<DownloadRequests> m_requests;
};

// An uploader that keeps every upload until the test completes it.
class RecordingPictureUploader : public klgui::PictureUploader
{
public:
    struct Upload
    {
        std::uint32_t accountID = 0;
        std::string bytes;
        std::string mimeType;
        klgui::PictureUploadCallback callback;
    };

    void UploadPicture(const klbuddytypes::tAccountProperties& account,
                       const klhelper::ByteArrayTuple& data, const std::string& mimeType,
                       klgui::PictureUploadCallback callback) override
    {
        uploads.push_back(
            {account.accountID, kltest::TupleToString(data), mimeType, std::move(callback)});
    }

    std::vector<Upload> uploads;
};

// Picture files made by ffmpeg: a uniform colour (0xRRGGBB, with an alpha
// from 0 to 255 for PNG) on a square of `side` pixels. Made once per
// process and kind; empty when ffmpeg is missing or fails.
inline std::string PictureFile(const std::string& extension, unsigned side,
                               const std::string& colour, unsigned alpha = 255)
{
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    const std::string key =
        extension + "/" + std::to_string(side) + "/" + colour + "/" + std::to_string(alpha);
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = made.find(key);
    if (found != made.end())
    {
        return found->second;
    }
    TempDir dir;
    const std::string path = dir.File("picture." + extension);
    char alphaText[8];
    std::snprintf(alphaText, sizeof alphaText, "%02X", alpha);
    std::vector<std::string> command = {
        "ffmpeg",
        "-v",
        "error",
        "-f",
        "lavfi",
        "-i",
        "color=c=0x" + colour + alphaText + ":s=" + std::to_string(side) + "x" +
            std::to_string(side) + (extension == "png" ? ",format=rgba" : ""),
        "-frames:v",
        "1"};
    if (extension == "png")
    {
        command.insert(command.end(), {"-pix_fmt", "rgba"});
    }
    command.insert(command.end(), {"-y", path});
    std::string bytes;
    if (RunProcess(command).exitStatus == 0)
    {
        bytes = ReadText(path);
    }
    made[key] = bytes;
    return bytes;
}

// PNG files written by python3 with its zlib: a uniform 0x336699 at alpha
// 0x80 on `width` x `height` pixels, the same file cut in its image data,
// and one whose compressed data is damaged under a correct checksum.
struct PythonPngFiles
{
    std::string picture;
    std::string truncated;
    std::string damaged;
};

inline std::optional<PythonPngFiles> WritePythonPngFiles(unsigned width, unsigned height)
{
    const auto out = RunPython(
        "import struct, sys, zlib\n"
        "def chunk(kind, data):\n"
        "    return (struct.pack('>I', len(data)) + kind + data +\n"
        "            struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))\n"
        "w, h = int(sys.argv[1]), int(sys.argv[2])\n"
        "rows = b''.join(b'\\x00' + bytes([0x33, 0x66, 0x99, 0x80]) * w for _ in range(h))\n"
        "head = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, "
        "0, 0, 0))\n"
        "data = zlib.compress(rows)\n"
        "png = head + chunk(b'IDAT', data) + chunk(b'IEND', b'')\n"
        "bad = bytearray(data)\n"
        "for i in range(2, len(bad) - 4):\n"
        "    bad[i] ^= 0x5a\n"
        "damaged = head + chunk(b'IDAT', bytes(bad)) + chunk(b'IEND', b'')\n"
        "print(png.hex())\n"
        "print(png[:len(head) + 8 + len(data) // 2].hex())\n"
        "print(damaged.hex())\n",
        {std::to_string(width), std::to_string(height)});
    if (!out)
    {
        return std::nullopt;
    }
    std::istringstream lines(*out);
    std::string picture;
    std::string truncated;
    std::string damaged;
    if (!(lines >> picture >> truncated >> damaged))
    {
        return std::nullopt;
    }
    const auto bytes = [](const std::string& hex)
    {
        const Bytes raw = FromHex(hex);
        return std::string(raw.begin(), raw.end());
    };
    return PythonPngFiles{bytes(picture), bytes(truncated), bytes(damaged)};
}

inline klhelper::ByteArrayTuple TupleOf(const std::string& bytes)
{
    return klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// A picture cache of this platform with recording fakes, a manual clock, a
// screen configuration of its own and the picture host "pictures.test", in
// fresh settings and a home of its own; the picture events are recorded
// and the log read at the verbose level. Shuts the cache down at the end.
// One test thread.
class PictureCacheFixture
{
public:
    static constexpr const char* kHost = "pictures.test";

    explicit PictureCacheFixture(double scale = 1.0, bool withUploader = true)
        : timers(std::make_shared<ManualTimerSource>()),
          screens(std::make_shared<klgui::ScreenConfiguration>()),
          uploader(withUploader ? std::make_shared<RecordingPictureUploader>() : nullptr)
    {
        settings.Set(klhelper::BaseSettingsKeys::AccountPictureHost,
                     std::wstring(L"pictures.test"));
        klplatform::DisplayDescription screen;
        screen.mode->scale = scale;
        screens->SetActiveScreen(std::make_shared<const klplatform::DisplayDescription>(screen));
        cache = std::make_shared<klgui::AccountPictureCacheOSX>(
            std::make_unique<RecordingPictureDownloader>(downloader), uploader, timers, screens);
        cache->Init();
    }
    ~PictureCacheFixture()
    {
        cache->Shutdown();
        klgui::CMessageLayer::Shutdown();
    }

    // The account IDs of the picture events so far, taken.
    std::vector<std::uint32_t> TakeEvents()
    {
        std::vector<std::uint32_t> accounts;
        for (const auto& event : events.Take())
        {
            accounts.push_back(event.second ? event.second->GetUInt(klshared::PROPERTY_ACCOUNT_ID)
                                            : 0xFFFFFFFFu);
        }
        return accounts;
    }

    std::shared_ptr<klgui::PictureContainer> Get(std::uint32_t account, const std::string& url,
                                                 unsigned size, unsigned flags = 0)
    {
        return cache->GetPicture(account, url, static_cast<klgui::AccountPictureSize>(size), flags);
    }

    GuiSettingsFixture settings;
    LogFileCapture log{klhelper::LogLevelVerbose};
    EventRecorder events{{klshared::EVENT_ACCOUNT_PICTURE_CHANGED}};
    std::shared_ptr<ManualTimerSource> timers;
    std::shared_ptr<klgui::ScreenConfiguration> screens;
    std::shared_ptr<RecordingPictureUploader> uploader;
    std::shared_ptr<DownloadRequests> downloader = std::make_shared<DownloadRequests>();
    std::shared_ptr<klgui::AccountPictureCacheOSX> cache;
};

}  // namespace kltest
