// A Standard MIDI File (format 0 or 1) read into fixed arrays, once, when
// it is loaded: playing it then reads the arrays and allocates nothing.
//
// Times are kept exact. Every track is merged into one list by absolute
// tick (events at one tick keep their track's order, then their order in
// the track). With a division in ticks per quarter note, an event's time is
// the sum over the ticks before it of one tick's length at the tempo then
// in force, kept as an integer in microseconds times ticks per quarter;
// with an SMPTE division it is ticks over frames per second times ticks per
// frame. A frame at a sample rate is that rational time times the rate,
// rounded half up in integers, so that every reader of the same file agrees
// on every event's frame.
//
// What is kept: note-on, note-off (a note-on of velocity 0 is one),
// controllers and the pitch wheel, with their channel. Program changes and
// aftertouch are read and dropped, meta events and system exclusive
// messages are skipped by their lengths, tempo events make the time. A file
// that is cut short, or one of whose lengths claims more than there is, is
// refused with the byte offset where it goes wrong; nothing is read past
// its end.
//
// No engine dependency; no reflection; nothing generic over the events.
using System;
using System.Globalization;

namespace Orvik
{
    /// <summary>
    /// A Standard MIDI File of format 0 or 1, read whole by <see cref="Read"/> into fixed arrays:
    /// its note, controller and pitch wheel events in time order, with their exact times.
    /// Immutable once read; any thread.
    /// </summary>
    public sealed class OrvikMidiFile
    {
        /// <summary>What an event does.</summary>
        public enum EventKind : byte
        {
            /// <summary>A key pressed: Data1 is the pitch, Data2 the velocity (1 .. 127).</summary>
            NoteOn,

            /// <summary>A key released (a note-on of velocity 0 too): Data1 the pitch, Data2 the velocity.</summary>
            NoteOff,

            /// <summary>A controller: Data1 the controller number, Data2 its value.</summary>
            ControlChange,

            /// <summary>The pitch wheel: Data2 is its position, 0 .. 16383, 8192 the centre; Data1 is 0.</summary>
            PitchBend
        }

        /// <summary>One event of the file, by value.</summary>
        public struct Event
        {
            /// <summary>What the event does.</summary>
            public EventKind Kind;

            /// <summary>The MIDI channel, 0 .. 15 (the library ignores it).</summary>
            public int Channel;

            /// <summary>Pitch or controller number, 0 .. 127 (0 for the pitch wheel).</summary>
            public int Data1;

            /// <summary>Velocity or controller value, 0 .. 127, or the wheel's position, 0 .. 16383.</summary>
            public int Data2;

            /// <summary>Its tick, counted from the start of its track.</summary>
            public long Tick;
        }

        /// <summary>The largest file read, in bytes (4 MiB).</summary>
        public const int MaxBytes = 4 << 20;

        /// <summary>The most events a file may hold, tempo changes among them.</summary>
        public const int MaxEvents = 100000;

        /// <summary>The most tracks a file may hold.</summary>
        public const int MaxTracks = 1024;

        /// <summary>The latest tick an event may have, so that its exact time fits in 64 bits.</summary>
        public const long MaxTick = uint.MaxValue;

        /// <summary>The highest sample rate a frame is computed for.</summary>
        public const int MaxSampleRate = 768000;

        /// <summary>The tempo before the first tempo event: 500000 µs a quarter note, 120 beats a minute.</summary>
        public const int DefaultTempo = 500000;

        readonly EventKind[] kinds;
        readonly byte[] channels;
        readonly byte[] data1;
        readonly short[] data2;
        readonly long[] ticks;
        // Each event's time, and the end's, in seconds, is numerator / timeDenominator.
        readonly ulong[] numerators;
        readonly ulong endNumerator;
        readonly ulong timeDenominator;

        OrvikMidiFile(Parsed parsed)
        {
            Format = parsed.Format;
            TrackCount = parsed.Tracks;
            TicksPerQuarter = parsed.TicksPerQuarter;
            FramesPerSecond = parsed.FramesPerSecond;
            TicksPerFrame = parsed.TicksPerFrame;
            timeDenominator = parsed.Denominator;
            endNumerator = parsed.EndNumerator;
            int count = parsed.Count;
            kinds = new EventKind[count];
            channels = new byte[count];
            data1 = new byte[count];
            data2 = new short[count];
            ticks = new long[count];
            numerators = new ulong[count];
            for (int i = 0; i < count; ++i) {
                int from = parsed.Order[i];
                kinds[i] = parsed.Kinds[from];
                channels[i] = parsed.Channels[from];
                data1[i] = parsed.Data1[from];
                data2[i] = parsed.Data2[from];
                ticks[i] = parsed.Ticks[from];
                numerators[i] = parsed.Numerators[from];
            }
        }

