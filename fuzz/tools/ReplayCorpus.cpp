// Runs the files of the fuzz corpora through the fuzz targets, compiled into
// this program under the names KlFuzz_<target>, so that the ordinary
// sanitizer build checks every seed and every input that once failed.
//
//   kl_fuzz_replay <corpus folder> [target ...]
//
// Replays <corpus folder>/<target>/* for the named targets (all without a
// name). A target whose corpus is missing or empty fails, as does a file
// that makes a target throw; a crash or sanitizer report names the file
// being replayed before the process ends.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The sanitizers' death callback exists only in a sanitizer build.
#if defined(__SANITIZE_ADDRESS__)
#define KL_REPLAY_WITH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KL_REPLAY_WITH_SANITIZER 1
#endif
#endif
#ifdef KL_REPLAY_WITH_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

#include "core/io/CIOService.h"
#include "core/threads/RecurringTimer.h"

#define KL_FUZZ_TARGET(name) extern "C" int KlFuzz_##name(const std::uint8_t*, std::size_t);
#include "FuzzTargets.inc"
#undef KL_FUZZ_TARGET

namespace
{

struct FuzzTarget
{
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
};

const FuzzTarget kTargets[] = {
#define KL_FUZZ_TARGET(name) {#name, &KlFuzz_##name},
#include "FuzzTargets.inc"
#undef KL_FUZZ_TARGET
};

// The file being replayed, for the crash reports (no allocation there).
char g_currentFile[4096] = "";

void ReportCurrentFile()
{
    static const char kPrefix[] = "\nfuzz replay: failed on ";
    if (write(STDERR_FILENO, kPrefix, sizeof(kPrefix) - 1) < 0 ||
        write(STDERR_FILENO, g_currentFile, std::strlen(g_currentFile)) < 0 ||
        write(STDERR_FILENO, "\n", 1) < 0)
    {
        return;
    }
}

// A trap (the round-trip checks) or an abort, which the sanitizers leave to
// the system: name the file, then die of the signal as before. Faults stay
// with the sanitizers' own handlers, which call the death callback.
void OnFatalSignal(int signalNumber)
{
    ReportCurrentFile();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void InstallCrashReports()
{
#ifdef KL_REPLAY_WITH_SANITIZER
    __sanitizer_set_death_callback(&ReportCurrentFile);
#endif
    for (const int signalNumber : {SIGILL, SIGABRT, SIGTRAP})
    {
        signal(signalNumber, &OnFatalSignal);
    }
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

// The regular files of the target's corpus, in name order.
std::vector<std::filesystem::path> CorpusFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    {
        if (entry.is_regular_file())
        {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool Replay(const FuzzTarget& target, const std::filesystem::path& corpusRoot)
{
    const std::vector<std::filesystem::path> files = CorpusFiles(corpusRoot / target.name);
    if (files.empty())
    {
        std::fprintf(stderr, "%s: no corpus files in %s\n", target.name,
                     (corpusRoot / target.name).c_str());
        return false;
    }
    for (const std::filesystem::path& file : files)
    {
        std::snprintf(g_currentFile, sizeof(g_currentFile), "%s (target %s)", file.c_str(),
                      target.name);
        const std::vector<std::uint8_t> bytes = ReadFile(file);
        try
        {
            // An empty vector's data() may be null; libFuzzer never passes null.
            static const std::uint8_t kNoByte = 0;
            target.run(bytes.empty() ? &kNoByte : bytes.data(), bytes.size());
        }
        catch (const std::exception& exception)
        {
            std::fprintf(stderr, "%s: %s threw: %s\n", target.name, file.c_str(), exception.what());
            return false;
        }
        catch (...)
        {
            std::fprintf(stderr, "%s: %s threw a non-standard exception\n", target.name,
                         file.c_str());
            return false;
        }
    }
    std::printf("%s: %zu corpus files replayed\n", target.name, files.size());
    return true;
}

const FuzzTarget* FindTarget(const std::string& name)
{
    for (const FuzzTarget& target : kTargets)
    {
        if (name == target.name)
        {
            return &target;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder> [target ...]\n", argv[0]);
        return 2;
    }
    InstallCrashReports();
    const std::filesystem::path corpusRoot = argv[1];
    std::vector<const FuzzTarget*> selected;
    for (int i = 2; i < argc; ++i)
    {
        const FuzzTarget* target = FindTarget(argv[i]);
        if (target == nullptr)
        {
            std::fprintf(stderr, "unknown fuzz target: %s\n", argv[i]);
            return 2;
        }
        selected.push_back(target);
    }
    if (selected.empty())
    {
        for (const FuzzTarget& target : kTargets)
        {
            selected.push_back(&target);
        }
    }
    bool passed = true;
    for (const FuzzTarget* target : selected)
    {
        passed = Replay(*target, corpusRoot) && passed;
    }
    // The targets share the process-wide I/O service, whose worker runs until
    // it is shut down (a timer an input started keeps it busy): stop the
    // worker before the static objects go. The service itself stays, since
    // static objects still hold timers on it.
    klhelper::RecurringTimer::StopAll();
    klhelper::CIOService::Shutdown();
    return passed ? 0 : 1;
}
