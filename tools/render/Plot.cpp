/*
 * Gathers a render as it streams by, then paints it as one PNG. add() sorts each stereo frame into
 * a per-column minimum and maximum and feeds the mono mix to a ring buffer, from which a spectrum
 * is taken whenever the middle of a column lies half a window back. write() comes after the last
 * add(): it pads the ring with silence until the remaining columns have their spectra, lets
 * PlotPainter draw the panels from the recorder and the event list, and streams the surface
 * through PngFile. The painter's steps share one cairo context, its current colour and the tick
 * step, so their order matters.
 */
#include "Plot.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <system_error>

namespace {

// The smallest power of two of at least a sixteenth of a second: about 12 Hz
// apart at 48 kHz, fine enough for the lowest notes, short enough for
// notes an eighth of a second long.
int windowSize(int rate)
{
    // At 48000 Hz the limit is 3000 samples, so the size doubles from 256 to 4096; at 8000 Hz it
    // is 500 and the size stops at 512. Rates up to 4096 Hz keep 256.
    int size = 256;
    while (size < rate / 16) size *= 2;
    return size;
}

}  // namespace

// A length below one frame counts as one, because the column and axis arithmetic divides by
// fFrames. fRing takes its size from fSpectrum, which works only while fSpectrum is declared
// before it in the class. Levels start at the floor, so a column whose spectrum has not been taken
// reads as the quietest level.
PlotRecorder::PlotRecorder(long frames, int rate)
    : fFrames(std::max(1L, frames)), fRate(rate), fSpectrum(windowSize(rate)),
      fRing(static_cast<size_t>(fSpectrum.size()), 0.0f),
      fLevels(static_cast<size_t>(kColumns) * kRows, static_cast<float>(Spectrum::kFloorDb))
{
    for (std::vector<Envelope>& channel : fEnvelope) channel.resize(kColumns);
}

void PlotRecorder::add(const float* stereo, int frames)
{
    // Frames beyond the announced length are dropped: they would map to column kColumns or later,
    // past the end of the envelopes.
    for (int f = 0; f < frames && fSeen < fFrames; ++f, ++fSeen) {
        // With 48000 frames a column covers 48 of them: frame 47 falls in column 0 and frame 48 in
        // column 1. With fewer frames than columns some columns are skipped and stay empty; of 500
        // frames, frame 1 goes to column 2.
        const int column = static_cast<int>(fSeen * kColumns / fFrames);
        for (int c = 0; c < 2; ++c) {
            const float v = stereo[f * 2 + c];
            if (!std::isfinite(v)) continue;  // counted by the summary, not drawn
            Envelope& envelope = fEnvelope[c][column];
            // The first finite sample sets both ends. Starting from the stored zeros instead would
            // stretch a column that lies wholly above or below zero to the middle line.
            envelope.low = envelope.empty ? v : std::min(envelope.low, v);
            envelope.high = envelope.empty ? v : std::max(envelope.high, v);
            envelope.empty = false;
        }
        const float mono = 0.5f * (stereo[std::ptrdiff_t{f} * 2] + stereo[std::ptrdiff_t{f} * 2 + 1]);
        // A mix that is not finite goes in as silence instead of being left out, since the spectra
        // are timed by the number of samples fed and a gap would shift all later windows. It would
        // also spoil every window that contains it.
        addToSpectrum(std::isfinite(mono) ? mono : 0.0f);
    }
}

// Column c's window is centred on the middle of the column.
long PlotRecorder::spectrumEnd(int column) const
{
    // For 48000 frames and a window of 4096, column 0 is centred on frame 24 and ends after 2072
    // samples, so its first 2024 samples are the zeros the ring began with. Column 999 is centred
    // on 47976 and ends at 50024, which is 2024 samples past the render.
    const long centre = (2L * column + 1) * fFrames / (2L * kColumns);
    return centre + fSpectrum.size() / 2;
}

// Advances the ring by one sample and takes the spectra that end exactly there. The test for
// equality cannot miss one: the count rises by one at a time, the ends never decrease from column
// to column, and the first lies at least half a window in. It is a loop because short renders give
// neighbouring columns the same end: with 500 frames, columns 0 and 1 are both centred on frame 0.
void PlotRecorder::addToSpectrum(float mono)
{
    fRing[fRingStart] = mono;
    // After the step the start points at the oldest sample, which is the next to be overwritten.
    fRingStart = (fRingStart + 1) % fRing.size();
    ++fMonoSeen;
    while (fNextSpectrum < kColumns && spectrumEnd(fNextSpectrum) == fMonoSeen) takeSpectrum();
}

double PlotRecorder::rowFrequency(double row) const
{
    // The top is 20 kHz or half the sample rate, whichever is lower, and the bottom is at most a
    // hundredth of it, so the scale always spans at least two decades. At 48 kHz it runs from 40
    // to 20000 Hz, and row 110, halfway up, starts near 894 Hz.
    const double high = std::min(20000.0, fRate / 2.0);
    const double low = std::min(40.0, high / 100.0);
    return low * std::pow(high / low, row / kRows);
}