        /// <summary>0 (one track) or 1 (tracks played together).</summary>
        public int Format { get; private set; }

        /// <summary>The tracks read.</summary>
        public int TrackCount { get; private set; }

        /// <summary>Ticks per quarter note; 0 when the division is SMPTE.</summary>
        public int TicksPerQuarter { get; private set; }

        /// <summary>
        /// The SMPTE division's frames per second, 24, 25, 29 (30000/1001, "30 drop") or 30; 0 when
        /// the division is in ticks per quarter note (tempo events then set the time).
        /// </summary>
        public int FramesPerSecond { get; private set; }

        /// <summary>Ticks per SMPTE frame; 0 when the division is in ticks per quarter note.</summary>
        public int TicksPerFrame { get; private set; }

        /// <summary>The events kept, in time order.</summary>
        public int EventCount { get { return kinds.Length; } }

        /// <summary>The event at an index, 0 .. EventCount - 1. Allocates nothing.</summary>
        public Event this[int index]
        {
            get {
                return new Event { Kind = kinds[index], Channel = channels[index], Data1 = data1[index],
                                   Data2 = data2[index], Tick = ticks[index] };
            }
        }

        /// <summary>An event's time from the start of the file.</summary>
        /// <param name="index">The event, 0 .. EventCount - 1.</param>
        /// <returns>Its time in seconds, to a double's precision (FrameOf is exact).</returns>
        public double SecondsOf(int index)
        {
            return Seconds(numerators[index]);
        }

        /// <summary>
        /// An event's frame: its exact time times the rate, rounded half up, in integers. Throws
        /// ArgumentOutOfRangeException for a rate outside 1 .. <see cref="MaxSampleRate"/>.
        /// Allocates nothing.
        /// </summary>
        /// <param name="index">The event, 0 .. EventCount - 1.</param>
        /// <param name="sampleRate">The rate in Hz, 1 .. MaxSampleRate.</param>
        /// <returns>The frame, counted from the file's start (tick 0) as frame 0.</returns>
        public long FrameOf(int index, int sampleRate)
        {
            return Frame(numerators[index], sampleRate);
        }

        /// <summary>
        /// Where the file ends, in seconds: the latest end of track (or event), where a loop starts
        /// again.
        /// </summary>
        public double EndSeconds { get { return Seconds(endNumerator); } }

        /// <summary>EndSeconds as a frame, rounded as FrameOf rounds.</summary>
        /// <param name="sampleRate">The rate in Hz, 1 .. MaxSampleRate.</param>
        /// <returns>The frame where the file ends, where a loop starts again.</returns>
        public long EndFrame(int sampleRate)
        {
            return Frame(endNumerator, sampleRate);
        }

        double Seconds(ulong numerator)
        {
            return (double)(numerator / timeDenominator) + (double)(numerator % timeDenominator) / timeDenominator;
        }

        // q·R + (2·r·R + D) / (2·D) for N = q·D + r: within the reader's
        // bounds, N < 2^56 and D ≤ 2^15·10^6, so neither term overflows.
        long Frame(ulong numerator, int sampleRate)
        {
            if (sampleRate < 1 || sampleRate > MaxSampleRate) {
                throw new ArgumentOutOfRangeException("sampleRate", sampleRate, "must be 1 .. " + MaxSampleRate);
            }
            ulong rate = (ulong)sampleRate;
            ulong q = numerator / timeDenominator, r = numerator % timeDenominator;
            return (long)(q * rate + (2 * r * rate + timeDenominator) / (2 * timeDenominator));
        }

        /// <summary>
        /// Reads a whole file. Throws FormatException, its message naming the byte offset, for
        /// anything but a well-formed format 0 or 1 file within the bounds (MaxBytes, MaxEvents,
        /// MaxTracks, MaxTick); ArgumentNullException for null.
        /// </summary>
        /// <param name="bytes">The file's bytes, as written (a TextAsset's bytes, say).</param>
        /// <returns>The file, its events in time order.</returns>
        public static OrvikMidiFile Read(byte[] bytes)
        {
            if (bytes == null) throw new ArgumentNullException("bytes");
            var parser = new Parser(bytes);
            Parsed parsed = parser.Parse();
            if (parsed == null) throw new FormatException(parser.Error);
            return new OrvikMidiFile(parsed);
        }

