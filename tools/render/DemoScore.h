#pragma once
// The score orvik_render plays when it is given none.
#include <vector>

#include "ScorePlayer.h"

// The text of demo.score, built in: README shows it as the example score.
extern const char kDemoScore[];

// The demo score's events at `rate`, repeated over `frames` frames; a
// quarter second before the end every voice is silenced, so that the file
// ends in silence.
std::vector<TimedEvent> demoScore(long frames, int rate);
