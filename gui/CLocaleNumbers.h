#pragma once
// Number texts in the C locale: those of the JSON description and of the
// registry's sensor metadata.
//
// They must read and write the same way whatever locale the host process
// runs in, and a plug-in must never switch the process-wide locale (the
// host's other threads would see it). These helpers are therefore
// locale-independent by construction: they never consult the C or C++
// locale.
#include <string>

class CLocaleNumbers {
public:
    // Whitespace as the C locale defines it: space, \t, \n, \v, \f, \r.
    static bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // Like printf's "%.6g" in the C locale: at most six significant digits,
    // no trailing zeros or point, exponent form (e, sign, two or more
    // digits) when the rounded decimal exponent is below -4 or at least 6,
    // and always '.' as the decimal point.
    static std::string formatReal(double value);

    // Like atoi in the C locale: leading whitespace, an optional sign, then
    // decimal digits up to the first other byte; 0 when there are none.
    // Values beyond the int range saturate to INT_MIN or INT_MAX.
    static int parseInt(const std::string& text);

    // parseInt's reading at the start of [first, last), for a number among
    // others: the end of its digits, or null (and `value` left alone) when
    // no digit follows the whitespace and sign.
    static const char* scanInt(const char* first, const char* last, int& value);

    // Like strtod in the C locale: leading whitespace, then the longest
    // decimal or hexadecimal floating literal, "inf", "infinity" or "nan"
    // (any case); +0 when there is none, whatever sign comes first. Too
    // large a magnitude gives an infinity, too small a zero, as strtod does.
    static double parseReal(const std::string& text);

    // Converts exactly the unsigned decimal literal [first, last) (digits,
    // optional point and fraction, optional exponent; nothing else), as
    // correctly rounded as strtod. False when the text is not such a literal
    // as a whole, or its value lies outside the range of double.
    static bool decimalToDouble(const char* first, const char* last, double& value);

    // The longest decimal number at the start of [first, last): leading
    // whitespace, an optional sign, digits with an optional point and
    // fraction (one digit at least), an optional exponent (e or E, optional
    // sign, digits; a marker without digits ends the number before it).
    // Neither hexadecimal nor "inf" or "nan". The end of the number, or null
    // (and `value` left alone) when there is none or its value lies outside
    // the range of double.
    static const char* scanDecimal(const char* first, const char* last, double& value);
};
