#pragma once

#include <functional>
#include <string>

#include "platform/application/windows/HeadlessView.h"

namespace klgui
{

// The application's named pictures with their sizes in points; none for a
// name the application does not have. Any thread.
klplatform::ImageRef ProductImageNamed(const std::string& name);

// Replaces the lookup (tests give pictures of their own); an empty one
// restores the application's.
using ProductImageLookup = std::function<klplatform::ImageRef(const std::string& name)>;
void SetProductImageLookup(ProductImageLookup lookup);

}  // namespace klgui
