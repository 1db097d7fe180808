/*
 * Turns counts of finished frames into a percentage and rewrites the terminal line only when that
 * changes, until finish() blanks it.
 */
#include "Progress.h"

// A total of at least one frame keeps the percentage from dividing by zero.
Progress::Progress(std::FILE* terminal, long frames, int rate)
    : fTerminal(terminal), fTotal(frames > 0 ? frames : 1), fRate(rate)
{}

void Progress::advance(long frames)
{
    if (!fTerminal) return;
    fDone += frames;
    if (static_cast<int>(100 * fDone / fTotal) != fShownPercent) show();
}

void Progress::show()
{
    fShownPercent = static_cast<int>(100 * fDone / fTotal);
    const int width = std::fprintf(fTerminal, "\rorvik_render: rendering %3d%%, %.1f of %.1f s", fShownPercent,
                                   static_cast<double>(fDone) / fRate, static_cast<double>(fTotal) / fRate);
    if (width > fWidth) fWidth = width;
    std::fflush(fTerminal);
}

void Progress::finish()
{
    if (!fTerminal || fWidth == 0) return;
    // Pads an empty text with spaces to the widest line shown.
    std::fprintf(fTerminal, "\r%*s\r", fWidth, "");
    std::fflush(fTerminal);
    fTerminal = nullptr;
}
