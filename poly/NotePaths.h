#pragma once
#include <cstring>
#include <string>

// The controls a voice drives from its notes are found by the last
// component of their paths: "/gate", "/freq" and "/gain". Only a whole
// component matches: "/a/gate" and "/gate" do, "/a/agate" does not, and a
// path shorter than the suffix never does.
namespace note_paths {

constexpr const char* kGate = "/gate";
constexpr const char* kFreq = "/freq";
constexpr const char* kGain = "/gain";

inline bool endsWith(const std::string& path, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return path.size() >= length && path.compare(path.size() - length, length, suffix) == 0;
}

// Gate, frequency and gain controls: set per voice, never linked to a group.
inline bool isNoteControl(const std::string& path)
{
    return endsWith(path, kGate) || endsWith(path, kFreq) || endsWith(path, kGain);
}

}  // namespace note_paths
