// The archived record a system notice carries back to the program (user
// information of the notification centre). Whatever the bytes, reading them
// answers nothing or the live record they name, whose own archive names it
// again.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "gui/mainwindow/notifications/NotificationData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using klfuzz::Require;
    static const bool silenced = klfuzz::SilenceLogging();
    (void)silenced;
    // One live record, so that an input naming it finds it.
    static const auto live = klgui::NotificationData::Create();
    const std::vector<std::uint8_t> archive(data, data + size);
    const auto record = klgui::NotificationData::Unarchive(archive);
    if (record)
    {
        Require(record == live);
        Require(klgui::NotificationData::Unarchive(record->Archive()) == record);
    }
    return 0;
}
