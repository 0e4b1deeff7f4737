/*
 * Clones a bundle through CopyFrom, which copies nothing, so the clone is empty.
 */
#include "media/pipeline/units/FusionData.h"

namespace MultimediaPipeline
{

Data* FusionData::Clone() const
{
    auto* clone = new FusionData;
    clone->CopyFrom(*this);
    return clone;
}

}  // namespace MultimediaPipeline
