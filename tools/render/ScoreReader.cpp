/*
 * Reads a text score into events, one line at a time, and converts a parsed MIDI song into the
 * same form. load() brings a file into memory within a size limit, and read() cuts that text into
 * lines and gives each to a LineParser. The parser takes the words from left to right, time first,
 * and stops at the first mistake with its line and column. Parameter names and their ranges are
 * not checked here, since that takes a plug-in; the columns kept in the event let a later check
 * point back into the score.
 */
#include "ScoreReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <system_error>

#include "Printable.h"
#include "TextNumbers.h"

long ScoreTime::frameAt(int rate) const
{
    // A MIDI file's times are bounded (MidiFile::kMaxSeconds), so the
    // exact frame fits a long.
    if (exact) return static_cast<long>(exactSeconds.frameAt(rate));
    // Seconds go to the nearest frame: 1.5 s at 48000 Hz is frame 72000, and 0.00001 s is 0.48
    // frames, so frame 0. A time written in frames ignores the rate.
    return inFrames ? frames : std::lround(seconds * rate);
}

namespace {

// A word and its place. The text is a view into the score, so it must not outlive the string given
// to read(); what an event keeps of it is copied.
struct Token {
    std::string_view text;
    int column = 0;
};

// Splits one line into words at blanks, up to a '#' that starts a comment.
// A trailing '\r' (a file saved on Windows) counts as a blank.
std::vector<Token> splitWords(std::string_view line)
{
    std::vector<Token> words;
    // Without a '#', find() gives npos and the minimum is the line's length. A '#' ends the line
    // even in the middle of a word.
    const size_t end = std::min(line.find('#'), line.size());
    size_t i = 0;
    while (i < end) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < end && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        // Columns count bytes from 1, a tab being one: "0.5s off 57" gives columns 1, 6 and 10.
        words.push_back({line.substr(start, i - start), static_cast<int>(start) + 1});
    }
    return words;
}

// A word as the messages show it; a long one (a file that is no score) cut.
std::string quoted(std::string_view text)
{
    constexpr size_t kLongest = 40;
    // Cut before it is made printable, so no \xNN is split; 40 unprintable bytes still show as 160
    // characters.
    if (text.size() > kLongest) return "'" + printable(text.substr(0, kLongest)) + "...'";
    return "'" + printable(text) + "'";
}

// Reads the events of one line; fail() keeps the first message.
class LineParser {
public:
    LineParser(std::string_view line, int number) : fWords(splitWords(line)) { fEvent.line = number; }

    bool blank() const { return fWords.empty(); }

    // Call it only when blank() is false: parseTime() takes the first word unasked, and
    // endColumn() needs a last one. The && chain stops at the first failure, so a later step
    // cannot replace its message.
    bool parse() { return parseTime() && parseEvent() && expectEnd(); }

    const ScoreEvent& event() const { return fEvent; }
    const ScoreError& error() const { return fError; }

private:
    bool fail(int column, std::string message)
    {
        fError = {fEvent.line, column, std::move(message)};
        return false;
    }

    // The column just past the last word: where a missing word belongs.
    int endColumn() const
    {
        const Token& last = fWords.back();
        return last.column + static_cast<int>(last.text.size());
    }

    // Reads a time that ends in 'f' as frames and anything else as seconds, with or without an
    // 's'. A word such as "xf", whose front is no number, falls through to the seconds branch and
    // gets the message that names both forms.
    bool parseTime()
    {
        const Token& word = fWords[fNext++];
        const std::string_view text = word.text;
        ScoreTime& time = fEvent.time;
        const char unit = text.back();
        const std::string_view number = text.substr(0, text.size() - 1);
        double asReal = 0.0;
        // The number is read as a real first so that "-5f" and "1.5f" each get a message about
        // what is wrong with them, not one that calls them no time at all.
        if (unit == 'f' && parseReal(number, asReal)) {
            time.inFrames = true;
            if (asReal < 0) return fail(word.column, "a time cannot be negative, found " + quoted(text));
            // Checked before the whole number is read, so a huge count is reported as too late and
            // not as malformed.
            if (asReal > ScoreReader::kMaxFrames)
                return fail(word.column, "a time may be at most " + std::to_string(ScoreReader::kMaxFrames) +
                                             " frames, found " + quoted(text));
            if (!parseWhole(number, time.frames))
                return fail(word.column, "a time in frames is a whole number before 'f', found " + quoted(text));
            return true;
        }
        if (!parseReal(unit == 's' ? number : text, time.seconds))
            return fail(word.column, "expected a time in seconds (1.5) or frames (72000f), found " + quoted(word.text));
        if (time.seconds < 0) return fail(word.column, "a time cannot be negative, found " + quoted(word.text));
        if (time.seconds > ScoreReader::kMaxSeconds)
            return fail(word.column, "a time may be at most 600 s, found " + quoted(word.text));
        return true;
    }

