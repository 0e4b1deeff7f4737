#include "platform/process/CrashReporterAnnotation.h"

namespace klplatform
{
namespace
{
const char* g_crashReporterInfo = nullptr;
}  // namespace

const char** CrashReporterInfoSymbol()
{
    return &g_crashReporterInfo;
}

}  // namespace klplatform
