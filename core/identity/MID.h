#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace klhelper
{

class MACAddressSelection;
class MIDHandling;

// The machine identity ("MID"): the texts of all identity sources, one per
// identity version, and the version whose text is sent to the master. The
// versions this build produces are 0 and below; a positive version falls
// back to 0.
//
// A derived class keeps the version in the settings (ApplyStoredVersion,
// StoreVersion). Every operation may be called from any thread: one mutex
// guards sources, texts and version; the sources are asked while it is held,
// the derived class's operations run after it is released. Nothing throws.
class MID
{
public:
    explicit MID(std::shared_ptr<MACAddressSelection> adapterSelection);
    virtual ~MID();
    MID(const MID&) = delete;
    MID& operator=(const MID&) = delete;

    // Reads the configured version and passes it to SetVersion.
    virtual void ApplyStoredVersion() = 0;
    // Writes the current version to the settings.
    virtual void StoreVersion() = 0;
    virtual int GetStoredBetaVersion() = 0;

    // The process-wide identity; empty until the network start-up stores it.
    static std::shared_ptr<MID> GetInstance();
    static void SetInstance(std::shared_ptr<MID> instance);

    // At start-up only, before any other call.
    void AddSource(std::shared_ptr<MIDHandling> source);

    // Asks every source for its text (a later source of a version replaces an
    // earlier one's text), then ApplyStoredVersion.
    void UpdateAll();
    // Asks only the sources of version 0, then StoreVersion.
    void UpdateVersionZero();

    // The text of the current version; empty when there is none.
    std::wstring GetMIDString() const;
    // Takes `version` when it is 0 or negative, else 0; then StoreVersion.
    void SetVersion(int version);
    int GetVersion() const;
    std::map<int, std::wstring> GetAllMIDs() const;

    const std::shared_ptr<MACAddressSelection>& GetAdapterSelection() const
    {
        return m_adapterSelection;
    }

private:
    const std::shared_ptr<MACAddressSelection> m_adapterSelection;
    std::vector<std::shared_ptr<MIDHandling>> m_sources;
    mutable std::mutex m_mutex;
    std::map<int, std::wstring> m_texts{{0, std::wstring()}};
    int m_version = 0;
};

}  // namespace klhelper
