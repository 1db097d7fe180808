#pragma once
// Text from a score, a sound file or the command line as messages show it:
// a byte that a terminal would act on or show as something else (a control
// byte, an escape sequence, a byte of a binary file) is written as \xNN.
#include <string>
#include <string_view>

inline std::string printable(std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xf];
        }
    }
    return shown;
}
