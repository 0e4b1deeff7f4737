#pragma once

#include <string>

#include "core/errors/CException.h"

namespace klmultimedia
{

// A frame cannot be laid out: "unsupported format" or "buffer mismatch".
class CVideoFormatException : public klhelper::CException
{
public:
    explicit CVideoFormatException(std::string message) : klhelper::CException(std::move(message))
    {
    }
};

}  // namespace klmultimedia
