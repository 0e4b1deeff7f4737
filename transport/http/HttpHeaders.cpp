#include "transport/http/HttpHeaders.h"

namespace klasiolib
{
namespace
{

signed char UpperAscii(char character)
{
    const signed char value = static_cast<signed char>(character);
    return value >= 'a' && value <= 'z' ? static_cast<signed char>(value - 'a' + 'A') : value;
}

}  // namespace

bool HttpHeaders::NameLess::operator()(const std::string& left, const std::string& right) const
{
    const std::size_t common = left.size() < right.size() ? left.size() : right.size();
    for (std::size_t i = 0; i < common; ++i)
    {
        const signed char a = UpperAscii(left[i]);
        const signed char b = UpperAscii(right[i]);
        if (a != b)
        {
            return a < b;
        }
    }
    return left.size() < right.size();
}

HttpHeaders::HttpHeaders(HttpHeaders&& other) noexcept
    : m_entries(std::move(other.m_entries)), m_byName(std::move(other.m_byName))
{
    other.clear();
}

HttpHeaders& HttpHeaders::operator=(HttpHeaders&& other) noexcept
{
    if (this != &other)
    {
        m_entries = std::move(other.m_entries);
        m_byName = std::move(other.m_byName);
        other.clear();
    }
    return *this;
}

void HttpHeaders::Add(std::string name, std::string value)
{
    Add(Entry(std::move(name), std::move(value)));
}

void HttpHeaders::Add(Entry entry)
{
    m_byName.emplace(entry.first, m_entries.size());
    m_entries.push_back(std::move(entry));
}

std::vector<HttpHeaders::Entry> HttpHeaders::EqualRange(const std::string& name) const
{
    std::vector<Entry> found;
    const auto range = m_byName.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        found.push_back(m_entries[it->second]);
    }
    return found;
}

void HttpHeaders::clear()
{
    m_entries.clear();
    m_byName.clear();
}

}  // namespace klasiolib
