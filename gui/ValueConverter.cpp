/*
 * Fixes each segment's slope and offset at construction, then builds the logarithmic and
 * exponential scales by transforming zone values on the way into and out of the inherited linear
 * map.
 */
#include "gui/ValueConverter.h"

#include <algorithm>
#include <cmath>

Segment::Segment(double a, double b, double y1, double y2)
    : fLow(std::min(a, b)), fHigh(std::max(a, b)), fCoef(0.0), fOffset(0.0)
{
    if (a != b) {
        // Takes the points in their given order, not the sorted bounds: (10, 0, 1, 5) gives slope
        // -0.4 and offset 5, so 0 maps to 5.
        fCoef = (y2 - y1) / (b - a);
        fOffset = y1 - a * fCoef;
    } else {
        fOffset = (y1 + y2) * 0.5;
    }
}

// ---- logarithmic and exponential scales ------------------------------------

namespace {

double flooredLog(double x)
{
    return std::log(std::max(x, LogValueConverter::kFloor));
}

}  // namespace

LogValueConverter::LogValueConverter(double uiLow, double uiHigh, double zoneLow, double zoneHigh)
    : LinearValueConverter(uiLow, uiHigh, flooredLog(zoneLow), flooredLog(zoneHigh))
{}

double LogValueConverter::ui2orvik(double x)
{
    // With UI 0 to 1 and zone 1 to 100, 0.5 gives exp(2.303), about 10.
    return std::exp(LinearValueConverter::ui2orvik(x));
}

double LogValueConverter::orvik2ui(double x)
{
    return LinearValueConverter::orvik2ui(flooredLog(x));
}

ExpValueConverter::ExpValueConverter(double uiLow, double uiHigh, double zoneLow, double zoneHigh)
    : LinearValueConverter(uiLow, uiHigh, std::exp(zoneLow), std::exp(zoneHigh))
{}

double ExpValueConverter::ui2orvik(double x)
{
    return std::log(LinearValueConverter::ui2orvik(x));
}

double ExpValueConverter::orvik2ui(double x)
{
    return LinearValueConverter::orvik2ui(std::exp(x));
}
