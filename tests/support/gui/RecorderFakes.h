#pragma once

// What a session recorder needs around it in tests, fuzz targets and
// benchmarks: a session it records and a recorder that keeps screen updates
// in their own wire form.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "gui/server/recording/CSessionRecorder.h"
#include "gui/server/recording/IRecordedSession.h"

namespace kltest
{

// A session as a recorder sees it, with the sent commands captured and an
// optional gate that holds the recorder inside the header write.
class FakeRecordedSession : public klgui::IRecordedSession
{
public:
    std::uint32_t GetSessionID() const override { return 77; }
    int GetConnectionMode() const override { return mode; }
    std::wstring GetPartnerName() const override
    {
        std::unique_lock<std::mutex> lock(gateMutex);
        if (gateClosed)
        {
            insideGate = true;
            gateCondition.wait(lock, [this] { return !gateClosed; });
        }
        return partnerName;
    }
    std::wstring GetGuidText() const override { return L"{0A1B2C3D-0000-1111-2222-333344445555}"; }
    klhelper::ParticipantIdentifier GetOwnParticipantIdentifier() const override { return own; }
    klhelper::ParticipantIdentifier GetPartnerParticipantIdentifier() const override
    {
        return partner;
    }
    bool HasParticipantManager() const override { return hasParticipantManager; }
    std::vector<klgui::RecordedParticipant> GetParticipants() const override
    {
        return participants;
    }
    bool SendCommand(klhelper::BCommand& command, std::uint32_t flags) override
    {
        if (keepSent)
        {
            std::lock_guard<std::mutex> lock(sentMutex);
            sent.emplace_back(command, flags);
        }
        return true;
    }
    klgui::RecordedScreenSize GetScreenSize() const override { return screen; }
    bool IsOwnParticipantPresenter() const override { return presenter; }
    bool SetSessionValue(std::uint32_t key, std::int64_t value) override
    {
        sessionValues.emplace_back(key, value);
        return true;
    }
    // The remote-audio sender's output, held as the recorder connected it.
    std::shared_ptr<klgui::IRecordedSubscription> ConnectRemoteAudio(
        std::function<void(const klhelper::BCommand&)> slot) override
    {
        class Subscription : public klgui::IRecordedSubscription
        {
        public:
            bool IsConnected() const override { return true; }
        };
        auto subscription = std::make_shared<Subscription>();
        remoteAudioSlot = std::move(slot);
        remoteAudio = subscription;
        return subscription;
    }
    std::size_t SentCount() const
    {
        std::lock_guard<std::mutex> lock(sentMutex);
        return sent.size();
    }
    void OpenGate()
    {
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            gateClosed = false;
        }
        gateCondition.notify_all();
    }

    int mode = 9;
    // Off where a long run would only pile the sent commands up.
    bool keepSent = true;
    std::wstring partnerName = L"123 456 789";
    klhelper::ParticipantIdentifier own{0x100000001LL};
    klhelper::ParticipantIdentifier partner{0x200000002LL};
    bool hasParticipantManager = true;
    std::vector<klgui::RecordedParticipant> participants;
    klgui::RecordedScreenSize screen;
    bool presenter = false;
    std::vector<std::pair<std::uint32_t, std::int64_t>> sessionValues;
    std::function<void(const klhelper::BCommand&)> remoteAudioSlot;
    std::weak_ptr<klgui::IRecordedSubscription> remoteAudio;

    mutable std::mutex sentMutex;
    std::vector<std::pair<klhelper::BCommand, std::uint32_t>> sent;

    mutable std::mutex gateMutex;
    mutable std::condition_variable gateCondition;
    bool gateClosed = false;
    mutable std::atomic<bool> insideGate{false};
};

// The concrete recorder of the tests: screen updates keep their own form.
class TestRecorder : public klgui::CSessionRecorder
{
public:
    static std::shared_ptr<TestRecorder> Create(klgui::RecorderEnvironment environment)
    {
        return std::shared_ptr<TestRecorder>(new TestRecorder(std::move(environment)));
    }
    void HandleEvent(klshared::eEventType, std::shared_ptr<klshared::CEventProperties>) override {}

    std::vector<std::vector<std::int32_t>> regions;

protected:
    explicit TestRecorder(klgui::RecorderEnvironment environment)
        : CSessionRecorder(std::move(environment))
    {
    }
    void RecordRegionFromBuffer(std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom) override
    {
        regions.push_back({left, top, right, bottom});
    }
    bool SerializeScreenUpdate(const klhelper::BCommand& command,
                               klhelper::ByteArrayTuple& out) override
    {
        out = command.Serialize();
        return true;
    }
    void RecordTileCacheRestore(const klhelper::BCommand&) override {}
};

// A recorder environment for runs on one thread: main-thread work runs at
// once, timers never, the tick count is the caller's, files go into
// `folder` and the path of a stored recording lands in `stored`.
inline klgui::RecorderEnvironment InlineRecorderEnvironment(std::uint64_t& tick,
                                                            std::wstring& stored,
                                                            std::string folder)
{
    klgui::RecorderEnvironment environment;
    environment.tickCount = [&tick] { return tick; };
    environment.localTime = [] { return std::tm{}; };
    environment.postToMainThread = [](std::function<void()> work) { work(); };
    environment.schedule = [](std::uint32_t, std::function<void()>) {};
    environment.temporaryFolder = [folder] { return folder; };
    environment.settings = [] { return klgui::RecorderSettings(); };
    environment.store = [&stored](int, const klgui::StoreSessionFileHelper::Parameters& p)
    { stored = p.temporaryPath; };
    return environment;
}

// Pauses a running recording, or goes on with a paused one.
inline void TogglePause(klgui::CSessionRecorder& recorder)
{
    if (recorder.IsPaused())
    {
        recorder.StartRecording(klgui::CSessionRecorder::StoreWithDialog, L"");
    }
    else
    {
        recorder.PauseRecording();
    }
}

}  // namespace kltest
