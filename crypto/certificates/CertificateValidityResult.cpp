/*
 * Decides whether a CA-signed statement about a certificate's validity may be relied on at a given
 * time. The constructor parses the record once and keeps it only on success; Check then reads that
 * record through a chain of tests, each of which can end in false. Cheap tests (certificates, IDs,
 * date) come before the RSA verification, and the last one makes sure that the signature covers
 * the fields the earlier tests relied on. The parsing helpers throw on malformed text, and Check
 * turns that into a logged refusal.
 */
#include "crypto/certificates/CertificateValidityResult.h"

#include <algorithm>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <cstring>
#include <string>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "crypto/certificates/Certificate.h"
#include "crypto/certificates/SignableBytes.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/hashes/SignatureRSA_SHA2_512.h"

namespace klencrypt
{

namespace
{
// The numbers belong to the signed data: GetSignableBytes writes each listed number in front of
// its value, so renumbering would stop existing records from verifying.
enum ResultField : std::uint8_t
{
    ResultValidUntil = 1,
    ResultCertificateID = 2,
    ResultSignedFields = 3,
    ResultCAID = 4,
    ResultSignature = 5
};

constexpr std::size_t IdLength = 16;

// The bounds test must come first: it keeps both iterators inside the text, so a text that is too
// short gives false. A count of 0 at the very end gives true.
bool AllDigits(const std::string& text, std::size_t from, std::size_t count)
{
    return from + count <= text.size() &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Callers run AllDigits over the range first. Without that, stoi would also accept a leading sign
// or blank, such as "+1". With at most four digits the value fits an int.
int Number(const std::string& text, std::size_t from, std::size_t count)
{
    return std::stoi(text.substr(from, count));
}

// The undelimited time of day after the T: HHMMSS, optionally one separator
// character and up to six digits of fraction.
boost::posix_time::time_duration ParseTimeOfDay(const std::string& text)
{
    // A ValidUntil without a time, or with nothing after the T, means midnight at the start of
    // that day.
    if (text.empty())
    {
        return boost::posix_time::time_duration(0, 0, 0);
    }
    if (!AllDigits(text, 0, 6))
    {
        throw klhelper::CException("time of day is not HHMMSS: " + text);
    }
    const int hours = Number(text, 0, 2);
    const int minutes = Number(text, 2, 2);
    const int seconds = Number(text, 4, 2);
    // A leap second written as 60 is refused too.
    if (hours > 23 || minutes > 59 || seconds > 59)
    {
        throw klhelper::CException("time of day out of range: " + text);
    }
    long microseconds = 0;
    if (text.size() > 6)
    {
        // The size is at least 7 here, so the subtraction cannot wrap; position 6 holds the
        // separator.
        const std::size_t digits = text.size() - 7;
        // A digit in the separator's place is refused, so "1234567" is not read as a time with a
        // fraction. A separator with no digits after it passes and counts as 0.
        if ((text[6] >= '0' && text[6] <= '9') || digits > 6 || !AllDigits(text, 7, digits))
        {
            throw klhelper::CException("malformed fraction of a second: " + text);
        }
        std::string fraction = text.substr(7);
        // Padding on the right gives each digit its decimal weight: "123456.5" leaves "5", which
        // becomes "500000", half a second in microseconds. Without it the 5 would count as 5
        // microseconds.
        fraction.resize(6, '0');
        microseconds = std::stol(fraction);
    }
    return boost::posix_time::time_duration(hours, minutes, seconds) +
           boost::posix_time::microseconds(microseconds);
}

// ValidUntil in the ISO 8601 basic form that boost.date_time writes with
// to_iso_string: YYYYMMDD, optionally T and the time of day.
boost::posix_time::ptime ParseValidUntil(const std::string& text)
{
    const std::size_t t = text.find('T');
    // Without a T, t is npos and substr takes the whole text as the date.
    const std::string datePart = text.substr(0, t);
    const std::string timePart = t == std::string::npos ? std::string() : text.substr(t + 1);
    if (datePart.size() != 8 || !AllDigits(datePart, 0, 8))
    {
        throw klhelper::CException("date is not YYYYMMDD: " + datePart);
    }
    // The date's constructor throws for a month, day or year out of range.
    const boost::gregorian::date date(static_cast<unsigned short>(Number(datePart, 0, 4)),
                                      static_cast<unsigned short>(Number(datePart, 4, 2)),
                                      static_cast<unsigned short>(Number(datePart, 6, 2)));
    return boost::posix_time::ptime(date, ParseTimeOfDay(timePart));
}

// The length is compared first, so memcmp never reads past a shorter parameter; an empty one
// simply does not match.
bool EqualsID(const klhelper::ByteArrayTuple& parameter, const Certificate::ID& id)
{
    return parameter.Length() == IdLength && std::memcmp(parameter.Data(), id.bytes, IdLength) == 0;
}

// Order and additional entries in the list do not matter. An empty list fails as soon as one field
// is asked for.
bool ListsFields(const klhelper::ByteArrayTuple& list, std::initializer_list<std::uint8_t> fields)
{
    const std::uint8_t* begin = list.Data();
    const std::uint8_t* end = begin + list.Length();
    return std::all_of(fields.begin(), fields.end(),
                       [&](std::uint8_t field) { return std::find(begin, end, field) != end; });
}
}  // namespace

CertificateValidityResult::CertificateValidityResult(const klhelper::ByteArrayTuple& serialized)
{
    auto result = std::make_shared<klhelper::BCommand>();
    try
    {
        // Parsing goes into a local object, and m_result is set only afterwards, so a record that
        // fails halfway is never kept.
        result->Deserialize(serialized);
        m_result = std::move(result);
    }
    catch (const klhelper::CException&)
    {
        // Not parsable: Check refuses.
    }
}

CertificateValidityResult::~CertificateValidityResult() = default;

// Ties three things together: the record names this CA, the certificate names the same CA as its
// signer, and the record names this certificate. Dereferences m_result, so Check must have ruled
// out a null one.
bool CertificateValidityResult::MatchesIDs(const Certificate& certificate,
                                           const Certificate& caCertificate) const
{
    const Certificate::ID caID = caCertificate.GetCertificateID().first;
    return EqualsID(m_result->GetParam(ResultCAID), caID) &&
           certificate.GetSignerID().first == caID &&
           EqualsID(m_result->GetParam(ResultCertificateID), certificate.GetCertificateID().first);
}

bool CertificateValidityResult::Check(const Certificate& certificate,
                                      const Certificate& caCertificate,
                                      const boost::posix_time::ptime& referenceTime) const
{
    if (!m_result)
    {
        return false;
    }
    if (!certificate.IsValid())
    {
        klhelper::Log(L"CertificateValidityResult::Check: certificate not valid",
                      klhelper::LogLevelError);
        return false;
    }
    if (!caCertificate.IsValid())
    {
        klhelper::Log(L"CertificateValidityResult::Check: No CA Certificate present",
                      klhelper::LogLevelError);
        return false;
    }
    if (!MatchesIDs(certificate, caCertificate))
    {
        return false;
    }

    boost::posix_time::ptime validUntil;
    try
    {
        validUntil = ParseValidUntil(m_result->GetParamStringA(ResultValidUntil).second);
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(
            L"CertificateValidityResult::Check: Parsing of "
            L"CARevocationCheckResult_ValidUntil failed with exception:",
            error);
        return false;
    }
    // A ValidUntil equal to the reference time still passes.
    if (validUntil < referenceTime)
    {
        return false;
    }

    try
    {
        // The key comes from the caller's CA certificate, not from the record. GetSignableBytes
        // can throw as well, for instance on a field listed twice, which is why it is inside the
        // try.
        const SignatureRSA_SHA2_512 signature(caCertificate.GetPublicKey().first);
        if (!signature.Verify(GetSignableBytes(*m_result, ResultSignedFields),
                              m_result->GetParam(ResultSignature)))
        {
            return false;
        }
    }
    catch (const CryptoException& error)
    {
        klhelper::LogException(L"CertificateValidityResult::Check: Signaturecheck failed with:",
                               error);
        return false;
    }
    // A valid signature proves only the fields its list names. If the list left out ValidUntil,
    // that value could be changed without breaking the signature, so the fields used above must
    // all be listed, the list itself included.
    return ListsFields(m_result->GetParam(ResultSignedFields),
                       {ResultValidUntil, ResultCertificateID, ResultSignedFields, ResultCAID});
}

}  // namespace klencrypt
