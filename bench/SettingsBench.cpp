#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "settings/classes/MachineSettings.h"

namespace
{
namespace K = klnetwork::MachineSettingsKeys;

// One machine-settings object for every benchmark and thread, as in the
// program. It is not loaded, so sets change the persistent domain in memory
// and do not write the preference file.
klnetwork::MachineSettings& SharedMachineSettings()
{
    static const auto settings = std::make_shared<klnetwork::MachineSettings>();
    return *settings;
}

// Each thread uses its own key, so that threads meet only in the shared
// structures of the store, not on one key's lock.
const wchar_t* KeyOfThread(int thread)
{
    static constexpr std::array<const wchar_t*, 4> keys = {
        K::UsageEnvironment, K::UsageEnvironmentBackup, K::UDPMaxPunches, K::VPN_IP};
    return keys[static_cast<std::size_t>(thread) % keys.size()];
}

void BM_SettingsGetIntByKey(benchmark::State& state)
{
    klnetwork::MachineSettings& settings = SharedMachineSettings();
    const wchar_t* key = KeyOfThread(state.thread_index());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(settings.GetInt(key));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsGetIntByKey);
BENCHMARK(BM_SettingsGetIntByKey)->Threads(4);

// Every set changes the value, so the whole path runs: comparison under the
// key's lock, the facade's write and the change signal.
void BM_SettingsSetIntByKey(benchmark::State& state)
{
    klnetwork::MachineSettings& settings = SharedMachineSettings();
    const wchar_t* key = KeyOfThread(state.thread_index());
    int value = 0;
    for (auto _ : state)
    {
        settings.SetProperty(key, ++value, false, klhelper::ChangedByUser);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsSetIntByKey);
BENCHMARK(BM_SettingsSetIntByKey)->Threads(4);

}  // namespace
