#include "tests/support/PrivateSoundServer.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "tests/support/BackgroundProcess.h"
#include "tests/support/Polling.h"

namespace kltest
{

namespace
{

std::string FreshFolder()
{
    static std::atomic<int> next{0};
    const char* home = std::getenv("KL_HOME");
    const std::filesystem::path root =
        home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
    // Short names: the server's socket path must fit a socket address.
    for (;;)
    {
        const auto folder =
            root / ("snd" + std::to_string(getpid()) + "-" + std::to_string(next++));
        std::error_code error;
        if (std::filesystem::create_directories(folder, error))
        {
            return folder.string();
        }
        if (error)
        {
            return {};
        }
    }
}

}  // namespace

PrivateSoundServer::PrivateSoundServer()
{
    if (!ToolAvailable("pulseaudio") || !ToolAvailable("pactl"))
    {
        m_error = "pulseaudio and pactl are not installed";
        return;
    }
    m_folder = FreshFolder();
    if (m_folder.empty())
    {
        m_error = "no folder for the sound server";
        return;
    }
    std::filesystem::create_directories(m_folder + "/runtime");
    m_cookie.emplace("PULSE_COOKIE", m_folder + "/cookie");
    m_server = "unix:" + m_folder + "/native";
    std::vector<std::string> argv = Environment();
    argv.insert(argv.begin(), "env");
    const std::vector<std::string> server = {
        "pulseaudio",
        "-n",
        "--daemonize=no",
        "--use-pid-file=no",
        "--exit-idle-time=-1",
        "--disallow-exit=no",
        "--log-target=stderr",
        "--log-level=error",
        "-L",
        "module-native-protocol-unix auth-anonymous=1 socket=" + m_folder + "/native",
        "-L",
        std::string("module-null-sink sink_name=") + kSpeakerSink +
            " sink_properties=device.description=Test-speaker",
        "-L",
        std::string("module-null-sink sink_name=") + kMicrophoneSink +
            " sink_properties=device.description=Test-microphone",
    };
    argv.insert(argv.end(), server.begin(), server.end());
    m_process = std::make_unique<BackgroundProcess>(argv);
    if (!m_process->Started())
    {
        m_error = "pulseaudio did not start";
        return;
    }
    if (!WaitUntil([this] { return Control({"info"}).exitStatus == 0; }))
    {
        m_error = "pulseaudio did not answer on " + m_server;
        return;
    }
    if (Control({"set-default-sink", kSpeakerSink}).exitStatus != 0 ||
        Control({"set-default-source", kMicrophoneSource}).exitStatus != 0)
    {
        m_error = "the defaults could not be set";
        return;
    }
    m_started = true;
}

PrivateSoundServer::~PrivateSoundServer()
{
    if (m_started)
    {
        // Asked to leave, it ends at once, where a closed input goes unnoticed.
        Control({"exit"});
    }
}

void PrivateSoundServer::Kill()
{
    m_process.reset();
    m_started = false;
}

std::vector<std::string> PrivateSoundServer::Environment() const
{
    return {
        "HOME=" + m_folder,
        "XDG_RUNTIME_DIR=" + m_folder + "/runtime",
        "XDG_CONFIG_HOME=" + m_folder + "/config",
        "PULSE_RUNTIME_PATH=" + m_folder + "/runtime/pulse",
        "PULSE_STATE_PATH=" + m_folder + "/state",
        "PULSE_COOKIE=" + m_folder + "/cookie",
        "PULSE_SERVER=" + m_server,
    };
}

std::vector<std::string> PrivateSoundServer::ClientCommand(
    const std::string& program, const std::vector<std::string>& args) const
{
    std::vector<std::string> argv = Environment();
    argv.insert(argv.begin(), "env");
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

ProcessResult PrivateSoundServer::Control(const std::vector<std::string>& args) const
{
    return RunProcess(ClientCommand("pactl", args), ErrorOutput::Capture);
}

}  // namespace kltest
