/*
 * Holds all four curves for the control's lifetime and routes calls through the current index, so
 * changing curve needs no allocation.
 */
#include "gui/ZoneControl.h"

CurveZoneControl::CurveZoneControl(float* zone, int curve, double a1, double a2, double a3, double z1, double z2,
                                   double z3)
    : ZoneControl(zone), fCurve(curve)
{
    fValueConverters.reserve(4);
    // Push order defines the curve numbers; reordering these lines would change which curve a
    // caller's number selects.
    fValueConverters.push_back(std::make_unique<AccUpConverter>(a1, a2, a3, z1, z2, z3));
    fValueConverters.push_back(std::make_unique<AccDownConverter>(a1, a2, a3, z1, z2, z3));
    fValueConverters.push_back(std::make_unique<AccUpDownConverter>(a1, a2, a3, z1, z2, z3));
    fValueConverters.push_back(std::make_unique<AccDownUpConverter>(a1, a2, a3, z1, z2, z3));
}

CurveZoneControl::~CurveZoneControl() = default;

void CurveZoneControl::update(double value)
{
    UpdatableValueConverter* converter = fValueConverters[fCurve].get();
    if (converter->getActive()) *fZone = static_cast<float>(converter->ui2orvik(value));
}

void CurveZoneControl::setMappingValues(int curve, double a1, double a2, double a3, double z1, double z2, double z3)
{
    fValueConverters[curve]->setMappingValues(a1, a2, a3, z1, z2, z3);
    fCurve = curve;
}

void CurveZoneControl::getMappingValues(double& a1, double& a2, double& a3)
{
    fValueConverters[fCurve]->getMappingValues(a1, a2, a3);
}

void CurveZoneControl::setActive(bool on)
{
    // Every curve gets the flag, not just the current one, so a later setMappingValues that picks
    // another curve keeps the control's on or off state.
    for (const auto& converter : fValueConverters) converter->setActive(on);
}