// Fills column fNextSpectrum from the samples now in the ring, then moves on to the next column.
// It takes no column argument, so it must be called once per column, in order.
void PlotRecorder::takeSpectrum()
{
    std::vector<float> window(fRing.size());
    // Unrolls the ring into time order, oldest sample first.
    std::rotate_copy(fRing.begin(), fRing.begin() + static_cast<std::ptrdiff_t>(fRingStart), fRing.end(),
                     window.begin());
    const std::vector<double> levels = fSpectrum.levels(window);
    const double binsPerHz = static_cast<double>(fSpectrum.size()) / fRate;
    const long lastBin = static_cast<long>(levels.size()) - 1;
    for (int row = 0; row < kRows; ++row) {
        // A row takes the loudest of the bins whose frequencies it spans: many
        // at the top, none at the bottom, where it takes the nearest one.
        const double bottom = rowFrequency(row) * binsPerHz, top = rowFrequency(row + 1) * binsPerHz;
        // A row owns the bins from its bottom edge up to, but not including, its top edge, so a
        // bin on a shared edge belongs to the upper row only. At 48 kHz with 4096 samples the top
        // row spans 1659.1 to 1706.7 and takes bins 1660 to 1706.
        long first = static_cast<long>(std::ceil(bottom)), last = static_cast<long>(std::ceil(top)) - 1;
        // Row 0 spans bins 3.41 to 3.51 in the same setting, giving first 4 and last 3, which is
        // an empty range. The geometric mean, the row's middle on a logarithmic scale, is 3.46 and
        // selects bin 3.
        if (last < first) first = last = std::lround(std::sqrt(bottom * top));
        // Both ends are held to the last bin, because rounding near half the sample rate could
        // otherwise index past the levels.
        first = std::min(first, lastBin);
        last = std::min(last, lastBin);
        double loudest = Spectrum::kFloorDb;
        for (long bin = first; bin <= last; ++bin) loudest = std::max(loudest, levels[bin]);
        // Stored column by column with the lowest row first, the layout that level() reads.
        fLevels[static_cast<size_t>(fNextSpectrum) * kRows + row] = static_cast<float>(loudest);
    }
    ++fNextSpectrum;
}

// Feeds silence until the last column has its spectrum. It must follow the last add(), since real
// samples arriving afterwards would find no column left to take. A second call does nothing, so
// write() can call it even if the caller already has.
void PlotRecorder::finishSpectra()
{
    while (fNextSpectrum < kColumns) addToSpectrum(0.0f);
}

// The drawing. Every size is in pixels; the time axis has one pixel per
// column.
namespace {

constexpr double kLeft = 92;   // room for the panels' labels
constexpr double kRight = 86;  // room for the spectrogram's level scale
constexpr double kWidth = kLeft + PlotRecorder::kColumns + kRight;
constexpr double kTitleHeight = 46;
constexpr double kWaveHeight = 110;
constexpr double kGap = 14;
constexpr double kScoreHeight = 150;
constexpr double kAxisHeight = 74;
// The four gaps are one below each waveform, an extra one above the spectrogram and one below it;
// the time axis adjoins the score directly. The sum is 766 pixels, and a panel added to
// PlotPainter's constructor has to be added here too.
constexpr double kHeight = kTitleHeight + 2 * kWaveHeight + PlotRecorder::kRows + kScoreHeight + 4 * kGap + kAxisHeight;
// Levels shown, in dB relative to full scale: quieter is drawn as black.
constexpr double kQuietestDb = -100.0;

struct Colour {
    double r, g, b;
};

const Colour kInk = {0.13, 0.13, 0.15};
const Colour kGrid = {0.86, 0.86, 0.88};
const Colour kWave = {0.16, 0.38, 0.67};
const Colour kNote = {0.13, 0.55, 0.27};
// Also used for the full-scale lines of a waveform panel, besides the key-offs.
const Colour kNoteOff = {0.80, 0.20, 0.18};
const Colour kSet = {0.18, 0.42, 0.85};
const Colour kControl = {0.90, 0.55, 0.10};
const Colour kAllOff = {0.45, 0.45, 0.48};
const Colour kBend = {0.55, 0.20, 0.70};

// A rectangle of the picture: left, top, width, height.
struct Box {
    double x, y, w, h;
};

// Thin helpers over a cairo context that it borrows and never destroys. The colour set last stays
// in force for every later line, fill, frame and text, so callers set it before each group of
// shapes.
class Painter {
public:
    explicit Painter(cairo_t* cairo) : fCairo(cairo) {}

