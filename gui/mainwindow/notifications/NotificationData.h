#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/views/PicturePixels.h"

namespace klgui
{

// A picture as the headless window layer keeps it: its name and, for a
// picture sized for a notice, its size in points and whether it has a frame.
// An account's picture carries its own pixels (shared, never changed), or
// is the placeholder picture `name` while it has none; `account` names the
// account in the window (empty: the notice's account ID). A picture by name
// alone (the application icon) has neither.
struct NotificationImage
{
    NotificationImage() = default;
    NotificationImage(std::string pictureName, int pictureSize, bool pictureBordered)
        : name(std::move(pictureName)), size(pictureSize), bordered(pictureBordered)
    {
    }

    std::string name;
    int size = 0;
    bool bordered = false;
    std::shared_ptr<const klplatform::PicturePixels> pixels;
    bool placeholder = false;
    std::string account;

    // Shown as an account's picture (PixelPictureView), not by name.
    bool IsAccountPicture() const { return pixels != nullptr || placeholder; }
    bool operator==(const NotificationImage& other) const
    {
        return name == other.name && size == other.size && bordered == other.bordered &&
               pixels == other.pixels && placeholder == other.placeholder &&
               account == other.account;
    }
    bool operator!=(const NotificationImage& other) const { return !(*this == other); }
};

// One notice of the interface, shown in a notification window or, where
// the system has one, by the user notification centre. Every record made
// with Create waits in a process-wide pool under its identifier until it
// is discarded, so that other objects refer to it by identifier alone (the
// archived form that a system notice carries). A notice whose record was
// discarded is gone: looking it up answers nothing.
//
// Threads: the pool from any thread (one mutex). The fields are plain:
// whoever builds a record fills it before handing it on, and only the main
// thread reads it after that.
class NotificationData
{
public:
    using Handler = std::function<void()>;

    // The key of the identifier in the archived form.
    static constexpr const char* kIdentifierKey = "identifier";

    // A new record under a unique identifier, entered into the pool, with
    // the time-out of the "BuddyNotificationTimeout" setting (milliseconds;
    // no time-out without settings).
    static std::shared_ptr<NotificationData> Create();
    // The pooled record of that identifier; empty once discarded.
    static std::shared_ptr<NotificationData> FindInPool(const std::string& identifier);
    static std::size_t PoolSize();

    // The archived form: an XML property list with the identifier alone.
    std::vector<std::uint8_t> Archive() const;
    // The live record the archive names, while it is pooled; empty for a
    // discarded record and for what is no such archive.
    static std::shared_ptr<NotificationData> Unarchive(const std::vector<std::uint8_t>& archive);

    // Takes the record out of the pool: its owner is done with it.
    void Discard() const;

    const std::string& Identifier() const { return m_identifier; }
    // The record's values by name, for the log.
    std::string Description() const;

    bool continous = false;
    NotificationImage image;
    std::wstring actionButtonTitle;
    std::wstring informativeText;
    std::wstring title;
    std::string accountPictureURL;
    unsigned accountId = 0;
    // 2: the sender's account picture.
    unsigned iconType = 0;
    // 0: none; notices of one non-zero id replace each other.
    unsigned notificationId = 0;
    // Bit 0: an open notice of the same id may take this one.
    unsigned flags = 0;
    // Seconds; 0 keeps the notice until it is closed.
    double notificationTimeout = 0;
    // 3 for the notices of the main window's logic.
    int notificationType = 0;
    Handler actionHandler;
    Handler closeHandler;

    explicit NotificationData(std::string identifier);
    NotificationData(const NotificationData&) = delete;
    NotificationData& operator=(const NotificationData&) = delete;

private:
    const std::string m_identifier;
};

}  // namespace klgui
