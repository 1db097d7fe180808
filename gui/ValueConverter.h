#pragma once
// Numeric maps between a control's normalised UI scale and its zone's own
// scale (linear, logarithmic, exponential), and the three-point curves that
// map a motion-sensor reading onto a zone value and back.
//
// Everything here computes in double; zones are floats and are converted
// only where a value is stored. Nothing allocates after construction.

// A clamped linear map through (a, y1) and (b, y2). The input is clamped to
// the ordered bounds [min(a, b), max(a, b)] before the linear step, so a
// reversed range works in both directions. Equal input points never divide
// by zero: the map then yields the mean of its two outputs everywhere.
class Segment {
public:
    Segment(double a, double b, double y1, double y2);

    double operator()(double x) const
    {
        if (x < fLow) {
            x = fLow;
        } else if (fHigh < x) {
            x = fHigh;
        }
        return x * fCoef + fOffset;
    }

    double lowBound() const { return fLow; }
    double highBound() const { return fHigh; }

private:
    double fLow;
    double fHigh;
    double fCoef;
    double fOffset;
};

// A three-point curve: (a, y1) to (b, y2), then (b, y2) to (c, y3). Inputs
// strictly below the breakpoint b go through the first segment, all others
// (b itself included) through the second; each segment clamps on its own.
class SegmentPair {
public:
    SegmentPair(double a, double b, double c, double y1, double y2, double y3)
        : fFirst(a, b, y1, y2), fSecond(b, c, y2, y3), fBreakpoint(b)
    {}

    double operator()(double x) const { return x < fBreakpoint ? fFirst(x) : fSecond(x); }

    // The input points as the segments hold them: the first segment's low
    // bound, then the second segment's low and high bounds.
    void getInputPoints(double& a, double& b, double& c) const
    {
        a = fFirst.lowBound();
        b = fSecond.lowBound();
        c = fSecond.highBound();
    }

private:
    Segment fFirst;
    Segment fSecond;
    double fBreakpoint;
};

// Maps a value between the UI scale and the zone scale.
class ValueConverter {
public:
    virtual ~ValueConverter() = default;
    virtual double ui2orvik(double x) = 0;
    virtual double orvik2ui(double x) = 0;
};

// UI range [uiLow, uiHigh] onto zone range [zoneLow, zoneHigh], both ways,
// clamped. An empty zone range gives that bound one way and the UI range's
// middle the other.
class LinearValueConverter : public ValueConverter {
public:
    LinearValueConverter(double uiLow, double uiHigh, double zoneLow, double zoneHigh)
        : fUIToZone(uiLow, uiHigh, zoneLow, zoneHigh), fZoneToUI(zoneLow, zoneHigh, uiLow, uiHigh)
    {}
    ~LinearValueConverter() override = default;

    double ui2orvik(double x) override { return fUIToZone(x); }
    double orvik2ui(double x) override { return fZoneToUI(x); }

private:
    Segment fUIToZone;
    Segment fZoneToUI;
};

// Linear on the logarithm of the zone value: equal UI steps multiply the
// zone value by equal factors. Non-positive bounds and inputs are raised to
// the smallest positive normalised double before the logarithm, so a zone
// range starting at 0 still maps (its low end becomes about e^-708).
class LogValueConverter : public LinearValueConverter {
public:
    static constexpr double kFloor = 2.2250738585072014e-308;

    LogValueConverter(double uiLow, double uiHigh, double zoneLow, double zoneHigh);
    ~LogValueConverter() override = default;

    double ui2orvik(double x) override;
    double orvik2ui(double x) override;
};

// Linear on the exponential of the zone value. A bound above about 710
// overflows exp to infinity and the results are then not finite.
class ExpValueConverter : public LinearValueConverter {
public:
    ExpValueConverter(double uiLow, double uiHigh, double zoneLow, double zoneHigh);
    ~ExpValueConverter() override = default;

    double ui2orvik(double x) override;
    double orvik2ui(double x) override;
};

// A sensor curve: ui2orvik maps a sensor reading onto a zone value,
// orvik2ui maps a zone value back onto the sensor scale. Built from the
// sensor points a1 <= a2 <= a3 and the zone values z1 (low), z2 (middle),
// z3 (high). A sensor control switches it on and off through the active
// flag; it starts active, and rebuilding the mapping leaves the flag alone.
class UpdatableValueConverter : public ValueConverter {
public:
    UpdatableValueConverter() = default;
    ~UpdatableValueConverter() override = default;

