#include "gui/contacts/tree/BListComputer.h"

#include <boost/signals2/signal.hpp>

namespace klgui
{

struct BListComputer::Signal
{
    boost::signals2::signal<void()> signal;
};

BListComputer::BListComputer(const klbuddytypes::EntryRecord& record)
    : CBListItem(record.entryID, false, record.connectionProperties),
      m_clientID(record.clientID),
      m_hadConnection(record.hadConnection),
      m_supportedFeatures(record.supportedFeatures.value_or(0)),
      m_supportedFeatures2(record.supportedFeatures2.value_or(0)),
      m_stateChanged(std::make_unique<Signal>())
{
    SetName(record.alias);
}

BListComputer::BListComputer(const BListComputer& other)
    : CBListItem(other), m_stateChanged(std::make_unique<Signal>())
{
    const auto lock = other.LockFields();
    m_clientID = other.m_clientID;
    m_hadConnection = other.m_hadConnection;
    m_password = other.m_password;
    m_note = other.m_note;
    m_state = other.m_state;
    m_smartAccessIncoming = other.m_smartAccessIncoming;
    m_smartAccessOutgoing = other.m_smartAccessOutgoing;
    m_supportedFeatures = other.m_supportedFeatures;
    m_supportedFeatures2 = other.m_supportedFeatures2;
}

BListComputer::~BListComputer() = default;

std::shared_ptr<CBListItem> BListComputer::Clone(const std::shared_ptr<CBListItem>& newParent,
                                                 const ChildFilter* filter) const
{
    return FinishClone(std::make_shared<BListComputer>(*this), newParent, filter);
}

void BListComputer::UpdateDisplayName()
{
    std::wstring shown = GetName();
    if (shown.empty())
    {
        shown = std::to_wstring(GetClientID());
    }
    SetDisplayName(std::move(shown));
}

std::uint32_t BListComputer::GetClientID() const
{
    const auto lock = LockFields();
    return m_clientID;
}

std::uint32_t BListComputer::GetSupportedFeatures() const
{
    const auto lock = LockFields();
    return m_supportedFeatures;
}

void BListComputer::SetSupportedFeatures(std::uint32_t features)
{
    const auto lock = LockFields();
    m_supportedFeatures = features;
}

std::uint32_t BListComputer::GetSupportedFeatures2() const
{
    const auto lock = LockFields();
    return m_supportedFeatures2;
}

void BListComputer::SetSupportedFeatures2(std::uint32_t features)
{
    const auto lock = LockFields();
    m_supportedFeatures2 = features;
}

bool BListComputer::HadConnection() const
{
    const auto lock = LockFields();
    return m_hadConnection;
}

void BListComputer::SetHadConnection(bool hadConnection)
{
    const auto lock = LockFields();
    m_hadConnection = hadConnection;
}

klhelper::ByteArrayTuple BListComputer::GetPassword() const
{
    const auto lock = LockFields();
    return m_password;
}

void BListComputer::SetPassword(const klhelper::ByteArrayTuple& password)
{
    const auto lock = LockFields();
    m_password = password;
}

std::wstring BListComputer::GetNote() const
{
    const auto lock = LockFields();
    return m_note;
}

void BListComputer::SetNote(const std::wstring& note)
{
    const auto lock = LockFields();
    m_note = note;
}

std::uint32_t BListComputer::GetSmartAccessIncoming() const
{
    const auto lock = LockFields();
    return m_smartAccessIncoming;
}

void BListComputer::SetSmartAccessIncoming(std::uint32_t value)
{
    const auto lock = LockFields();
    m_smartAccessIncoming = value;
}

std::uint32_t BListComputer::GetSmartAccessOutgoing() const
{
    const auto lock = LockFields();
    return m_smartAccessOutgoing;
}

void BListComputer::SetSmartAccessOutgoing(std::uint32_t value)
{
    const auto lock = LockFields();
    m_smartAccessOutgoing = value;
}

std::uint32_t BListComputer::GetState() const
{
    const auto lock = LockFields();
    return m_state;
}

void BListComputer::SetState(std::uint32_t state)
{
    bool changed = false;
    {
        const auto lock = LockFields();
        changed = m_state != state;
        m_state = state;
    }
    if (changed)
    {
        m_stateChanged->signal();
    }
}

boost::signals2::connection BListComputer::ConnectStateChanged(const std::function<void()>& slot)
{
    return m_stateChanged->signal.connect(slot);
}

}  // namespace klgui
