#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/text/Base64.h"

namespace kltest
{

// The reading of an upload's multipart body, apart from the service so
// that a fuzz target can take it alone.
namespace pictureform
{

inline std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

inline std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The value of `name` in a header value of "a; name=value; ..." (quotes
// taken off); none when absent.
inline std::optional<std::string> HeaderParameter(const std::string& value, const std::string& name)
{
    std::size_t at = value.find(';');
    while (at != std::string::npos)
    {
        const std::size_t next = value.find(';', at + 1);
        const std::string item = Trim(
            value.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        const auto equals = item.find('=');
        if (equals != std::string::npos && Lower(Trim(item.substr(0, equals))) == name)
        {
            std::string text = Trim(item.substr(equals + 1));
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            {
                text = text.substr(1, text.size() - 2);
            }
            return text;
        }
        at = next;
    }
    return std::nullopt;
}

// Standard alphabet, padded to a multiple of four.
inline bool IsStandardBase64(const std::string& text)
{
    if (text.empty() || text.size() % 4 != 0)
    {
        return false;
    }
    const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
    if (padding > 2)
    {
        return false;
    }
    return std::all_of(
        text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'; });
}

// Lowercase hexadecimal in the groups 8-4-4-4-12, without braces.
inline bool IsGuidText(const std::string& text)
{
    if (text.size() != 36)
    {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
        {
            return false;
        }
    }
    return true;
}

inline std::vector<std::uint8_t> ToByteVector(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

struct Part
{
    std::string name;
    std::optional<std::string> fileName;
    std::string contentType;
    std::string content;
};

// The parts of a multipart body; none when the body is not one.
inline std::optional<std::vector<Part>> SplitParts(const std::string& body,
                                                   const std::string& boundary,
                                                   std::string& failure)
{
    const std::string delimiter = "--" + boundary;
    if (body.compare(0, delimiter.size(), delimiter) != 0)
    {
        failure = "the body does not begin with the boundary";
        return std::nullopt;
    }
    std::vector<Part> parts;
    std::size_t at = delimiter.size();
    while (true)
    {
        if (body.compare(at, 2, "--") == 0)
        {
            return parts;
        }
        if (body.compare(at, 2, "\r\n") != 0)
        {
            failure = "a boundary is not followed by a line end";
            return std::nullopt;
        }
        at += 2;
        const std::size_t headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string::npos)
        {
            failure = "a part has no end of its headers";
            return std::nullopt;
        }
        Part part;
        bool named = false;
        std::size_t line = at;
        while (line < headersEnd)
        {
            const std::size_t lineEnd = body.find("\r\n", line);
            const std::string header = body.substr(line, lineEnd - line);
            line = lineEnd + 2;
            const auto colon = header.find(':');
            if (colon == std::string::npos)
            {
                failure = "a part header without a colon";
                return std::nullopt;
            }
            const std::string headerName = Lower(Trim(header.substr(0, colon)));
            const std::string value = Trim(header.substr(colon + 1));
            if (headerName == "content-disposition")
            {
                if (Lower(value.substr(0, value.find(';'))) != "form-data")
                {
                    failure = "a part that is not form data";
                    return std::nullopt;
                }
                const auto name = HeaderParameter(value, "name");
                named = name.has_value();
                part.name = name.value_or("");
                part.fileName = HeaderParameter(value, "filename");
            }
            else if (headerName == "content-type")
            {
                part.contentType = value;
            }
        }
        if (!named)
        {
            failure = "a part without a name";
            return std::nullopt;
        }
        const std::size_t contentStart = headersEnd + 4;
        const std::size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string::npos)
        {
            failure = "a part without a closing boundary";
            return std::nullopt;
        }
        part.content = body.substr(contentStart, next - contentStart);
        parts.push_back(std::move(part));
        at = next + 2 + delimiter.size();
    }
}

}  // namespace pictureform

// The fields of an account-picture upload as the service reads them from
// the multipart body: every part's name in order, and the values.
struct PictureUploadForm
{
    std::vector<std::string> fieldOrder;
    std::vector<std::uint8_t> token;
    std::vector<std::uint8_t> signature;
    std::string jobID;
    std::string uploadSource;
    std::string uploaderVersion;
    std::string fileName;
    std::string contentType;
    std::vector<std::uint8_t> picture;
};

// Reads a "multipart/form-data" body with the boundary of its content-type
// header (`contentType`, the whole header value). None, with the reason in
// `failure`, unless the six fields come in their order ("tokenDataAsBase64",
// "tokenSignatureAsBase64", "uploadJobId", "UploadSource", "UploaderVersion",
// then the file part "avatarImageFile") with the token and signature in
// standard, padded Base64. Outside input: never reads past the body.
inline std::optional<PictureUploadForm> ParsePictureUploadForm(const std::string& contentType,
                                                               const std::string& body,
                                                               std::string& failure)
{
    if (pictureform::Lower(pictureform::Trim(contentType.substr(0, contentType.find(';')))) !=
        "multipart/form-data")
    {
        failure = "not multipart/form-data";
        return std::nullopt;
    }
    const auto boundary = pictureform::HeaderParameter(contentType, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > 70)
    {
        failure = "no usable boundary";
        return std::nullopt;
    }
    const auto parts = pictureform::SplitParts(body, *boundary, failure);
    if (!parts)
    {
        return std::nullopt;
    }
    static const std::vector<std::string> kFields = {"tokenDataAsBase64", "tokenSignatureAsBase64",
                                                     "uploadJobId",       "UploadSource",
                                                     "UploaderVersion",   "avatarImageFile"};
    PictureUploadForm form;
    for (const pictureform::Part& part : *parts)
    {
        form.fieldOrder.push_back(part.name);
    }
    if (form.fieldOrder != kFields)
    {
        failure = "the fields are not the six of an upload in their order";
        return std::nullopt;
    }
    const auto& values = *parts;
    if (!pictureform::IsStandardBase64(values[0].content) ||
        !pictureform::IsStandardBase64(values[1].content))
    {
        failure = "the token or its signature is not standard Base64";
        return std::nullopt;
    }
    if (values[0].fileName || values[1].fileName || values[2].fileName || values[3].fileName ||
        values[4].fileName || !values[5].fileName)
    {
        failure = "only the picture is a file part";
        return std::nullopt;
    }
    form.token = pictureform::ToByteVector(klhelper::Base64Decode(values[0].content));
    form.signature = pictureform::ToByteVector(klhelper::Base64Decode(values[1].content));
    form.jobID = values[2].content;
    form.uploadSource = values[3].content;
    form.uploaderVersion = values[4].content;
    form.fileName = *values[5].fileName;
    form.contentType = values[5].contentType;
    form.picture = pictureform::ToByteVector(values[5].content);
    if (!pictureform::IsGuidText(form.jobID) || form.picture.empty())
    {
        failure = "the job ID is not a GUID, or there is no picture";
        return std::nullopt;
    }
    return form;
}

}  // namespace kltest