    void colour(const Colour& c, double alpha = 1.0) { cairo_set_source_rgba(fCairo, c.r, c.g, c.b, alpha); }
    void line(double x0, double y0, double x1, double y1, double width = 1.0)
    {
        // Cairo centres a stroke on its path. Callers therefore pass coordinates ending in .5 for
        // one-pixel lines, which then cover one pixel row or column instead of half-shading two.
        cairo_set_line_width(fCairo, width);
        cairo_move_to(fCairo, x0, y0);
        cairo_line_to(fCairo, x1, y1);
        cairo_stroke(fCairo);
    }
    void fill(const Box& box)
    {
        cairo_rectangle(fCairo, box.x, box.y, box.w, box.h);
        cairo_fill(fCairo);
    }
    void frame(const Box& box)
    {
        cairo_set_line_width(fCairo, 1.0);
        // Moved in by half a pixel, so that the stroke covers the box's own outermost pixels and
        // nothing outside it.
        cairo_rectangle(fCairo, box.x + 0.5, box.y + 0.5, box.w - 1, box.h - 1);
        cairo_stroke(fCairo);
    }
    // Text at x (its left, centre or right edge as `align` is 0, 0.5 or 1)
    // with its middle at y.
    double text(const std::string& text, double x, double y, double size, double align = 0.0, bool bold = false)
    {
        // Font and size must be set before measuring, as the extents depend on both.
        cairo_select_font_face(fCairo, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(fCairo, size);
        cairo_text_extents_t extents;
        cairo_text_extents(fCairo, text.c_str(), &extents);
        // The bearing is the offset from the baseline to the top of the ink, negative for ink
        // above it. With a bearing of -8 and a height of 8 the baseline lands at y + 4, and the
        // ink runs from y - 4 to y + 4.
        cairo_move_to(fCairo, x - align * extents.x_advance, y - extents.y_bearing - extents.height / 2);
        cairo_show_text(fCairo, text.c_str());
        // The advance lets drawLegend() place the next entry after this one.
        return extents.x_advance;
    }
    // Text turned a quarter to the left, centred on (x, y).
    void sideways(const std::string& label, double x, double y, double size)
    {
        cairo_save(fCairo);
        // The origin is moved before turning, so that the label turns about (x, y); the other way
        // round the offset itself would be turned. Save and restore keep the rotation from
        // reaching later drawing.
        cairo_translate(fCairo, x, y);
        cairo_rotate(fCairo, -M_PI / 2);
        text(label, 0, 0, size, 0.5);
        cairo_restore(fCairo);
    }
    cairo_t* get() const { return fCairo; }

private:
    cairo_t* fCairo;
};

// The format must hold exactly one conversion, and it must take a double. A result longer than 63
// characters is cut off.
std::string formatNumber(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A tick step of 1, 2 or 5 times a power of ten giving at most `most` ticks.
double tickStep(double span, int most)
{
    // The span must be above zero for the logarithm. A span of 3 with at most 12 steps gives a
    // rough step of 0.25 and a power of 0.1; 0.1 and 0.2 are too small, so the step is 0.5.
    const double rough = span / most;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= rough) return factor * power;
    // Reached only if rounding in the logarithm or the power leaves ten times the power just short
    // of the rough step.
    return 10.0 * power;
}

// Lays out the panels once, in the constructor, and then draws them from top to bottom. It holds a
// reference to the recorder and borrows the context, so both must outlive it, and the recorder's
// spectra must be finished before draw().
class PlotPainter {
public:
    PlotPainter(cairo_t* cairo, const PlotRecorder& recorder)
        : fPaint(cairo), fRecorder(recorder), fSeconds(static_cast<double>(recorder.frames()) / recorder.rate())
    {
        double top = kTitleHeight;
        for (Box& wave : fWave) {
            wave = {kLeft, top, PlotRecorder::kColumns, kWaveHeight};
            top += kWaveHeight + kGap;
        }
        top += kGap;
        fSpectrogram = {kLeft, top, PlotRecorder::kColumns, PlotRecorder::kRows};
        top += PlotRecorder::kRows + kGap;
        fScore = {kLeft, top, PlotRecorder::kColumns, kScoreHeight};
    }

    void draw(const std::vector<TimedEvent>& events, const std::string& input, const std::string& score)
    {
        fPaint.colour({1, 1, 1});
        fPaint.fill({0, 0, kWidth, kHeight});
        drawTitle(input, score);
        // The grid goes in before the panels so that their contents cover it. This step also sets
        // fTick, which drawTimeAxis() needs to put its labels under the same lines.
        drawTimeGrid();
        for (int c = 0; c < 2; ++c) drawWave(c);
        drawSpectrogram();
        drawScore(events);
        drawTimeAxis(events);
    }

private:
    double xAtFrame(long frame) const
    {
        // The scale by which add() assigns columns, but without rounding down, so an event lines
        // up with the waveform column it happened in.
        return kLeft + static_cast<double>(frame) * PlotRecorder::kColumns / static_cast<double>(fRecorder.frames());
    }
    double xAtSecond(double second) const { return kLeft + second / fSeconds * PlotRecorder::kColumns; }

