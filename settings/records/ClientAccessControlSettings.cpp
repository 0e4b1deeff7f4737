#include "settings/records/ClientAccessControlSettings.h"

#include "core/bytes/PropertyValue.h"
#include "settings/store/ISettings.h"

namespace klshared
{

namespace
{
using klclientbase::RCAccessControl;
using Keys = klclientbase::RCAccessControlSettings;

void Store(klhelper::ISettings& settings, const std::wstring& key,
           const klhelper::PropertyValue& value)
{
    settings.SetProperty(key, value, false, klhelper::ChangedByLogic);
}

}  // namespace

int ReadClientAccessControlType(klhelper::ISettings* settings)
{
    return settings ? settings->GetInt(Keys::TypeKey(Keys::Client)) : 0;
}

void WriteClientAccessControlType(int type, klhelper::ISettings* settings)
{
    if (settings)
    {
        Store(*settings, Keys::TypeKey(Keys::Client), klhelper::PropertyValue(type));
    }
}

RCAccessControl ReadClientAccessControl(klhelper::ISettings* settings,
                                        klhelper::ISettings* persistent)
{
    RCAccessControl record(RCAccessControl::kCustomProfile);
    for (int what = 0; what < RCAccessControl::kSubjectCount; ++what)
    {
        const auto subject = static_cast<RCAccessControl::WhatAccess>(what);
        const std::wstring key = Keys::ItemKey(Keys::Client, subject);
        if (settings && !key.empty())
        {
            record.SetAccess(subject, settings->GetInt(key));
        }
    }
    record.SetSwitchSides(klclientbase::AccessDenied);
    if (persistent)
    {
        record.SetFlag(persistent->GetBool(Keys::FlagKey(Keys::Client)));
    }
    return record;
}

void WriteClientAccessControl(const RCAccessControl& record, klhelper::ISettings* settings)
{
    if (!settings)
    {
        return;
    }
    for (int what = 0; what < RCAccessControl::kSubjectCount; ++what)
    {
        const auto subject = static_cast<RCAccessControl::WhatAccess>(what);
        const std::wstring key = Keys::ItemKey(Keys::Client, subject);
        if (!key.empty())
        {
            Store(*settings, key, klhelper::PropertyValue(record.getAccess(what)));
        }
    }
    Store(*settings, Keys::FlagKey(Keys::Client), klhelper::PropertyValue(record.GetFlag()));
}

}  // namespace klshared
