#include "app/environment/KolmarinthID.h"

#include "app/text/IDText.h"
#include "core/text/TextConversion.h"

int KolmarinthID::KolmarinthIDValueWithString(const std::string& text)
{
    return klclientbase::IDValueFromText(klhelper::Utf8ToWString(text));
}

std::string KolmarinthID::KolmarinthIDStringWithString(const std::string& text)
{
    return std::to_string(KolmarinthIDValueWithString(text));
}

bool KolmarinthID::IsKolmarinthIDValid(const std::string& text)
{
    return KolmarinthIDValueWithString(text) != UndefinedKolmarinthID();
}