    void drawTitle(const std::string& input, const std::string& score)
    {
        fPaint.colour(kInk);
        fPaint.text(formatNumber("orvik_render: %.3f s", fSeconds) + " at " + std::to_string(fRecorder.rate()) + " Hz",
                    kLeft, 16, 15, 0.0, true);
        fPaint.colour(kInk, 0.75);
        fPaint.text("input: " + input + "    score: " + score, kLeft, 35, 11.5);
    }

    void drawTimeGrid()
    {
        fTick = tickStep(fSeconds, 12);
        const double bottom = fScore.y + fScore.h;
        fPaint.colour(kGrid);
        // The small allowance keeps a tick that falls on the very end: for 0.3 s the step is 0.05,
        // and 6 * 0.05 comes out just above 0.3 in floating point. Multiplying afresh for each
        // tick also avoids a growing rounding error.
        for (int tick = 0; tick * fTick <= fSeconds + 1e-9; ++tick) {
            const double x = std::round(xAtSecond(tick * fTick)) + 0.5;
            fPaint.line(x, kTitleHeight, x, bottom);
        }
    }

    void drawWave(int channel)
    {
        const Box& box = fWave[channel];
        double peak = 1e-3;  // silence is drawn on the scale of a quiet signal
        for (int x = 0; x < PlotRecorder::kColumns; ++x) {
            const PlotRecorder::Envelope& e = fRecorder.envelope(channel, x);
            if (!e.empty) peak = std::max({peak, std::fabs(double{e.low}), std::fabs(double{e.high})});
        }
        // The channel's own peak fills the panel, however quiet it is.
        const double scale = tickStep(peak, 1);
        const double middle = box.y + box.h / 2;
        const double half = box.h / 2 - 3;
        auto y = [&](double v) { return middle - v / scale * half; };
        fPaint.colour(kGrid);
        fPaint.line(box.x, std::round(middle) + 0.5, box.x + box.w, std::round(middle) + 0.5);
        if (scale > 1.0) {  // full scale, where an integer format clips
            fPaint.colour(kNoteOff, 0.5);
            for (double v : {1.0, -1.0})
                fPaint.line(box.x, std::round(y(v)) + 0.5, box.x + box.w, std::round(y(v)) + 0.5);
        }
        fPaint.colour(kWave);
        for (int x = 0; x < PlotRecorder::kColumns; ++x) {
            const PlotRecorder::Envelope& e = fRecorder.envelope(channel, x);
            if (e.empty) continue;
            // Pixel rows count downwards, so the high value gives the top edge. The bar is at
            // least one pixel tall, or a column of constant signal, silence included, would
            // vanish.
            const double top = y(e.high), bottom = std::max(y(e.low), top + 1.0);
            fPaint.fill({box.x + x, top, 1.0, bottom - top});
        }
        fPaint.colour(kInk, 0.35);
        fPaint.frame(box);
        fPaint.colour(kInk);
        fPaint.text(formatNumber("%+g", scale), box.x - 6, box.y + 6, 10, 1.0);
        fPaint.text("0", box.x - 6, middle, 10, 1.0);
        fPaint.text(formatNumber("%+g", -scale), box.x - 6, box.y + box.h - 6, 10, 1.0);
        fPaint.sideways("channel " + std::to_string(channel), 22, middle, 11.5);
    }

    static void levelColour(double db, unsigned char rgb[3])
    {
        // From black through violet, red and orange to pale yellow.
        static const Colour kStops[] = {
            {0.00, 0.00, 0.02}, {0.25, 0.06, 0.43}, {0.71, 0.21, 0.40}, {0.98, 0.55, 0.16}, {0.99, 0.98, 0.75}};
        // Maps -100 to 0 dB onto 0 to 4, one unit for each step between neighbouring colours. At
        // -60 dB this gives 1.6, which is six tenths of the way from the second colour to the
        // third.
        const double t = std::clamp((db - kQuietestDb) / -kQuietestDb, 0.0, 1.0) * 4.0;
        // Held to 3 so that full scale, where t is 4, blends wholly to the last colour instead of
        // reading past the table.
        const int i = std::min(3, static_cast<int>(t));
        const double f = t - i;
        const Colour& a = kStops[i];
        const Colour& b = kStops[i + 1];
        rgb[0] = static_cast<unsigned char>(std::lround(255 * (a.r + f * (b.r - a.r))));
        rgb[1] = static_cast<unsigned char>(std::lround(255 * (a.g + f * (b.g - a.g))));
        rgb[2] = static_cast<unsigned char>(std::lround(255 * (a.b + f * (b.b - a.b))));
    }

