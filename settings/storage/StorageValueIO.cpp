#include "settings/storage/StorageValueIO.h"

#include "settings/storage/StorageInterface.h"

namespace klhelper
{

PropertyValue ReadFromStorage(StorageInterface& storage, const std::wstring& key,
                              const PropertyFlags& flags)
{
    switch (flags.valueType)
    {
        case 0x01:
            return storage.GetDouble(key);
        case 0x02:
            return storage.GetInt(key);
        case 0x04:
            return storage.GetInt64(key);
        case 0x08:
            return storage.GetString(key);
        case 0x10:
            return storage.GetInt(key) != 0;
        case 0x20:
            return storage.GetByteArray(key);
        case 0x42:
            return storage.GetIntVector(key);
        case 0x44:
            return storage.GetInt64Vector(key);
        case 0x48:
            return storage.GetStringVector(key);
        case 0x50:
            return storage.GetBoolVector(key);
        case 0x60:
            return storage.GetByteArrayVector(key);
        case 0x88:
        case 0x108:
            return storage.LoadCryptedString(key, flags);
        case 0xA0:
        case 0x120:
            return storage.LoadCryptedByteArray(key, flags);
        case 0xC2:
        case 0x142:
            return storage.LoadCryptedIntVector(key, flags);
        case 0xC8:
        case 0x148:
            return storage.LoadCryptedStringVector(key, flags);
        default:
            return PropertyValue();
    }
}

bool WriteToStorage(StorageInterface& storage, const std::wstring& key, const PropertyFlags& flags,
                    const PropertyValue& value)
{
    switch (flags.valueType)
    {
        case 0x01:
            storage.SetDouble(key, boost::get<double>(value));
            return true;
        case 0x02:
            storage.SetInt(key, boost::get<int>(value));
            return true;
        case 0x04:
            storage.SetInt64(key, boost::get<std::int64_t>(value));
            return true;
        case 0x08:
            storage.SetString(key, boost::get<std::wstring>(value));
            return true;
        case 0x10:
            storage.SetInt(key, boost::get<bool>(value) ? 1 : 0);
            return true;
        case 0x20:
            storage.SetByteArray(key, boost::get<ByteArrayTuple>(value));
            return true;
        case 0x42:
            storage.SetIntVector(key, boost::get<std::vector<int>>(value));
            return true;
        case 0x44:
            storage.SetInt64Vector(key, boost::get<std::vector<std::int64_t>>(value));
            return true;
        case 0x48:
            storage.SetStringVector(key, boost::get<std::vector<std::wstring>>(value));
            return true;
        case 0x50:
            storage.SetBoolVector(key, boost::get<std::vector<bool>>(value));
            return true;
        case 0x60:
            storage.SetByteArrayVector(key, boost::get<std::vector<ByteArrayTuple>>(value));
            return true;
        case 0x88:
        case 0x108:
            storage.SaveCryptedString(key, boost::get<std::wstring>(value), flags);
            return true;
        case 0xA0:
        case 0x120:
            storage.SaveCryptedByteArray(key, boost::get<ByteArrayTuple>(value), flags);
            return true;
        case 0xC2:
        case 0x142:
            storage.SaveCryptedIntVector(key, boost::get<std::vector<int>>(value), flags);
            return true;
        case 0xC8:
        case 0x148:
            storage.SaveCryptedStringVector(key, boost::get<std::vector<std::wstring>>(value),
                                            flags);
            return true;
        default:
            return false;
    }
}

}  // namespace klhelper
