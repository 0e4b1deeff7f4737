#include "gui/preferences/properties/PreferencesObjectProperty.h"

#include <sstream>

#include "app/events/NotificationCenter.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

PreferencesObjectProperty::PreferencesObjectProperty(std::wstring defaultsKey, int priority,
                                                     bool needsRestart, std::wstring identifier,
                                                     std::shared_ptr<KLUserDefaults> defaults)
    : PreferencesBaseProperty(std::move(identifier), priority, needsRestart, std::move(defaults)),
      m_defaultsKey(std::move(defaultsKey))
{
    // A change of the stored value made elsewhere, and every change of the
    // key's enforcement, give up the pending edit.
    m_storedValueToken =
        Defaults().AddObserver(m_defaultsKey, [this](const std::wstring&) { Reload(); });
    ObserveEnforcement(m_defaultsKey, [this] { Reload(); });
    Reload();
}

PreferencesObjectProperty::~PreferencesObjectProperty()
{
    Defaults().RemoveObserver(m_storedValueToken, m_defaultsKey);
}

void PreferencesObjectProperty::Reload()
{
    const klhelper::PropertyValue stored = Defaults().ObjectForKey(m_defaultsKey);
    m_originalValue = stored;
    m_propertyValue = stored;
    Changed();
    klgui::NotificationCenter::DefaultCenter().Post(kDidReloadNotification);
}

void PreferencesObjectProperty::Commit()
{
    if (m_hasCommitter)
    {
        // A committer that went writes nothing either.
        if (const auto committer = m_committer.lock())
        {
            committer->CommitPreference(m_defaultsKey, m_propertyValue, m_originalValue);
        }
    }
    else
    {
        Defaults().SetObjectForKey(m_propertyValue, m_defaultsKey);
    }
    Reload();
}

bool PreferencesObjectProperty::IsModified() const
{
    return m_originalValue != m_propertyValue;
}

bool PreferencesObjectProperty::IsEnforced() const
{
    return Defaults().IsEnforcedForKey(m_defaultsKey);
}

namespace
{
std::wstring ShownValue(const klhelper::PropertyValue& value)
{
    std::wostringstream text;
    switch (value.Kind())
    {
        case klhelper::PropertyKindInt:
            text << boost::get<int>(value);
            break;
        case klhelper::PropertyKindInt64:
            text << boost::get<std::int64_t>(value);
            break;
        case klhelper::PropertyKindDouble:
            text << boost::get<double>(value);
            break;
        case klhelper::PropertyKindBool:
            text << (boost::get<bool>(value) ? L"1" : L"0");
            break;
        case klhelper::PropertyKindString:
            text << boost::get<std::wstring>(value);
            break;
        case klhelper::PropertyKindUndefined:
            text << L"(null)";
            break;
        default:
            text << L"(value)";
            break;
    }
    return text.str();
}
}  // namespace

std::wstring PreferencesObjectProperty::Description() const
{
    return PreferencesBaseProperty::Description() + L" '" + m_defaultsKey + L"':'" +
           ShownValue(m_originalValue) + L"'->'" + ShownValue(m_propertyValue) + L"'";
}

void PreferencesObjectProperty::SetPropertyValue(klhelper::PropertyValue value)
{
    if (value == m_propertyValue)
    {
        return;
    }
    m_propertyValue = std::move(value);
    Changed();
}

void PreferencesObjectProperty::SetCommitter(std::weak_ptr<PreferencesPropertyCommitting> committer)
{
    m_hasCommitter = !committer.expired();
    m_committer = std::move(committer);
}