    // Paints a surface of `width` by `height` pixels, `pixel(x, y, rgb)`
    // giving each its colour, at the box's corner.
    template <typename Pixel>
    void paintPixels(const Box& box, int width, int height, Pixel pixel)
    {
        const std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
        // Cairo requires a flush before its pixels are touched directly and a dirty mark
        // afterwards, or it may go on using stale contents.
        cairo_surface_flush(surface.get());
        unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        // Cairo gives no pixel data for a surface it could not create; the panel is then left
        // unpainted.
        if (!data) return;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char rgb[3];
                pixel(x, y, rgb);
                // RGB24 is a native-endian 32-bit word: 0x00RRGGBB.
                auto* word = reinterpret_cast<uint32_t*>(data + std::ptrdiff_t{y} * stride) + x;
                *word = (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
            }
        cairo_surface_mark_dirty(surface.get());
        cairo_set_source_surface(fPaint.get(), surface.get(), box.x, box.y);
        cairo_paint(fPaint.get());
    }

    void drawSpectrogram()
    {
        const Box& box = fSpectrogram;
        paintPixels(box, PlotRecorder::kColumns, PlotRecorder::kRows, [&](int x, int y, unsigned char rgb[3]) {
            // Picture rows count from the top and spectrogram rows from the bottom, hence the
            // flip: y 0 shows row 219.
            levelColour(fRecorder.level(x, PlotRecorder::kRows - 1 - y), rgb);
        });
        fPaint.colour(kInk, 0.35);
        fPaint.frame(box);
        // Frequencies on the logarithmic scale of the rows.
        const double low = fRecorder.rowFrequency(0), high = fRecorder.rowFrequency(PlotRecorder::kRows);
        for (double hz : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
            if (hz < low || hz > high) continue;
            // The inverse of rowFrequency(), so labels meet the rows they name. With a range of 40
            // to 20000 Hz, 200 Hz lies at log 5 / log 500, or 0.26 of the height, about 57 pixels
            // above the bottom.
            const double y = box.y + box.h - std::log(hz / low) / std::log(high / low) * box.h;
            fPaint.colour(kInk);
            fPaint.line(box.x - 4, std::round(y) + 0.5, box.x, std::round(y) + 0.5);
            fPaint.text(hz >= 1000 ? formatNumber("%gk", hz / 1000) : formatNumber("%g", hz), box.x - 6, y, 10, 1.0);
        }
        fPaint.sideways("frequency (Hz)", 22, box.y + box.h / 2, 11.5);
        drawLevelScale();
    }

    void drawLevelScale()
    {
        const Box bar = {fSpectrogram.x + fSpectrogram.w + 14, fSpectrogram.y, 14, fSpectrogram.h};
        // The bar uses the same colour function as the spectrogram, so the two cannot drift apart.
        // Its first pixel row is 0 dB and its last exactly kQuietestDb, which is why it divides by
        // one less than the height.
        paintPixels(bar, static_cast<int>(bar.w), static_cast<int>(bar.h),
                    [&](int, int y, unsigned char rgb[3]) { levelColour(kQuietestDb * y / (bar.h - 1), rgb); });
        fPaint.colour(kInk);
        for (int step = 0; - 20.0 * step >= kQuietestDb; ++step) {
            const double db = step == 0 ? 0.0 : -20.0 * step;  // "0", not "-0"
            fPaint.text(formatNumber("%g", db), bar.x + bar.w + 4, bar.y + db / kQuietestDb * bar.h, 10);
        }
        fPaint.text("dBFS", bar.x + bar.w + 4, bar.y + bar.h + 10, 10);
    }

    // Key-ons and key-offs as a piano roll (with what the sustain pedal
    // holds after them), the pitch wheel as a curve over it, every other
    // event as a line with its name.
    void drawScore(const std::vector<TimedEvent>& events)
    {
        const Box& box = fScore;
        int lowPitch = 127, highPitch = 0;
        for (const TimedEvent& timed : events)
            if (timed.event.kind == ScoreEvent::Kind::NoteOn || timed.event.kind == ScoreEvent::Kind::NoteOff) {
                lowPitch = std::min(lowPitch, timed.event.number);
                highPitch = std::max(highPitch, timed.event.number);
            }
        // The starting values are crossed over, so they remain so only when the score has no
        // key-on or key-off. An octave around A4 is shown then.
        if (lowPitch > highPitch) lowPitch = 57, highPitch = 69;
        lowPitch = std::max(0, lowPitch - 2);
        highPitch = std::min(127, highPitch + 2);
        // Counts both end rows. A score with a single pitch gets two spare rows on each side, five
        // in all, each 30 pixels high.
        const double rowHeight = box.h / (highPitch - lowPitch + 1);
        auto yAt = [&](int pitch) { return box.y + (highPitch - pitch) * rowHeight; };

        // Every C has a line and its name; a roll of few rows names each row.
        static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        for (int pitch = lowPitch; pitch <= highPitch; ++pitch) {
            const bool c = pitch % 12 == 0;
            if (c) {
                fPaint.colour(kGrid);
                // The line runs along the lower edge of the C's row, the border with the B below.
                const double y = std::round(yAt(pitch) + rowHeight) + 0.5;
                fPaint.line(box.x, y, box.x + box.w, y);
            }
            if (!c && rowHeight < 11) continue;
            fPaint.colour(kInk, c ? 1.0 : 0.6);
            // Numbered so that pitch 60 is C4.
            fPaint.text(kNames[pitch % 12] + std::to_string(pitch / 12 - 1), box.x - 6, yAt(pitch) + rowHeight / 2,
                        rowHeight < 11 ? 10 : std::min(10.0, rowHeight - 1), 1.0);
        }
        drawNotes(events, yAt, rowHeight);
        drawBends(events);
        drawMarks(events);
        fPaint.colour(kInk, 0.35);
        fPaint.frame(box);
        fPaint.colour(kInk);
        fPaint.sideways("score (pitch)", 22, box.y + box.h / 2, 11.5);
    }

