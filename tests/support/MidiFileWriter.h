#pragma once
// Standard MIDI Files made byte by byte, for the tests and the fuzzers'
// seeds: each function gives the bytes of one piece (a number, an event, a
// chunk), so a test can also make a file that is wrong in one place.
#include <cstdint>
#include <initializer_list>
#include <string>

namespace midi_writer {

// A variable-length number: 7 bits a byte, most significant first.
inline std::string variable(uint32_t value)
{
    std::string bytes(1, static_cast<char>(value & 0x7Fu));
    while (value >>= 7) bytes.insert(bytes.begin(), static_cast<char>(0x80u | (value & 0x7Fu)));
    return bytes;
}

inline std::string bigEndian(uint32_t value, int bytes)
{
    std::string text;
    for (int i = bytes - 1; i >= 0; --i) text += static_cast<char>((value >> (8 * i)) & 0xFFu);
    return text;
}

inline std::string chunk(const char* type, const std::string& body)
{
    return std::string(type, 4) + bigEndian(static_cast<uint32_t>(body.size()), 4) + body;
}

// The header chunk; `division` is the raw word (ticks per quarter, or
// 0x8000 and up for SMPTE: smpte() makes one).
inline std::string header(int format, int tracks, uint16_t division)
{
    return chunk("MThd", bigEndian(static_cast<uint32_t>(format), 2) + bigEndian(static_cast<uint32_t>(tracks), 2) +
                             bigEndian(division, 2));
}

// The SMPTE division word: -fps in the high byte, ticks per frame in the low.
inline uint16_t smpte(int framesPerSecond, int ticksPerFrame)
{
    return static_cast<uint16_t>(((256 - framesPerSecond) << 8) | ticksPerFrame);
}

// An event `delta` ticks after the one before: its bytes as given (a
// status may be left out for running status).
inline std::string event(uint32_t delta, std::initializer_list<int> bytes)
{
    std::string text = variable(delta);
    for (const int byte : bytes) text += static_cast<char>(byte);
    return text;
}

inline std::string meta(uint32_t delta, int type, const std::string& data)
{
    return variable(delta) + '\xFF' + static_cast<char>(type) + variable(static_cast<uint32_t>(data.size())) + data;
}

inline std::string tempo(uint32_t delta, uint32_t microsecondsPerQuarter)
{
    return meta(delta, 0x51, bigEndian(microsecondsPerQuarter, 3));
}

// A track chunk of these events, closed by an end-of-track event.
inline std::string track(const std::string& events)
{
    return chunk("MTrk", events + meta(0, 0x2F, ""));
}

}  // namespace midi_writer