        /// <summary>Read without exceptions.</summary>
        /// <param name="bytes">The file's bytes, as written.</param>
        /// <param name="file">Set to the file, or to null when it cannot be read.</param>
        /// <param name="error">Set to what is wrong and at which byte, or to null when it was read.</param>
        /// <returns>
        /// False, with <paramref name="error"/> set, for null or anything Read refuses.
        /// </returns>
        public static bool TryRead(byte[] bytes, out OrvikMidiFile file, out string error)
        {
            file = null;
            if (bytes == null) {
                error = "no bytes";
                return false;
            }
            var parser = new Parser(bytes);
            Parsed parsed = parser.Parse();
            error = parser.Error;
            if (parsed == null) return false;
            file = new OrvikMidiFile(parsed);
            return true;
        }

        // A meta event's type that changes the tempo, and the one that ends a track.
        const int MetaTempo = 0x51, MetaEndOfTrack = 0x2F;

        // What the parser gathers: every event kept, in file order (track by
        // track), tempo changes among them, then an order by time.
        sealed class Parsed
        {
            public int Format, Tracks, TicksPerQuarter, FramesPerSecond, TicksPerFrame;
            public ulong Denominator, EndNumerator;
            public int Count;
            public EventKind[] Kinds = new EventKind[64];
            public byte[] Channels = new byte[64];
            public byte[] Data1 = new byte[64];
            public short[] Data2 = new short[64];
            public long[] Ticks = new long[64];
            public int[] Tempos = new int[64];  // a tempo change's µs per quarter, -1 for an event kept
            public ulong[] Numerators;
            public int[] Order;
        }

        // One pass over the bytes, a method per part of the format; the first
        // error is kept with its offset and ends the pass.
        sealed class Parser
        {
            readonly byte[] bytes;
            int at;
            Parsed result;
            long endTick;

            public string Error;

            public Parser(byte[] bytes) { this.bytes = bytes; }

            bool Fail(int offset, string what)
            {
                if (Error == null) {
                    Error = "MIDI file, byte " + offset.ToString(CultureInfo.InvariantCulture) + ": " + what;
                }
                return false;
            }

            static string Text(long value) { return value.ToString(CultureInfo.InvariantCulture); }

            public Parsed Parse()
            {
                result = new Parsed();
                if (bytes.Length > MaxBytes) {
                    Fail(0, "the file holds " + Text(bytes.Length) + " bytes, more than " + Text(MaxBytes));
                    return null;
                }
                if (!Header()) return null;
                int read = 0;
                while (read < result.Tracks) {
                    int chunk = at;
                    int length;
                    if (!ChunkHeader(out length)) return null;
                    if (IsTag(chunk, "MTrk")) {
                        if (!Track(at + length)) return null;
                        ++read;
                    }
                    at = chunk + 8 + length;  // another kind of chunk is skipped, as the format says
                }
                Order();
                Times();
                return result;
            }

            bool IsTag(int offset, string tag)
            {
                for (int i = 0; i < 4; ++i) {
                    if (bytes[offset + i] != tag[i]) return false;
                }
                return true;
            }

            bool Need(int count, int end, string what)
            {
                if (end - at >= count) return true;
                return Fail(at, what + " is cut short: " + Text(count) + " bytes needed, " + Text(end - at) +
                                " left");
            }

            int Word16() { return (bytes[at++] << 8) | bytes[at++]; }

            // A chunk's tag and length; the length must fit in the file.
            bool ChunkHeader(out int length)
            {
                length = 0;
                if (!Need(8, bytes.Length, "a chunk header")) return false;
                at += 4;
                uint claimed = ((uint)bytes[at] << 24) | ((uint)bytes[at + 1] << 16) | ((uint)bytes[at + 2] << 8) |
                               bytes[at + 3];
                if (claimed > (uint)(bytes.Length - at - 4)) {
                    return Fail(at, "the chunk claims " + Text(claimed) + " bytes, the file holds " +
                                        Text(bytes.Length - at - 4) + " more");
                }
                at += 4;
                length = (int)claimed;
                return true;
            }

