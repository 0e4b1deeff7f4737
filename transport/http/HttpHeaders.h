#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace klasiolib
{

// An ordered collection of HTTP header fields: request headers, the headers
// a request collects from its response, and the extra headers of a multipart
// part. Entries keep their insertion order and are never merged or replaced;
// a name may occur several times. Names compare case-insensitively (ASCII
// letters only, as in the classic "C" locale).
//
// No lock: one thread uses an object at a time.
class HttpHeaders
{
public:
    using Entry = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Entry>::const_iterator;

    HttpHeaders() = default;
    HttpHeaders(const HttpHeaders& other) = default;
    HttpHeaders& operator=(const HttpHeaders& other) = default;
    // Takes the entries over and leaves `other` empty.
    HttpHeaders(HttpHeaders&& other) noexcept;
    HttpHeaders& operator=(HttpHeaders&& other) noexcept;

    void Add(std::string name, std::string value);
    void Add(Entry entry);

    // The entries with that name, in insertion order (none: empty).
    std::vector<Entry> EqualRange(const std::string& name) const;

    // All entries in insertion order.
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear();

private:
    // Upper-cases ASCII letters and compares the bytes as signed chars; a
    // name that is a prefix of another sorts first.
    struct NameLess
    {
        bool operator()(const std::string& left, const std::string& right) const;
    };

    std::vector<Entry> m_entries;
    // Name to position in m_entries; equal names keep insertion order.
    std::multimap<std::string, std::size_t, NameLess> m_byName;
};

}  // namespace klasiolib
