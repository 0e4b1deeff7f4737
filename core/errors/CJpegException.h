#pragma once

#include <string>

#include "core/errors/CException.h"

namespace klshared
{

// A failure reported by the JPEG library (code 7). Both the screen decoder
// and the camera-picture decoder throw it, so it lives below both.
class CJpegException : public klhelper::CException
{
public:
    explicit CJpegException(std::string message) : klhelper::CException(7, std::move(message)) {}
};

}  // namespace klshared
