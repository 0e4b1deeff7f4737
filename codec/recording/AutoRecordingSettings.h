#pragma once

#include <functional>
#include <memory>
#include <string>

namespace klhelper
{
class StorageInterface;
}

namespace klshared
{
namespace AutoRecordingSettings
{

// The machine-wide preference storage; null when there is none.
using StorageFactory = std::function<std::shared_ptr<klhelper::StorageInterface>()>;

namespace RemoteControl
{
// Whether incoming remote-control sessions are recorded, where to and
// whether the partner must confirm. Never throws; a missing key ends the
// reading with what was read before.
bool IsEnabledForIncoming(bool& confirmationRequired, std::wstring& storagePath,
                          const StorageFactory& createStorage);
// The same over the machine's preference storage for all users.
bool IsEnabledForIncoming(bool& confirmationRequired, std::wstring& storagePath);
}  // namespace RemoteControl

namespace Presentation
{
// The two settings the presentation check reads.
struct Settings
{
    std::function<bool()> autorecordPresentation;
    std::function<std::wstring()> sessionRecorderDirectory;
};
// Whether presentations are recorded; the directory when they are, else
// empty.
bool IsEnabled(std::wstring& directory, const Settings& settings);
}  // namespace Presentation

}  // namespace AutoRecordingSettings
}  // namespace klshared
