#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/ScopedEnvironment.h"

namespace kltest
{

class BackgroundProcess;

// A sound server of the test's own: pulseaudio without a configuration file
// (-n), with its home, runtime and state folders in a fresh folder of the
// test's temporary home and its socket there, no real devices and two null
// sinks: the speaker (the default output) and the microphone's sink, whose
// monitor is the default input, so that what a test plays into the
// microphone's sink is what a program captures. Stopped when the object goes.
// While it lives, the test process's own clients keep their cookie in its
// folder too (PULSE_COOKIE), never in the user's home.
class PrivateSoundServer
{
public:
    static constexpr const char* kSpeakerSink = "kl_test_speaker";
    static constexpr const char* kMicrophoneSink = "kl_test_microphone";
    static constexpr const char* kMicrophoneSource = "kl_test_microphone.monitor";

    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // False when pulseaudio is missing or did not answer (the reason in Error).
    bool Started() const { return m_started; }
    const std::string& Error() const { return m_error; }
    // The server string as PULSE_SERVER takes it.
    const std::string& Server() const { return m_server; }
    const std::string& Folder() const { return m_folder; }

    // A client program of the sound server (pactl, paplay, parecord) run
    // against this server, with the server's folders as its own.
    std::vector<std::string> ClientCommand(const std::string& program,
                                           const std::vector<std::string>& args) const;
    ProcessResult Control(const std::vector<std::string>& args) const;

    // Stops the server at once (as when the user's sound server ends).
    void Kill();

private:
    std::vector<std::string> Environment() const;

    std::string m_folder;
    std::optional<ScopedEnvironment> m_cookie;
    std::string m_server;
    std::string m_error;
    bool m_started = false;
    std::unique_ptr<BackgroundProcess> m_process;
};

}  // namespace kltest
