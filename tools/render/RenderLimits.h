#pragma once
// The largest render the demo host takes on. With the score's own limits
// (ScoreReader) they bound everything it reads and holds, so that no input
// can make it run out of memory or time.

// The highest sample rate rendered: the highest the plug-in's oscillator
// keeps apart from lower ones.
constexpr int kMaxRate = 192000;
// The longest render: a score's last event at 600 s and a tail of 600 s.
constexpr double kMaxRenderSeconds = 1200.0;
