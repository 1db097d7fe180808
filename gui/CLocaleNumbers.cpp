#include "gui/CLocaleNumbers.h"

#include <charconv>
#include <climits>
#include <limits>

// Floating-point <charconv> never consults a locale. Standard libraries that
// lack it (LLVM's before version 20, as in Android's NDK and Apple's SDKs)
// fall back to the C library: bionic has no locale but "C", so strtod and
// snprintf always use '.' there; Apple's C library takes an explicit "C"
// locale through its _l variants.
#ifndef ORVIK_FLOAT_CHARCONV
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define ORVIK_FLOAT_CHARCONV 1
#elif defined(__BIONIC__) || defined(__APPLE__)
#define ORVIK_FLOAT_CHARCONV 0
#else
#error "needs floating-point std::from_chars/to_chars, or a C library without locales"
#endif
#endif
#if !ORVIK_FLOAT_CHARCONV
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#if defined(__APPLE__)
#include <xlocale.h>
#endif
#endif

namespace {

#if !ORVIK_FLOAT_CHARCONV
#if defined(__APPLE__)
// Made once, on first use, which is while a context is being created.
locale_t cNumericLocale()
{
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return c;
}
double strtodInC(const char* text, char** end)
{
    return strtod_l(text, end, cNumericLocale());
}
int formatInC(char* buffer, size_t size, double value)
{
    return snprintf_l(buffer, size, cNumericLocale(), "%.6g", value);
}
#else
double strtodInC(const char* text, char** end)
{
    return std::strtod(text, end);
}
int formatInC(char* buffer, size_t size, double value)
{
    return std::snprintf(buffer, size, "%.6g", value);
}
#endif
#endif

struct RealScan {
    const char* end = nullptr;  // null: no literal at the start
    double value = 0.0;
    bool outOfRange = false;
};

// Reads the longest unsigned floating literal at [first, last): decimal,
// or hexadecimal without its "0x" when `hex`, or "inf"/"nan".
RealScan scanUnsignedReal(const char* first, const char* last, bool hex)
{
    RealScan scan;
#if ORVIK_FLOAT_CHARCONV
    const auto format = hex ? std::chars_format::hex : std::chars_format::general;
    const auto result = std::from_chars(first, last, scan.value, format);
    if (result.ec == std::errc() || result.ec == std::errc::result_out_of_range) scan.end = result.ptr;
    scan.outOfRange = result.ec == std::errc::result_out_of_range;
#else
    // strtod wants a terminated text; literals are short.
    char buffer[128] = "0x";
    const size_t offset = hex ? 2 : 0;
    const size_t length = std::min<size_t>(static_cast<size_t>(last - first), sizeof buffer - offset - 1);
    std::copy(first, first + length, buffer + offset);
    buffer[offset + length] = '\0';
    char* end = nullptr;
    errno = 0;
    scan.value = strtodInC(buffer, &end);
    if (end > buffer + offset) scan.end = first + (end - buffer - offset);
    scan.outOfRange = errno == ERANGE;
#endif
    return scan;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

const char* skipSpaces(const char* p, const char* end)
{
    while (p != end && CLocaleNumbers::isSpace(*p)) ++p;
    return p;
}

const char* skipDigits(const char* p, const char* end)
{
    while (p != end && isDigit(*p)) ++p;
    return p;
}

// Past an optional sign; `negative` tells whether it was '-'.
const char* skipSign(const char* p, const char* end, bool& negative)
{
    negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    return p;
}

// The end of the unsigned decimal literal at p, or p when there is none.
// Scanned here rather than left to the converter: strtod, which serves
// where <charconv> is missing, would also take hexadecimal, "inf" and "nan".
const char* decimalLiteralEnd(const char* p, const char* end)
{
    const char* q = skipDigits(p, end);
    bool hasDigits = q != p;
    if (q != end && *q == '.') {
        const char* fractionEnd = skipDigits(q + 1, end);
        hasDigits = hasDigits || fractionEnd != q + 1;
        q = fractionEnd;
    }
    if (!hasDigits) return p;
    if (q != end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e != end && (*e == '+' || *e == '-')) ++e;
        if (e != end && isDigit(*e)) q = skipDigits(e, end);
    }
    return q;
}

// std::from_chars reports a literal whose value lies outside the double
// range without a value; strtod gives an infinity for a large one and zero
// for a small one. The literal [first, last) is large when its first
// significant digit, moved by its exponent, lies left of the point.
bool isTooLarge(const char* first, const char* last, bool hex)
{
    const char exponentMark = hex ? 'p' : 'e';
    long long digitsLeftOfPoint = 0;  // negative: zeros right of the point
    bool seenPoint = false;
    bool seenSignificant = false;
    const char* p = first;
    for (; p != last && (*p | 0x20) != exponentMark; ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (!seenSignificant && *p == '0') {
            if (seenPoint) --digitsLeftOfPoint;
        } else {
            seenSignificant = true;
            if (!seenPoint) ++digitsLeftOfPoint;
        }
    }
    long long exponent = 0;
    if (p != last) {
        ++p;
        const bool negative = p != last && *p == '-';
        if (p != last && (*p == '-' || *p == '+')) ++p;
        for (; p != last && isDigit(*p); ++p) {
            if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
        }
        if (negative) exponent = -exponent;
    }
    // A hexadecimal digit is four binary places; its exponent is binary.
    return digitsLeftOfPoint * (hex ? 4 : 1) + exponent > 0;
}

}  // namespace

