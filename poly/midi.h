#pragma once
// The note interface of a polyphonic instrument: MIDI-style events, each in
// a time-stamped form (the date is ignored by default) and a plain form.
// Channels, pitches, velocities and controllers are MIDI numbers; no range
// test is made.
#include <vector>

class MapUI;

class midi {
public:
    virtual ~midi() = default;

    virtual MapUI* keyOn(double /*date*/, int channel, int pitch, int velocity)
    {
        return keyOn(channel, pitch, velocity);
    }
    virtual void keyOff(double /*date*/, int channel, int pitch, int velocity) { keyOff(channel, pitch, velocity); }
    virtual void keyPress(double /*date*/, int channel, int pitch, int press) { keyPress(channel, pitch, press); }
    virtual void chanPress(double /*date*/, int channel, int press) { chanPress(channel, press); }
    virtual void pitchWheel(double /*date*/, int channel, int wheel) { pitchWheel(channel, wheel); }
    virtual void ctrlChange(double /*date*/, int channel, int controller, int value)
    {
        ctrlChange(channel, controller, value);
    }
    virtual void ctrlChange14bits(double /*date*/, int channel, int controller, int value)
    {
        ctrlChange14bits(channel, controller, value);
    }
    virtual void progChange(double /*date*/, int channel, int program) { progChange(channel, program); }
    virtual void sysEx(double /*date*/, std::vector<unsigned char>& message) { sysEx(message); }
    virtual void startSync(double /*date*/) {}
    virtual void stopSync(double /*date*/) {}
    virtual void clock(double /*date*/) {}

    // Starts a note; returns the voice that plays it, seen as its control
    // map, or null when no voice could be had.
    virtual MapUI* keyOn(int channel, int pitch, int velocity) = 0;
    virtual void keyOff(int channel, int pitch, int velocity) = 0;
    virtual void keyPress(int channel, int pitch, int press) = 0;
    virtual void chanPress(int channel, int press) = 0;
    virtual void ctrlChange(int channel, int controller, int value) = 0;
    virtual void ctrlChange14bits(int channel, int controller, int value) = 0;
    virtual void pitchWheel(int channel, int wheel) = 0;
    virtual void progChange(int channel, int program) = 0;
    virtual void sysEx(std::vector<unsigned char>& /*message*/) {}
};