    // Picks the event by its word and reads the operands that belong to it. Words left over are
    // reported by expectEnd(), except after allnotesoff, which checks for itself because its
    // message should mention "hard".
    bool parseEvent()
    {
        if (fNext == fWords.size())
            return fail(endColumn(), "expected an event after the time: on, off, set, cc, pitchbend or allnotesoff");
        const Token& word = fWords[fNext++];
        using Kind = ScoreEvent::Kind;
        if (word.text == "on") {
            fEvent.kind = Kind::NoteOn;
            return parseMidi("a pitch", fEvent.number) && parseMidi("a velocity", fEvent.value);
        }
        if (word.text == "off") {
            fEvent.kind = Kind::NoteOff;
            return parseMidi("a pitch", fEvent.number);
        }
        if (word.text == "cc") {
            fEvent.kind = Kind::Control;
            return parseMidi("a controller", fEvent.number) && parseMidi("a controller value", fEvent.value);
        }
        if (word.text == "pitchbend") {
            fEvent.kind = Kind::PitchBend;
            return parseWheel();
        }
        if (word.text == "set") {
            fEvent.kind = Kind::Set;
            return parseName() && parseAmount();
        }
        if (word.text == "allnotesoff") {
            fEvent.kind = Kind::AllNotesOff;
            if (fNext < fWords.size() && fWords[fNext].text == "hard") {
                fEvent.hard = true;
                ++fNext;
            }
            // Reached with or without "hard", so "allnotesoff hard 5" fails at the 5 and
            // "allnotesoff soft" at "soft".
            if (fNext < fWords.size())
                return fail(fWords[fNext].column, "expected 'hard' or the end of the line after allnotesoff, found " +
                                                      quoted(fWords[fNext].text));
            return true;
        }
        return fail(word.column,
                    "unknown event " + quoted(word.text) + ": expected on, off, set, cc, pitchbend or allnotesoff");
    }

    // A MIDI number: a whole number from 0 to 127.
    bool parseMidi(const std::string& what, int& value)
    {
        // A missing operand is reported just past the last word, a wrong one at its own column.
        if (fNext == fWords.size()) return fail(endColumn(), "expected " + what + " (0 to 127)");
        const Token& word = fWords[fNext++];
        if (!parseWhole(word.text, value) || value < 0 || value > 127)
            return fail(word.column, "expected " + what + " from 0 to 127, found " + quoted(word.text));
        return true;
    }

    // The wheel's position: a whole number from 0 to 16383.
    bool parseWheel()
    {
        if (fNext == fWords.size()) return fail(endColumn(), "expected the wheel's position (0 to 16383)");
        const Token& word = fWords[fNext++];
        if (!parseWhole(word.text, fEvent.value) || fEvent.value < 0 || fEvent.value > 16383)
            return fail(word.column, "expected the wheel's position from 0 to 16383, found " + quoted(word.text));
        return true;
    }

    bool parseName()
    {
        if (fNext == fWords.size()) return fail(endColumn(), "expected a parameter's path or label");
        const Token& word = fWords[fNext++];
        // Any word passes as a name. It is copied because the event outlives the line it was read
        // from.
        fEvent.name = std::string(word.text);
        fEvent.nameColumn = word.column;
        return true;
    }

