/*
 * Copies the three base fields by value; the unit's kind and descriptor stay as they are.
 */
#include "media/pipeline/units/Data.h"

namespace MultimediaPipeline
{

void Data::CopyFrom(const Data& other)
{
    m_timeStamp = other.m_timeStamp;
    m_contentState = other.m_contentState;
    m_sequenceNumber = other.m_sequenceNumber;
}

}  // namespace MultimediaPipeline
