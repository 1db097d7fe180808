#pragma once
// The progress line of a render, for a person watching a terminal: one
// line, rewritten in place at each whole percent and erased at the end, so
// that nothing of it stays among the tool's other output.
#include <cstdio>

class Progress {
public:
    // `terminal` null: no line at all (standard error is a file or a pipe).
    Progress(std::FILE* terminal, long frames, int rate);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { finish(); }

    void advance(long frames);
    void finish();

private:
    void show();

    std::FILE* fTerminal;
    long fTotal;
    int fRate;
    long fDone = 0;
    int fShownPercent = -1;
    int fWidth = 0;  // of the line last shown, for erasing it
};
