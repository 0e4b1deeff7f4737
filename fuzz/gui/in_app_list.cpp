// The in-app message list as the list download hands it over: any text is
// read without a crash; every message made lies at a place from 1 to 10,
// and no list makes more triggers than messages.
#include <cstdint>
#include <memory>
#include <string>

#include "app/mainwindow/CAdDisplayPoint.h"
#include "fuzz/FuzzSupport.h"
#include "gui/mainwindow/ads/CAdHandler.h"

namespace
{

// A display point that never loads.
class InertDisplayPoint : public klgui::CAdDisplayPoint
{
public:
    InertDisplayPoint(int id, const std::wstring& address, int place)
        : CAdDisplayPoint(id, place, SplitAddress(address))
    {
    }
    void Close() override {}

protected:
    bool Load(bool) override { return false; }
    bool Display(bool) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    static const bool installed = []
    {
        klgui::CAdHandler::SetDisplayFactory(
            [](int id, const std::wstring& address, int place)
            { return std::make_shared<InertDisplayPoint>(id, address, place); });
        return true;
    }();
    (void)installed;
    klgui::CAdHandler handler;
    handler.ProcessListAnswer(std::string(reinterpret_cast<const char*>(data), size));
    const auto ids = handler.GetMessageIDs();
    for (const int id : ids)
    {
        const int place = handler.GetDisplayPoint(id)->GetDisplayPoint();
        klfuzz::Require(place >= 1 && place <= 10);
    }
    klfuzz::Require(handler.GetTriggerCount() <= ids.size());
    return 0;
}
