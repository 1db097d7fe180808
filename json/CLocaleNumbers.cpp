#include "json/CLocaleNumbers.h"

#include <charconv>
#include <climits>
#include <limits>

namespace {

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
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

int CLocaleNumbers::parseInt(const std::string& text)
{
    const char* const end = text.data() + text.size();
    const char* p = skipSpaces(text.data(), end);
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    // Kept one past INT_MAX at most, so that INT_MIN itself is reachable.
    const long long limit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; p != end && isDigit(*p); ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit) magnitude = limit;
    }
    if (negative) return static_cast<int>(-magnitude);
    return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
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
    double value = 0.0;
    if (p != end && *p != '-' && *p != '+') {
        const auto format = hex ? std::chars_format::hex : std::chars_format::general;
        const auto result = std::from_chars(p, end, value, format);
        if (result.ec == std::errc::result_out_of_range) {
            value = isTooLarge(p, result.ptr, hex) ? std::numeric_limits<double>::infinity() : 0.0;
        } else if (result.ec != std::errc()) {
            value = 0.0;
        }
    }
    return negative ? -value : value;
}
