#pragma once
// Whole-text number conversions for the command line and the score, in the
// C locale whatever the process's locale is (std::from_chars never reads it).
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

// True when all of `text` is a decimal integer (optional '-') that fits.
template <typename Integer>
bool parseWhole(std::string_view text, Integer& value)
{
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    return error == std::errc() && end == last && !text.empty();
}

// True when all of `text` is a finite decimal number ("0.5", "-6", "1e-3").
inline bool parseReal(std::string_view text, double& value)
{
    const char* last = text.data() + text.size();
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(text.data(), last, parsed, std::chars_format::general);
    if (error != std::errc() || end != last || text.empty() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

// The shortest text that reads back as the same `value` ("-96", "0.5").
template <typename Real>
std::string formatShortest(Real value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}
