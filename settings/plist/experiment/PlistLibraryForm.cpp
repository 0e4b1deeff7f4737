#include "settings/plist/experiment/PlistLibraryForm.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace klhelper
{
namespace
{

// Seconds from 1970 to 2001, libplist's epoch of dates.
constexpr std::int64_t kLibraryEpoch = 978307200;

struct NodeFree
{
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeFree>;

bool FromNode(plist_t node, PlistValue& out, std::string& error, int depth)
{
    if (depth > 512)
    {
        error = "nested too deep";
        return false;
    }
    switch (plist_get_node_type(node))
    {
        case PLIST_BOOLEAN:
        {
            std::uint8_t value = 0;
            plist_get_bool_val(node, &value);
            out = PlistValue::Boolean(value != 0);
            return true;
        }
        case PLIST_UINT:
        {
            std::uint64_t value = 0;
            plist_get_uint_val(node, &value);
            out = PlistValue::Integer(static_cast<std::int64_t>(value));
            return true;
        }
        case PLIST_REAL:
        {
            double value = 0;
            plist_get_real_val(node, &value);
            out = PlistValue::Real(value);
            return true;
        }
        case PLIST_STRING:
        {
            // The pointer form: plist_get_string_val asserts on a text that
            // holds a NUL.
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            out = PlistValue::String(text ? std::string(text, length) : std::string());
            return true;
        }
        case PLIST_DATA:
        {
            char* bytes = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
            out = PlistValue::Data(std::vector<std::uint8_t>(begin, begin + (bytes ? length : 0)));
            std::free(bytes);
            return true;
        }
        case PLIST_DATE:
        {
            std::int32_t seconds = 0, microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            out = PlistValue::Date(kLibraryEpoch + seconds);
            return true;
        }
        case PLIST_ARRAY:
        {
            PlistValue array = PlistValue::Array();
            const std::uint32_t size = plist_array_get_size(node);
            for (std::uint32_t index = 0; index < size; ++index)
            {
                PlistValue element;
                if (!FromNode(plist_array_get_item(node, index), element, error, depth + 1))
                {
                    return false;
                }
                array.MutableArray().push_back(std::move(element));
            }
            out = std::move(array);
            return true;
        }
        case PLIST_DICT:
        {
            PlistValue dictionary = PlistValue::Dictionary();
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            bool ok = true;
            while (ok)
            {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iterator, &key, &item);
                if (item == nullptr)
                {
                    std::free(key);
                    break;
                }
                PlistValue element;
                ok = FromNode(item, element, error, depth + 1);
                if (ok)
                {
                    dictionary.MutableDictionary()[key ? key : ""] = std::move(element);
                }
                std::free(key);
            }
            std::free(iterator);
            if (ok)
            {
                out = std::move(dictionary);
            }
            return ok;
        }
        default:
            error = "a value of a kind the store does not keep";
            return false;
    }
}

plist_t ToNode(const PlistValue& value)
{
    switch (value.GetType())
    {
        case PlistValue::Type::String:
            return plist_new_string(value.StringValue().c_str());
        case PlistValue::Type::Integer:
            return plist_new_uint(static_cast<std::uint64_t>(value.IntegerValue()));
        case PlistValue::Type::Real:
            return plist_new_real(value.RealValue());
        case PlistValue::Type::Boolean:
            return plist_new_bool(value.BooleanValue() ? 1 : 0);
        case PlistValue::Type::Data:
            return plist_new_data(reinterpret_cast<const char*>(value.DataValue().data()),
                                  value.DataValue().size());
        case PlistValue::Type::Date:
        {
            const std::int64_t seconds = value.DateValue() - kLibraryEpoch;
            if (seconds < std::numeric_limits<std::int32_t>::min() ||
                seconds > std::numeric_limits<std::int32_t>::max())
            {
                return nullptr;
            }
            return plist_new_date(static_cast<std::int32_t>(seconds), 0);
        }
        case PlistValue::Type::Array:
        {
            plist_t array = plist_new_array();
            for (const PlistValue& element : value.ArrayValue())
            {
                plist_t node = ToNode(element);
                if (node == nullptr)
                {
                    plist_free(array);
                    return nullptr;
                }
                plist_array_append_item(array, node);
            }
            return array;
        }
        case PlistValue::Type::Dictionary:
        {
            plist_t dictionary = plist_new_dict();
            for (const auto& entry : value.DictionaryValue())
            {
                plist_t node = ToNode(entry.second);
                if (node == nullptr)
                {
                    plist_free(dictionary);
                    return nullptr;
                }
                plist_dict_set_item(dictionary, entry.first.c_str(), node);
            }
            return dictionary;
        }
    }
    return nullptr;
}

bool FromRoot(plist_t root, PlistValue& result, std::string& error)
{
    const Node owned(root);
    if (root == nullptr)
    {
        error = "not a property list";
        return false;
    }
    return FromNode(root, result, error, 0);
}

}  // namespace

bool ParsePlistXmlWithLibrary(const std::string& xml, PlistValue& result, std::string& error)
{
    if (xml.size() > std::numeric_limits<std::uint32_t>::max())
    {
        error = "too large";
        return false;
    }
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
    return FromRoot(root, result, error);
}

bool ParsePlistBinaryWithLibrary(const std::string& bytes, PlistValue& result, std::string& error)
{
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
    {
        error = "too large";
        return false;
    }
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    return FromRoot(root, result, error);
}

std::string WritePlistXmlWithLibrary(const PlistValue& value)
{
    const Node root(ToNode(value));
    if (!root)
    {
        return std::string();
    }
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    std::string written(xml ? xml : "", xml ? length : 0);
    plist_to_xml_free(xml);
    return written;
}

}  // namespace klhelper