    bool parseAmount()
    {
        if (fNext == fWords.size()) return fail(endColumn(), "expected the value for " + printable(fEvent.name));
        const Token& word = fWords[fNext++];
        // Stored before the number is read, for schedule(), which reports a value out of range at
        // this column.
        fEvent.amountColumn = word.column;
        if (!parseReal(word.text, fEvent.amount))
            return fail(word.column,
                        "expected a number for " + printable(fEvent.name) + ", found " + quoted(word.text));
        return true;
    }

    bool expectEnd()
    {
        if (fNext == fWords.size()) return true;
        return fail(fWords[fNext].column, "unexpected " + quoted(fWords[fNext].text) + " after the event");
    }

    std::vector<Token> fWords;
    size_t fNext = 0;
    ScoreEvent fEvent;
    ScoreError fError;
};

}  // namespace

// Appends to `text`, so pass it empty: what it already holds counts toward the limit. The file
// closes itself on every return.
bool ScoreReader::load(const std::string& path, std::string& text, std::string& error)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot read score '" + printable(path) + "': " + std::generic_category().message(errno);
        return false;
    }
    char buffer[65536];
    size_t got = 0;
    // The size is tested before each read, so at most one buffer of 64 KiB goes past the limit. A
    // file of exactly the limit is still read on, finds its end and passes.
    while (text.size() <= kMaxBytes && (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, got);
    if (std::ferror(file.get())) {  // a directory opens, then fails to read
        error = "cannot read score '" + printable(path) + "': " + std::generic_category().message(errno);
        return false;
    }
    if (text.size() > kMaxBytes) {
        error = "score '" + printable(path) + "' holds more than " + std::to_string(kMaxBytes >> 20) +
                " MiB, the most a score may hold";
        return false;
    }
    return true;
}

// Events of the lines before a bad one stay in `events` when this returns false, so a caller
// should use them only on success.
bool ScoreReader::read(const std::string& text, std::vector<ScoreEvent>& events, ScoreError& error)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::string_view rest = text;
    if (rest.substr(0, kByteOrderMark.size()) == kByteOrderMark) rest.remove_prefix(kByteOrderMark.size());
    int number = 0;
    while (!rest.empty()) {
        const size_t newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        // The last line may lack its newline; then all that remains is taken. A newline at the
        // very end starts no further line.
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        ++number;
        // Tested before the line is split into words, so an overlong line never costs a token
        // list. Comments and a trailing '\r' count toward the length.
        if (line.size() > kMaxLineBytes) {
            error = {number, static_cast<int>(kMaxLineBytes) + 1,
                     "a line may hold at most " + std::to_string(kMaxLineBytes) + " bytes; this one holds " +
                         std::to_string(line.size())};
            return false;
        }
        LineParser parser(line, number);
        if (parser.blank()) continue;
        // Comes after the test for blank lines, so comments may follow the last permitted event.
        if (events.size() == kMaxEvents) {
            error = {number, 1, "a score may hold at most " + std::to_string(kMaxEvents) + " events"};
            return false;
        }
        if (!parser.parse()) {
            error = parser.error();
            return false;
        }
        events.push_back(parser.event());
    }
    return true;
}

// Line and columns stay 0, as there is no text to point at. No event made here is a set, the one
// kind that schedule() can refuse.
std::vector<ScoreEvent> ScoreReader::fromMidi(const MidiSong& song)
{
    std::vector<ScoreEvent> events;
    events.reserve(song.events.size());
    for (const MidiEvent& midi : song.events) {
        ScoreEvent event;
        event.time.exact = true;
        // frameAt() looks at the exact time first, so the seconds set below do not decide the
        // frame.
        event.time.exactSeconds = midi.time;
        event.time.seconds = midi.time.seconds();
        event.number = midi.number;
        event.value = midi.value;
        switch (midi.kind) {
            case MidiEvent::Kind::NoteOn: event.kind = ScoreEvent::Kind::NoteOn; break;
            case MidiEvent::Kind::NoteOff: event.kind = ScoreEvent::Kind::NoteOff; break;
            case MidiEvent::Kind::Control: event.kind = ScoreEvent::Kind::Control; break;
            case MidiEvent::Kind::PitchBend: event.kind = ScoreEvent::Kind::PitchBend; break;
        }
        events.push_back(event);
    }
    return events;
}
