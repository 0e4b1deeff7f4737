// The mapping between pasteboard types and the common format names.
#include <vector>

#include "core/text/TextConversion.h"
#include "datatransfer/clipboard/ClipboardRecords.h"
#include "platform/application/pasteboard/Pasteboard.h"

namespace kldatatransceiver
{

namespace
{

struct FormatMapping
{
    klplatform::PasteboardKind kind;
    const std::wstring* commonName;
    // The pasteboard type a common format becomes.
    const char* nativeType;
};

// First match wins, both ways: a file URL is tested before text.
const std::vector<FormatMapping>& FormatMappings()
{
    using K = klplatform::PasteboardKind;
    static const std::vector<FormatMapping> mappings = {
        {K::FileUrl, &ClipboardFormat::kFileGroupDescriptor, klplatform::PasteboardType::kFileUrl},
        {K::PlainText, &ClipboardFormat::kUnicodeText, klplatform::PasteboardType::kUtf16Text},
        {K::Html, &ClipboardFormat::kHtml, klplatform::PasteboardType::kHtml},
        {K::Rtf, &ClipboardFormat::kRtf, klplatform::PasteboardType::kRtf},
        {K::Image, &ClipboardFormat::kImage, klplatform::PasteboardType::kPng},
    };
    return mappings;
}

}  // namespace

std::wstring PasteboardCommonFormat(const std::wstring& type)
{
    const std::string narrow = klhelper::WStringToUtf8(type);
    for (const auto& mapping : FormatMappings())
    {
        if (klplatform::PasteboardTypeConformsTo(narrow, mapping.kind))
        {
            return *mapping.commonName;
        }
    }
    return type;
}

std::wstring PasteboardNativeFormat(const std::wstring& name)
{
    for (const auto& mapping : FormatMappings())
    {
        if (name == *mapping.commonName)
        {
            return klhelper::Utf8ToWString(mapping.nativeType);
        }
    }
    return name;
}

bool IsPasteboardCommonFormat(const std::wstring& name)
{
    for (const std::wstring* common :
         {&ClipboardFormat::kFileGroupDescriptor, &ClipboardFormat::kFileContents,
          &ClipboardFormat::kImage, &ClipboardFormat::kUnicodeText, &ClipboardFormat::kHtml,
          &ClipboardFormat::kRtf})
    {
        if (name == *common)
        {
            return true;
        }
    }
    return false;
}

bool IsPrivateClipboardFormat(const std::wstring& name)
{
    return name == ClipboardFormat::kPrivateRow || name == ClipboardFormat::kPrivateType;
}

}  // namespace kldatatransceiver