    // Walks the events once, in time order, keeping the open notes in two maps. A key-on opens a
    // bar; its key-off draws it and, with the pedal down, moves the pitch to the held map, which
    // is drawn when the pedal rises. A pitch struck again first closes what it has open, so each
    // map needs just one start per pitch.
    template <typename PitchY>
    void drawNotes(const std::vector<TimedEvent>& events, PitchY yAt, double rowHeight)
    {
        const double barHeight = std::max(2.0, rowHeight - 1.0);
        std::map<int, long> sounding;  // pitch: frame of its key-on
        std::map<int, long> held;      // pitch: frame of its key-off, the pedal down
        bool pedalDown = false;
        auto bar = [&](int pitch, long from, long to) {
            // Very short notes still get two pixels. The opaque strip at the left edge marks the
            // key-on, which separates repeated notes that touch.
            const double x0 = xAtFrame(from), x1 = std::max(xAtFrame(to), x0 + 2.0);
            fPaint.colour(kNote, 0.75);
            fPaint.fill({x0, yAt(pitch) + (rowHeight - barHeight) / 2, x1 - x0, barHeight});
            fPaint.colour(kNote);
            fPaint.fill({x0, yAt(pitch) + (rowHeight - barHeight) / 2, 1.5, barHeight});
        };
        // What the pedal holds: a pale bar, half as high, up to its release.
        auto heldBar = [&](int pitch, long from, long to) {
            const double x0 = xAtFrame(from), x1 = std::max(xAtFrame(to), x0 + 1.0);
            fPaint.colour(kNote, 0.35);
            fPaint.fill({x0, yAt(pitch) + (rowHeight - barHeight / 2) / 2, x1 - x0, barHeight / 2});
        };
        auto releaseHeld = [&](long frame) {
            for (const auto& [pitch, from] : held) heldBar(pitch, from, frame);
            held.clear();
        };
        for (const TimedEvent& timed : events) {
            const ScoreEvent& event = timed.event;
            if (event.kind == ScoreEvent::Kind::NoteOn) {
                if (sounding.count(event.number)) bar(event.number, sounding[event.number], timed.frame);
                const auto again = held.find(event.number);
                if (again != held.end()) {
                    heldBar(event.number, again->second, timed.frame);
                    held.erase(again);
                }
                sounding[event.number] = timed.frame;
            } else if (event.kind == ScoreEvent::Kind::NoteOff) {
                const auto on = sounding.find(event.number);
                // The end of a note too short to show one is left to its tick.
                bool marked = true;
                if (on != sounding.end()) {
                    bar(event.number, on->second, timed.frame);
                    // Below four pixels the red end would hide most of the bar. In a render of 10
                    // s a pixel is 10 ms, so notes under 40 ms go without it. A key-off with no
                    // open note keeps its mark, having no bar to hide.
                    marked = xAtFrame(timed.frame) - xAtFrame(on->second) >= 4.0;
                    sounding.erase(on);
                    if (pedalDown) held.emplace(event.number, timed.frame);
                }
                if (!marked) continue;
                fPaint.colour(kNoteOff);
                fPaint.fill(
                    {xAtFrame(timed.frame) - 1.5, yAt(event.number) + (rowHeight - barHeight) / 2, 1.5, barHeight});
            } else if (event.kind == ScoreEvent::Kind::Control && event.number == 64) {
                // Controller 64 is the MIDI sustain pedal, down from value 64 upwards. Notes still
                // keyed when it rises stay in the sounding map and are not cut.
                pedalDown = event.value >= 64;
                if (!pedalDown) releaseHeld(timed.frame);
            } else if (event.kind == ScoreEvent::Kind::AllNotesOff ||
                       (event.kind == ScoreEvent::Kind::Control && (event.number == 120 || event.number == 123))) {
                // MIDI controllers 120 (all sound off) and 123 (all notes off) end the sounding
                // and held notes just as the score's own event does. The pedal's state is left
                // alone, so later key-offs are held if it is still down.
                for (const auto& [pitch, from] : sounding) bar(pitch, from, timed.frame);
                sounding.clear();
                releaseHeld(timed.frame);
            }
        }
        // Notes never released, and those still held by the pedal, run to the end of the render.
        for (const auto& [pitch, from] : sounding) bar(pitch, from, fRecorder.frames());
        releaseHeld(fRecorder.frames());
    }

