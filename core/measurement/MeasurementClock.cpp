#include "core/measurement/MeasurementClock.h"

#include <random>
#include <utility>

#include "core/system/SystemInformation.h"
#include "platform/machine/MonotonicClock.h"

namespace klhelper
{
namespace
{

std::uint32_t OperatingSystemRandomNumber(std::uint32_t minimum, std::uint32_t maximum)
{
    if (minimum > maximum)
    {
        std::swap(minimum, maximum);
    }
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(),
                       device(), device(), device(), device()};
    std::mt19937 generator(seed);
    return std::uniform_int_distribution<std::uint32_t>(minimum, maximum)(generator);
}

class SystemMeasurementClock final : public IMeasurementClock
{
public:
    explicit SystemMeasurementClock(RandomNumberSource randomSource)
        : m_randomSource(std::move(randomSource))
    {
    }

    std::uint32_t NowMilliseconds() override { return static_cast<std::uint32_t>(GetTickCount()); }

    std::int64_t NowMicroseconds() override
    {
        return static_cast<std::int64_t>(klplatform::MonotonicNanoseconds() / 1000u);
    }

    std::uint32_t RandomNumber(std::uint32_t minimum, std::uint32_t maximum) override
    {
        return m_randomSource ? m_randomSource(minimum, maximum)
                              : OperatingSystemRandomNumber(minimum, maximum);
    }

private:
    RandomNumberSource m_randomSource;
};

}  // namespace

IMeasurementClock::~IMeasurementClock() = default;

std::shared_ptr<IMeasurementClock> CreateSystemMeasurementClock(RandomNumberSource randomSource)
{
    return std::make_shared<SystemMeasurementClock>(std::move(randomSource));
}

}  // namespace klhelper
