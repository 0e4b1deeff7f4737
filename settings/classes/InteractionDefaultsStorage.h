#pragma once

#include <string>

#include <boost/function.hpp>

#include "core/bytes/PropertyValue.h"
#include "settings/records/CInteractionDefaults.h"

namespace klshared
{

// The interaction defaults of meeting participants, written as user-settings
// entries through writers that the caller supplies; the object itself never
// touches a settings object.
//
// Calling either writer operation with an empty writer throws
// boost::bad_function_call before anything is written.
class InteractionDefaultsStorage : public klclientbase::CInteractionDefaults
{
public:
    using TypeWriter = boost::function<void(const std::wstring&, int)>;
    using ItemWriter = boost::function<void(const std::wstring&, const klhelper::PropertyValue&)>;

    explicit InteractionDefaultsStorage(int mode);
    ~InteractionDefaultsStorage() override;

    // "InteractionDefaults\Meeting_ID_InteractionDefaultsType" with the type.
    void WriteType(const TypeWriter& writer) const;
    // The seven rights as ints, in the order of their keys (pointing, the
    // marker key, comes before see-all-participants).
    void WriteItems(const ItemWriter& writer) const;
};

}  // namespace klshared