    // The wheel's position as steps over the whole score: the middle line
    // is the centre, the top and bottom edges its ends. Drawn only when the
    // score moves it.
    void drawBends(const std::vector<TimedEvent>& events)
    {
        const Box& box = fScore;
        const auto isBend = [](const TimedEvent& timed) { return timed.event.kind == ScoreEvent::Kind::PitchBend; };
        if (std::none_of(events.begin(), events.end(), isBend)) return;
        // The wheel is a 14-bit value with 8192 at rest. Half the panel less one pixel is 74, so
        // 12288, halfway up, is drawn 37 pixels above the middle.
        const auto yAt = [&](int wheel) { return box.y + box.h / 2 - (wheel - 8192) / 8192.0 * (box.h / 2 - 1); };
        fPaint.colour(kBend, 0.3);
        fPaint.line(box.x, yAt(8192), box.x + box.w, yAt(8192));
        fPaint.colour(kBend);
        double x = box.x, y = yAt(8192);
        for (const TimedEvent& timed : events) {
            if (!isBend(timed)) continue;
            const double nextX = xAtFrame(timed.frame), nextY = yAt(timed.event.value);
            // The wheel keeps its position until the next event, so each one draws the old level
            // up to its time and then a vertical jump. The first stretch starts from the centre.
            fPaint.line(x, y, nextX, y, 1.5);
            fPaint.line(nextX, y, nextX, nextY, 1.5);
            x = nextX;
            y = nextY;
        }
        fPaint.line(x, y, box.x + box.w, y, 1.5);
    }

    // Sets, controllers and all-notes-off; their names while they are few
    // enough to read.
    void drawMarks(const std::vector<TimedEvent>& events)
    {
        constexpr int kMostNamed = 24;
        // Counted beforehand, because whether names are shown depends on the total: with 24 marks
        // all are named, with 25 none.
        int marks = 0;
        for (const TimedEvent& timed : events) {
            const ScoreEvent::Kind kind = timed.event.kind;
            marks += kind == ScoreEvent::Kind::Set || kind == ScoreEvent::Kind::Control ||
                     kind == ScoreEvent::Kind::AllNotesOff;
        }
        int named = 0;
        for (const TimedEvent& timed : events) {
            const ScoreEvent& event = timed.event;
            std::string name;
            switch (event.kind) {
                case ScoreEvent::Kind::Set:
                    fPaint.colour(kSet);
                    name = "set " + event.name + " " + formatNumber("%g", event.amount);
                    break;
                case ScoreEvent::Kind::Control:
                    fPaint.colour(kControl);
                    name = "cc " + std::to_string(event.number) + " " + std::to_string(event.value);
                    break;
                case ScoreEvent::Kind::AllNotesOff:
                    fPaint.colour(kAllOff);
                    name = event.hard ? "all notes off, hard" : "all notes off";
                    break;
                // Leaves the switch and the rest of the loop body, so notes and bends draw no line
                // here.
                default: continue;
            }
            const double x = std::round(xAtFrame(timed.frame)) + 0.5;
            fPaint.line(x, fScore.y, x, fScore.y + fScore.h, 1.5);
            // Names cycle through three heights, 12 pixels apart, so that marks close together do
            // not write over each other.
            if (marks <= kMostNamed) fPaint.text(name, x + 3, fScore.y + 8 + 12 * (named++ % 3), 9.5);
        }
    }

    void drawTimeAxis(const std::vector<TimedEvent>& events)
    {
        const double top = fScore.y + fScore.h;
        // Every key-on and key-off as a tick under the score.
        for (const TimedEvent& timed : events) {
            const bool on = timed.event.kind == ScoreEvent::Kind::NoteOn;
            if (!on && timed.event.kind != ScoreEvent::Kind::NoteOff) continue;
            fPaint.colour(on ? kNote : kNoteOff, 0.8);
            const double x = std::round(xAtFrame(timed.frame)) + 0.5;
            // Key-ons take the upper four pixels and key-offs the four below, so both remain
            // visible when they share a frame.
            fPaint.line(x, top + (on ? 1 : 5), x, top + (on ? 5 : 9));
        }
        fPaint.colour(kInk);
        for (int tick = 0; tick * fTick <= fSeconds + 1e-9; ++tick) {
            const double x = std::round(xAtSecond(tick * fTick)) + 0.5;
            fPaint.line(x, top + 10, x, top + 15);
            fPaint.text(formatNumber("%g", tick * fTick), x, top + 23, 10, 0.5);
        }
        fPaint.text("time (s)", kLeft + PlotRecorder::kColumns / 2.0, top + 38, 11.5, 0.5);
        drawLegend(top + 54);
    }

