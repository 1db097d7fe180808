#pragma once
// Objects that tie a zone to a numeric map: sensor controls, which write a
// motion-sensor reading into their zone through a curve, and colour
// readers, which read their zone as a colour component. None owns its zone;
// the zone belongs to the DSP and must outlive them.
#include <memory>
#include <vector>

#include "gui/ValueConverter.h"

// A sensor control: update(reading) moves the zone. This base has no curve
// of its own: it leaves the zone, its arguments and references untouched
// and reports curve -1; every control the registry builds is a
// CurveZoneControl.
class ZoneControl {
public:
    explicit ZoneControl(float* zone) : fZone(zone) {}
    virtual ~ZoneControl() = default;
    ZoneControl(const ZoneControl&) = delete;
    ZoneControl& operator=(const ZoneControl&) = delete;

    virtual void update(double /*value*/) {}
    virtual void setMappingValues(int /*curve*/, double /*a1*/, double /*a2*/, double /*a3*/, double /*z1*/,
                                  double /*z2*/, double /*z3*/)
    {}
    virtual void getMappingValues(double& /*a1*/, double& /*a2*/, double& /*a3*/) {}
    virtual void setActive(bool /*on*/) {}
    virtual bool getActive() { return false; }
    virtual int getCurve() { return -1; }

    float* getZone() const { return fZone; }

protected:
    float* fZone;
};

// A sensor control with the four curves, numbered 0 to 3 in this order:
// AccUpConverter, AccDownConverter, AccUpDownConverter, AccDownUpConverter.
// All four are built from the same sensor points (a1, a2, a3) and zone
// values (z1, z2, z3); the current curve decides which one update uses.
//
// Curve numbers index the four curves unchecked: callers pass 0 to 3.
// getActive is the base's answer (false); it does not report the curves'
// flags.
class CurveZoneControl : public ZoneControl {
public:
    CurveZoneControl(float* zone, int curve, double a1, double a2, double a3, double z1, double z2, double z3);
    ~CurveZoneControl() override;

    // Stores the current curve's mapping of `value`, rounded to float, into
    // the zone; an inactive curve leaves the zone unchanged.
    void update(double value) override;
    // Rebuilds the mapping of `curve` only, then makes it the current curve.
    void setMappingValues(int curve, double a1, double a2, double a3, double z1, double z2, double z3) override;
    void getMappingValues(double& a1, double& a2, double& a3) override;
    // Switches all four curves on or off.
    void setActive(bool on) override;
    int getCurve() override { return fCurve; }

private:
    std::vector<std::unique_ptr<UpdatableValueConverter>> fValueConverters;
    int fCurve;
};

// Reads a zone as a colour component: the zone's range [low, high] stretched
// linearly over 0 to 255 and clamped; an empty range reads 127.5.
class ZoneReader {
public:
    ZoneReader(float* zone, double low, double high) : fZone(zone), fToColor(low, high, 0.0, 255.0) {}
    virtual ~ZoneReader() = default;
    ZoneReader(const ZoneReader&) = delete;
    ZoneReader& operator=(const ZoneReader&) = delete;

    // The component for the zone's current value, 0 to 255 (NaN stays NaN).
    double getColorComponent() const { return fToColor(static_cast<double>(*fZone)); }

private:
    float* fZone;
    Segment fToColor;
};