    virtual void setMappingValues(double a1, double a2, double a3, double z1, double z2, double z3) = 0;
    // The sensor points of the sensor-to-zone curve.
    virtual void getMappingValues(double& a1, double& a2, double& a3) = 0;

    void setActive(bool on) { fActive = on; }
    bool getActive() const { return fActive; }

private:
    bool fActive = true;
};

// What the four sensor curves share: a three-point sensor-to-zone curve,
// and a way back that is a three-point curve too (monotone curves) or a
// straight line (curves that rise and fall).
template <typename ZoneToSensor>
class AccCurveConverter : public UpdatableValueConverter {
public:
    double ui2orvik(double x) override { return fSensorToZone(x); }
    double orvik2ui(double x) override { return fZoneToSensor(x); }
    void getMappingValues(double& a1, double& a2, double& a3) override { fSensorToZone.getInputPoints(a1, a2, a3); }

protected:
    AccCurveConverter(const SegmentPair& sensorToZone, const ZoneToSensor& zoneToSensor)
        : fSensorToZone(sensorToZone), fZoneToSensor(zoneToSensor)
    {}
    void setMappings(const SegmentPair& sensorToZone, const ZoneToSensor& zoneToSensor)
    {
        fSensorToZone = sensorToZone;
        fZoneToSensor = zoneToSensor;
    }

private:
    SegmentPair fSensorToZone;
    ZoneToSensor fZoneToSensor;
};

// Rises from z1 through z2 to z3 as the reading goes from a1 through a2 to a3.
class AccUpConverter : public AccCurveConverter<SegmentPair> {
public:
    AccUpConverter(double a1, double a2, double a3, double z1, double z2, double z3)
        : AccCurveConverter({a1, a2, a3, z1, z2, z3}, {z1, z2, z3, a1, a2, a3})
    {}
    void setMappingValues(double a1, double a2, double a3, double z1, double z2, double z3) override
    {
        setMappings({a1, a2, a3, z1, z2, z3}, {z1, z2, z3, a1, a2, a3});
    }
};

// Falls from z3 through z2 to z1 as the reading goes from a1 through a2 to a3.
class AccDownConverter : public AccCurveConverter<SegmentPair> {
public:
    AccDownConverter(double a1, double a2, double a3, double z1, double z2, double z3)
        : AccCurveConverter({a1, a2, a3, z3, z2, z1}, {z1, z2, z3, a3, a2, a1})
    {}
    void setMappingValues(double a1, double a2, double a3, double z1, double z2, double z3) override
    {
        setMappings({a1, a2, a3, z3, z2, z1}, {z1, z2, z3, a3, a2, a1});
    }
};

// Rises from z1 to z3 at a2, then falls back to z1 at a3; z2 plays no part.
// The curve has no inverse: orvik2ui is the straight line (z1, a1)-(z3, a3).
class AccUpDownConverter : public AccCurveConverter<Segment> {
public:
    AccUpDownConverter(double a1, double a2, double a3, double z1, double /*z2*/, double z3)
        : AccCurveConverter({a1, a2, a3, z1, z3, z1}, {z1, z3, a1, a3})
    {}
    void setMappingValues(double a1, double a2, double a3, double z1, double /*z2*/, double z3) override
    {
        setMappings({a1, a2, a3, z1, z3, z1}, {z1, z3, a1, a3});
    }
};

// Falls from z3 to z1 at a2, then rises back to z3 at a3; z2 plays no part.
// The curve has no inverse: orvik2ui is the straight line (z1, a1)-(z3, a3).
class AccDownUpConverter : public AccCurveConverter<Segment> {
public:
    AccDownUpConverter(double a1, double a2, double a3, double z1, double /*z2*/, double z3)
        : AccCurveConverter({a1, a2, a3, z3, z1, z3}, {z1, z3, a1, a3})
    {}
    void setMappingValues(double a1, double a2, double a3, double z1, double /*z2*/, double z3) override
    {
        setMappings({a1, a2, a3, z3, z1, z3}, {z1, z3, a1, a3});
    }
};
