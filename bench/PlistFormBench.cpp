#include <benchmark/benchmark.h>

#include <string>

#include "settings/plist/PlistValue.h"
#include "settings/plist/PlistXml.h"
#include "settings/plist/experiment/PlistLibraryForm.h"

namespace
{

using klhelper::PlistValue;

// A preference file of the size the machine settings reach: texts, numbers,
// flags, data and a list, 400 keys in all.
const PlistValue& SettingsDocument()
{
    static const PlistValue document = []
    {
        PlistValue::DictionaryType entries;
        for (int index = 0; index < 80; ++index)
        {
            const std::string key = "Key" + std::to_string(index);
            entries[key + "Text"] = PlistValue::String("value of " + key + " \xC3\xA9");
            entries[key + "Number"] = PlistValue::Integer(index * 1000003LL);
            entries[key + "Flag"] = PlistValue::Boolean(index % 2 == 0);
            entries[key + "Data"] = PlistValue::Data(std::vector<std::uint8_t>(48, 0x5A));
            entries[key + "List"] = PlistValue::Array(
                {PlistValue::String("a"), PlistValue::Integer(index), PlistValue::Real(0.5)});
        }
        return PlistValue::Dictionary(entries);
    }();
    return document;
}

void BM_PlistXmlReadOurs(benchmark::State& state)
{
    const std::string xml = klhelper::WritePlistXml(SettingsDocument());
    for (auto _ : state)
    {
        PlistValue value;
        std::string error;
        benchmark::DoNotOptimize(klhelper::ParsePlistXml(xml, value, error));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_PlistXmlReadOurs);

void BM_PlistXmlReadLibrary(benchmark::State& state)
{
    const std::string xml = klhelper::WritePlistXml(SettingsDocument());
    for (auto _ : state)
    {
        PlistValue value;
        std::string error;
        benchmark::DoNotOptimize(klhelper::ParsePlistXmlWithLibrary(xml, value, error));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_PlistXmlReadLibrary);

void BM_PlistXmlWriteOurs(benchmark::State& state)
{
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(klhelper::WritePlistXml(SettingsDocument()));
    }
}
BENCHMARK(BM_PlistXmlWriteOurs);

void BM_PlistXmlWriteLibrary(benchmark::State& state)
{
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(klhelper::WritePlistXmlWithLibrary(SettingsDocument()));
    }
}
BENCHMARK(BM_PlistXmlWriteLibrary);

}  // namespace
