#pragma once
// orvik_render's options and their reading.
#include <string>
#include <utility>
#include <vector>

enum class SampleFormat { Float, Pcm16, Pcm24 };

struct Options {
    Options();

    std::string plugin;
    std::string input;  // empty: a built-in signal
    std::string signal = "chord";
    std::string output = "orvik_demo.wav";
    std::string score;                                     // empty: the demo score
    std::string plot;                                      // empty: no picture
    std::string events;                                    // empty: no list of the events played
    std::vector<std::pair<std::string, double>> settings;  // --set, in order
    SampleFormat format = SampleFormat::Float;
    int voices = 8;
    int block = 512;
    int rate = 48000;
    double seconds = 6.0;
    double tail = 1.0;
    double volume = -12.0;
    // How notes end and follow their velocity. The library's own defaults
    // (0 and off) keep a released voice sounding while the input does and
    // every velocity alike; a score is played as it reads with these.
    // A plug-in whose voices have a gate ends its notes itself: for it the
    // release is 0 unless --release was given.
    double release = 0.05;
    bool releaseGiven = false;
    bool velocity = true;
    // The sustain pedal (controller 64) and the pitch wheel's range in
    // semitones; the library's defaults are off and 0.
    bool sustain = true;
    double bendRange = 2.0;
    bool list = false;
    bool help = false;
};

// The --help text, limits included.
std::string usage();

// Reads the arguments into `options` (which holds the defaults). Returns an
// empty text on success, else the error to print.
std::string parseCommandLine(int argc, char** argv, Options& options);
