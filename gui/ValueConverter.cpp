#include "gui/ValueConverter.h"

#include <algorithm>
#include <cmath>

Segment::Segment(double a, double b, double y1, double y2)
    : fLow(std::min(a, b)), fHigh(std::max(a, b)), fCoef(0.0), fOffset(0.0)
{
    if (a != b) {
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

} // namespace

LogValueConverter::LogValueConverter(double uiLow, double uiHigh, double zoneLow, double zoneHigh)
    : LinearValueConverter(uiLow, uiHigh, flooredLog(zoneLow), flooredLog(zoneHigh))
{
}

double LogValueConverter::ui2orvik(double x)
{
    return std::exp(LinearValueConverter::ui2orvik(x));
}

double LogValueConverter::orvik2ui(double x)
{
    return LinearValueConverter::orvik2ui(flooredLog(x));
}

ExpValueConverter::ExpValueConverter(double uiLow, double uiHigh, double zoneLow, double zoneHigh)
    : LinearValueConverter(uiLow, uiHigh, std::exp(zoneLow), std::exp(zoneHigh))
{
}

double ExpValueConverter::ui2orvik(double x)
{
    return std::log(LinearValueConverter::ui2orvik(x));
}

double ExpValueConverter::orvik2ui(double x)
{
    return LinearValueConverter::orvik2ui(std::exp(x));
}

// ---- sensor curves ---------------------------------------------------------
// Each curve rebuilds its mappings from the same six numbers in its
// constructor and in setMappingValues; getMappingValues always reports the
// sensor points of the sensor-to-zone curve.

AccUpConverter::AccUpConverter(double a1, double a2, double a3, double z1, double z2, double z3)
    : fSensorToZone(a1, a2, a3, z1, z2, z3), fZoneToSensor(z1, z2, z3, a1, a2, a3)
{
}

void AccUpConverter::setMappingValues(double a1, double a2, double a3, double z1, double z2, double z3)
{
    fSensorToZone = SegmentPair(a1, a2, a3, z1, z2, z3);
    fZoneToSensor = SegmentPair(z1, z2, z3, a1, a2, a3);
}

void AccUpConverter::getMappingValues(double& a1, double& a2, double& a3)
{
    fSensorToZone.getInputPoints(a1, a2, a3);
}

AccDownConverter::AccDownConverter(double a1, double a2, double a3, double z1, double z2, double z3)
    : fSensorToZone(a1, a2, a3, z3, z2, z1), fZoneToSensor(z1, z2, z3, a3, a2, a1)
{
}

void AccDownConverter::setMappingValues(double a1, double a2, double a3, double z1, double z2, double z3)
{
    fSensorToZone = SegmentPair(a1, a2, a3, z3, z2, z1);
    fZoneToSensor = SegmentPair(z1, z2, z3, a3, a2, a1);
}

void AccDownConverter::getMappingValues(double& a1, double& a2, double& a3)
{
    fSensorToZone.getInputPoints(a1, a2, a3);
}

AccUpDownConverter::AccUpDownConverter(double a1, double a2, double a3, double z1, double /*z2*/, double z3)
    : fSensorToZone(a1, a2, a3, z1, z3, z1), fZoneToSensor(z1, z3, a1, a3)
{
}

void AccUpDownConverter::setMappingValues(double a1, double a2, double a3, double z1, double /*z2*/, double z3)
{
    fSensorToZone = SegmentPair(a1, a2, a3, z1, z3, z1);
    fZoneToSensor = Segment(z1, z3, a1, a3);
}

void AccUpDownConverter::getMappingValues(double& a1, double& a2, double& a3)
{
    fSensorToZone.getInputPoints(a1, a2, a3);
}

AccDownUpConverter::AccDownUpConverter(double a1, double a2, double a3, double z1, double /*z2*/, double z3)
    : fSensorToZone(a1, a2, a3, z3, z1, z3), fZoneToSensor(z1, z3, a1, a3)
{
}

void AccDownUpConverter::setMappingValues(double a1, double a2, double a3, double z1, double /*z2*/, double z3)
{
    fSensorToZone = SegmentPair(a1, a2, a3, z3, z1, z3);
    fZoneToSensor = Segment(z1, z3, a1, a3);
}

void AccDownUpConverter::getMappingValues(double& a1, double& a2, double& a3)
{
    fSensorToZone.getInputPoints(a1, a2, a3);
}
