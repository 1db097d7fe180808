// The render tool's MIDI file reader on any bytes: it returns, never reads
// past the end (AddressSanitizer), and what it accepts keeps its promises:
// events in time order, each within 600 s, numbers within MIDI's ranges,
// offsets inside the file. Refusals name a byte inside the file too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "MidiFile.h"
#include "fuzz/FuzzSupport.h"

using fuzz_support::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MidiSong song;
    MidiFileError error;
    if (!MidiFile::read(bytes, song, error)) {
        require(error.offset <= size, "a refusal names a byte of the file");
        require(!error.message.empty(), "a refusal says why");
        require(song.events.empty(), "a refused file gives no events");
        return 0;
    }
    require(song.format == 0 || song.format == 1, "only formats 0 and 1 are read");
    constexpr int kRate = 768000;
    int64_t previous = 0;
    for (const MidiEvent& event : song.events) {
        const int64_t frame = event.time.frameAt(kRate);
        require(frame >= previous, "events come in time order");
        require(frame <= int64_t{600} * kRate, "no event lies past 600 s");
        require(event.offset < size, "an event's offset lies in the file");
        require(event.channel >= 0 && event.channel < 16, "a channel is 0 to 15");
        const int largest = event.kind == MidiEvent::Kind::PitchBend ? 16383 : 127;
        require(event.number >= 0 && event.number <= 127 && event.value >= 0 && event.value <= largest,
                "numbers within MIDI's ranges");
        require(event.kind != MidiEvent::Kind::NoteOn || event.value > 0, "a note-on of velocity 0 is a note-off");
        previous = frame;
    }
    return 0;
}