            bool Header()
            {
                if (bytes.Length < 4 || !IsTag(0, "MThd")) return Fail(0, "no MIDI header (\"MThd\")");
                int length;
                if (!ChunkHeader(out length)) return false;
                int end = at + length;
                if (length < 6) return Fail(4, "the header holds " + Text(length) + " bytes, fewer than 6");
                int format = Word16(), tracks = Word16(), division = Word16();
                if (format == 2) return Fail(8, "format 2 (independent sequences) is not played; only 0 and 1");
                if (format > 2) return Fail(8, "unknown format " + Text(format));
                if (tracks > MaxTracks) return Fail(10, Text(tracks) + " tracks, more than " + Text(MaxTracks));
                result.Format = format;
                result.Tracks = tracks;
                if ((division & 0x8000) == 0) {
                    if (division == 0) return Fail(12, "0 ticks per quarter note");
                    result.TicksPerQuarter = division;
                    result.Denominator = (ulong)division * 1000000UL;
                } else {
                    int fps = -(sbyte)(division >> 8), perFrame = division & 0xFF;
                    if (fps != 24 && fps != 25 && fps != 29 && fps != 30) {
                        return Fail(12, "SMPTE division of " + Text(fps) + " frames a second (24, 25, 29 or 30)");
                    }
                    if (perFrame == 0) return Fail(13, "0 ticks per SMPTE frame");
                    result.FramesPerSecond = fps;
                    result.TicksPerFrame = perFrame;
                    // 29 is 30000/1001 frames a second: a tick lasts 1001 / (30000·tpf) s.
                    result.Denominator = (ulong)(fps == 29 ? 30000 : fps) * (ulong)perFrame;
                }
                at = end;  // a longer header's further bytes are skipped
                return true;
            }

            // A variable-length quantity: at most four bytes, within the track.
            bool Number(int end, out int value, string what)
            {
                value = 0;
                int start = at;
                for (int i = 0; i < 4; ++i) {
                    if (at >= end) return Fail(start, what + " is cut short");
                    byte b = bytes[at++];
                    value = (value << 7) | (b & 0x7F);
                    if ((b & 0x80) == 0) return true;
                }
                return Fail(start, what + " runs over four bytes");
            }

            bool Track(int end)
            {
                long tick = 0;
                int status = 0;  // running status: none
                while (at < end) {
                    int start = at, delta;
                    if (!Number(end, out delta, "a delta time")) return false;
                    tick += delta;
                    if (tick > MaxTick) return Fail(start, "a tick beyond " + Text(MaxTick));
                    if (!Need(1, end, "an event")) return false;
                    int first = at;
                    byte b = bytes[at];
                    if (b == 0xFF) {
                        bool ended;
                        if (!Meta(end, tick, out ended)) return false;
                        status = 0;
                        if (ended) break;
                    } else if (b == 0xF0 || b == 0xF7) {
                        ++at;
                        int length;
                        if (!Number(end, out length, "a system exclusive length")) return false;
                        if (length > end - at) {
                            return Fail(first, "a system exclusive message claims " + Text(length) + " bytes, the track holds " +
                                                   Text(end - at) + " more");
                        }
                        at += length;
                        status = 0;
                    } else {
                        if (b >= 0x80) {
                            if (b > 0xEF) return Fail(at, "status byte 0x" + b.ToString("X2") + " has no place in a file");
                            status = b;
                            ++at;
                        } else if (status == 0) {
                            return Fail(at, "a data byte with no status before it");
                        }
                        if (!Channel(first, end, status, tick)) return false;
                    }
                }
                if (tick > endTick) endTick = tick;
                return true;
            }

            bool Meta(int end, long tick, out bool ended)
            {
                ended = false;
                int first = at;
                if (!Need(2, end, "a meta event")) return false;
                int type = bytes[at + 1];
                at += 2;
                int length;
                if (!Number(end, out length, "a meta event's length")) return false;
                if (length > end - at) {
                    return Fail(first, "a meta event claims " + Text(length) + " bytes, the track holds " + Text(end - at) +
                                           " more");
                }
                if (type == MetaTempo) {
                    if (length != 3) return Fail(first, "a tempo event holds 3 bytes, not " + Text(length));
                    int tempo = (bytes[at] << 16) | (bytes[at + 1] << 8) | bytes[at + 2];
                    if (!Add(first, EventKind.ControlChange, 0, 0, 0, tick, tempo)) return false;
                }
                at += length;
                ended = type == MetaEndOfTrack;
                return true;
            }

