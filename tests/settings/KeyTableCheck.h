#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "core/bytes/PropertyValue.h"
#include "settings/store/PropertyFlags.h"
#include "tests/settings/PropertyValuePrinter.h"

namespace kltest
{

// One registered settings key as a test table expects it.
struct KeyRegistration
{
    const wchar_t* key;
    klhelper::PropertyValueKind kind;
    // Left undefined where the default is computed and checked apart.
    klhelper::PropertyValue defaultValue;
    std::uint32_t attributes;
    std::uint32_t valueType;
};

// Checks that `row` is registered once in `settings` with its kind, default
// and both flag words; `seen` collects the keys to find duplicates.
template <typename SettingsT>
void ExpectKeyRegistered(SettingsT& settings, const KeyRegistration& row,
                         std::set<std::wstring>& seen)
{
    EXPECT_TRUE(seen.insert(row.key).second) << "key listed twice";
    ASSERT_TRUE(settings.IsPropertyRegistered(row.key));
    const klhelper::PropertyValue registered = settings.GetDefaultValue(row.key);
    EXPECT_EQ(registered.Kind(), row.kind);
    if (row.defaultValue.Kind() != klhelper::PropertyKindUndefined)
    {
        EXPECT_EQ(registered, row.defaultValue);
    }
    const klhelper::PropertyFlags flags = settings.GetPropertyFlags(row.key);
    EXPECT_EQ(flags.attributes, row.attributes);
    EXPECT_EQ(flags.valueType, row.valueType);
}

}  // namespace kltest