std::string CLocaleNumbers::formatReal(double value)
{
    char buffer[32];
#if ORVIK_FLOAT_CHARCONV
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
#else
    const int length = formatInC(buffer, sizeof buffer, value);
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
#endif
}

int CLocaleNumbers::parseInt(const std::string& text)
{
    int value = 0;
    scanInt(text.data(), text.data() + text.size(), value);
    return value;
}

const char* CLocaleNumbers::scanInt(const char* first, const char* last, int& value)
{
    bool negative = false;
    const char* p = skipSign(skipSpaces(first, last), last, negative);
    const char* const digitsEnd = skipDigits(p, last);
    if (digitsEnd == p) return nullptr;
    // Kept one past INT_MAX at most, so that INT_MIN itself is reachable.
    const long long limit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; p != digitsEnd; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit) magnitude = limit;
    }
    if (negative) {
        value = static_cast<int>(-magnitude);
    } else {
        value = magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
    }
    return digitsEnd;
}

double CLocaleNumbers::parseReal(const std::string& text)
{
    const char* const end = text.data() + text.size();
    const char* p = skipSpaces(text.data(), end);
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;

    // from_chars takes neither a '+' nor the "0x" prefix, and would take a
    // second '-'; the sign and the prefix are therefore handled here.
    bool hex = false;
    if (end - p > 2 && p[0] == '0' && (p[1] | 0x20) == 'x' && (isHexDigit(p[2]) || p[2] == '.')) {
        hex = true;
        p += 2;
    }
    // Without a literal there is no number for the sign to apply to: as
    // with strtod, "-x" reads as +0, not -0.
    if (p == end || *p == '-' || *p == '+') return 0.0;
    const RealScan scan = scanUnsignedReal(p, end, hex);
    // "0x" with no hexadecimal digit after it: the literal is the "0" alone.
    if (!scan.end) return hex && negative ? -0.0 : 0.0;
    double value = scan.value;
    if (scan.outOfRange) value = isTooLarge(p, scan.end, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

bool CLocaleNumbers::decimalToDouble(const char* first, const char* last, double& value)
{
    if (first == last || !(isDigit(*first) || *first == '.')) return false;
    const RealScan scan = scanUnsignedReal(first, last, false);
    if (scan.end != last || scan.outOfRange) return false;
    value = scan.value;
    return true;
}

const char* CLocaleNumbers::scanDecimal(const char* first, const char* last, double& value)
{
    bool negative = false;
    const char* const start = skipSign(skipSpaces(first, last), last, negative);
    const char* const end = decimalLiteralEnd(start, last);
    double magnitude = 0.0;
    if (end == start || !decimalToDouble(start, end, magnitude)) return nullptr;
    value = negative ? -magnitude : magnitude;
    return end;
}