    void drawLegend(double y)
    {
        double x = kLeft;
        const std::pair<Colour, const char*> entries[] = {{kWave, "waveform (min/max)"},
                                                          {kNote, "key-on, note (pale: held by the pedal)"},
                                                          {kNoteOff, "key-off"},
                                                          {kSet, "set"},
                                                          {kControl, "cc"},
                                                          {kAllOff, "all notes off"},
                                                          {kBend, "pitch wheel"}};
        for (const auto& [colour, name] : entries) {
            fPaint.colour(colour);
            fPaint.fill({x, y - 4, 10, 8});
            fPaint.colour(kInk);
            // Each entry takes 14 pixels for its swatch and the space beside it, the measured
            // width of its name, and 18 pixels before the next.
            x += 14 + fPaint.text(name, x + 14, y, 10) + 18;
        }
    }

    Painter fPaint;
    const PlotRecorder& fRecorder;
    double fSeconds;
    double fTick = 1.0;
    Box fWave[2] = {};
    Box fSpectrogram = {};
    Box fScore = {};
};

}  // namespace

// fontconfig, which cairo asks for the picture's font, keeps what it loaded
// until the process ends, some of it no longer pointed to: the library's
// way, not a leak of the tool's. LeakSanitizer reads this list of what not
// to report (in builds with AddressSanitizer only), from the executable's
// exported symbols.
#if defined(__SANITIZE_ADDRESS__)
#define ORVIK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse the call, even behind a defined() check on the same line.
#define ORVIK_LEAK_CHECKED 1
#endif
#endif
#ifdef ORVIK_LEAK_CHECKED
// C linkage keeps the name unmangled, which is how the sanitizer's runtime finds the function.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

namespace {

// The PNG file cairo writes through, so that a failure says why: the
// first failing write's cause, else the flush's and close's.
class PngFile {
public:
    explicit PngFile(const std::string& path) : fFile(std::fopen(path.c_str(), "wb"))
    {
        // Kept at once, before another call can change errno. A failed open also makes write()
        // refuse data, so the null file is never written to.
        if (!fFile) fError = errno;
    }
    ~PngFile()
    {
        if (fFile) std::fclose(fFile);
    }
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;

    // The callback cairo calls with each piece of the PNG; the closure is the PngFile given along
    // with it. Once an error is recorded, further pieces are refused, which preserves the first
    // cause.
    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length)
    {
        auto* file = static_cast<PngFile*>(closure);
        if (file->fError) return CAIRO_STATUS_WRITE_ERROR;
        if (std::fwrite(data, 1, length, file->fFile) == length) return CAIRO_STATUS_SUCCESS;
        // A short write need not set errno. EIO stands in then, since a zero here would count as
        // success in close().
        file->fError = errno ? errno : EIO;
        return CAIRO_STATUS_WRITE_ERROR;
    }

    // An empty text when every byte reached the file.
    std::string close()
    {
        if (fFile) {
            // fclose() writes out what is still buffered, so a full disk may show only here. An
            // earlier error takes precedence, and clearing the pointer stops the destructor from
            // closing the file twice.
            const int closed = std::fclose(fFile);
            if (closed != 0 && !fError) fError = errno;
            fFile = nullptr;
        }
        return fError ? std::generic_category().message(fError) : "";
    }

private:
    std::FILE* fFile;
    int fError = 0;
};

}  // namespace

std::string PlotRecorder::write(const std::string& path, const std::vector<TimedEvent>& events,
                                const std::string& input, const std::string& score)
{
    // The columns near the end still lack their spectra, because their windows reach past the last
    // frame.
    finishSpectra();
    const std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth), static_cast<int>(kHeight)),
        cairo_surface_destroy);
    const std::unique_ptr<cairo_t, void (*)(cairo_t*)> cairo(cairo_create(surface.get()), cairo_destroy);
    PlotPainter(cairo.get(), *this).draw(events, input, score);
    // A cairo context keeps its first error and ignores the drawing calls that follow, so one
    // check after all the drawing is enough. It also covers a surface that could not be created,
    // and it comes before the file is opened, so a failed drawing leaves the path untouched.
    const cairo_status_t drawn = cairo_status(cairo.get());
    if (drawn != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(drawn);
    PngFile file(path);
    // Cleared so that a failing write which sets no errno is not blamed on an older error. The
    // result of opening the file is already stored in the PngFile.
    errno = 0;
    const cairo_status_t written = cairo_surface_write_to_png_stream(surface.get(), PngFile::write, &file);
    // Closed before the result is judged, as the final flush may fail too. The file's own error
    // comes first because it names the cause, where cairo would report just a write error; cairo's
    // status still covers failures of its own, such as running out of memory.
    const std::string error = file.close();
    if (!error.empty()) return error;
    return written == CAIRO_STATUS_SUCCESS ? "" : cairo_status_to_string(written);
}