            // From `first`, where the message begins (its status byte, or its
            // first data byte under running status).
            bool Channel(int first, int end, int status, long tick)
            {
                int kind = status & 0xF0;
                int count = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
                if (end - at < count) return Fail(first, "a channel message is cut short");
                for (int i = 0; i < count; ++i) {
                    if (bytes[at + i] >= 0x80) return Fail(at + i, "a status byte where a data byte belongs");
                }
                int a = bytes[at], b = count == 2 ? bytes[at + 1] : 0;
                at += count;
                byte channel = (byte)(status & 0x0F);
                switch (kind) {
                case 0x80: return Add(first, EventKind.NoteOff, channel, a, b, tick, -1);
                case 0x90: return Add(first, b == 0 ? EventKind.NoteOff : EventKind.NoteOn, channel, a, b, tick, -1);
                case 0xB0: return Add(first, EventKind.ControlChange, channel, a, b, tick, -1);
                case 0xE0: return Add(first, EventKind.PitchBend, channel, 0, (b << 7) | a, tick, -1);
                default: return true;  // aftertouch, program change: read and dropped
                }
            }

            bool Add(int offset, EventKind kind, byte channel, int a, int b, long tick, int tempo)
            {
                Parsed p = result;
                if (p.Count == MaxEvents) return Fail(offset, "more than " + Text(MaxEvents) + " events");
                if (p.Count == p.Kinds.Length) Grow(p);
                int i = p.Count++;
                p.Kinds[i] = kind;
                p.Channels[i] = channel;
                p.Data1[i] = (byte)a;
                p.Data2[i] = (short)b;
                p.Ticks[i] = tick;
                p.Tempos[i] = tempo;
                return true;
            }

            static void Grow(Parsed p)
            {
                int size = Math.Min(p.Kinds.Length * 2, MaxEvents);
                Array.Resize(ref p.Kinds, size);
                Array.Resize(ref p.Channels, size);
                Array.Resize(ref p.Data1, size);
                Array.Resize(ref p.Data2, size);
                Array.Resize(ref p.Ticks, size);
                Array.Resize(ref p.Tempos, size);
            }

            // A stable merge sort of the events' indices by tick: the tracks
            // were read one after another, so equal ticks keep the track's
            // order, then their order within it.
            void Order()
            {
                Parsed p = result;
                int[] order = new int[p.Count], spare = new int[p.Count];
                for (int i = 0; i < p.Count; ++i) order[i] = i;
                for (int width = 1; width < p.Count; width *= 2) {
                    for (int lo = 0; lo < p.Count; lo += 2 * width) {
                        int mid = Math.Min(lo + width, p.Count), hi = Math.Min(lo + 2 * width, p.Count);
                        int l = lo, r = mid, o = lo;
                        while (l < mid && r < hi) spare[o++] = p.Ticks[order[r]] < p.Ticks[order[l]] ? order[r++] : order[l++];
                        while (l < mid) spare[o++] = order[l++];
                        while (r < hi) spare[o++] = order[r++];
                    }
                    int[] swap = order;
                    order = spare;
                    spare = swap;
                }
                p.Order = order;
            }

            // Each event's exact time, walking the merged list; tempo changes
            // then leave the list. T counts µs times ticks per quarter: below
            // MaxTick · 2^24 < 2^56.
            void Times()
            {
                Parsed p = result;
                bool metrical = p.TicksPerQuarter != 0;
                ulong perTick = (ulong)(p.FramesPerSecond == 29 ? 1001 : 1);
                var numerators = new ulong[p.Count];
                var kept = new int[p.Count];
                int count = 0;
                ulong time = 0, tempo = DefaultTempo;
                long last = 0;
                foreach (int i in p.Order) {
                    long tick = p.Ticks[i];
                    time += (ulong)(tick - last) * (metrical ? tempo : perTick);
                    last = tick;
                    if (p.Tempos[i] >= 0) {
                        tempo = (ulong)p.Tempos[i];
                        continue;
                    }
                    numerators[i] = time;
                    kept[count++] = i;
                }
                time += (ulong)(endTick - last) * (metrical ? tempo : perTick);
                p.EndNumerator = time;
                p.Numerators = numerators;
                Array.Resize(ref kept, count);
                p.Order = kept;
                p.Count = count;
            }
        }
    }
}
