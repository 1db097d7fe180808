/*
 * Checks the registry that a DSP fills through the box, declare and add operations and that a host
 * then reads and writes by index. Metadata given to declare waits for the next add operation,
 * which uses it to pick a scale converter and to build sensor controls and screen colour readers.
 * Values live in the caller's floats, the zones, so a test can change a float and watch the
 * registry, or do the reverse. Faulty metadata is reported on standard error, which the tests
 * capture around the registration. Queries for absent parameters get neutral answers.
 */
#include "gui/APIUI.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <locale>
#include <string>
#include <vector>

#include "dsp/mydsp.h"
#include "support/RecordingUI.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// ---- numbering -------------------------------------------------------------

TEST(APIUITest, NumbersControlsInOrderAndSkipsBoxesAndSoundFiles)
{
    float a = 0, b = 0, c = 0;
    Soundfile* sound = nullptr;
    APIUI ui;
    EXPECT_EQ(ui.getParamsCount(), 0);

    // Box labels become path segments with their spaces turned into underscores, while a control's
    // label keeps its spaces. Once both boxes are closed the path is back at the root, so the
    // button ends up at /go.
    ui.openVerticalBox("Main Section");
    ui.addHorizontalSlider("first gain", &a, 0.5f, 0, 1, 0.1f);
    ui.addSoundfile("sample", "kick.wav", &sound);
    ui.openTabBox("inner");
    ui.addVerticalSlider("x", &b, 0, 0, 1, 0.1f);
    ui.closeBox();
    ui.closeBox();
    ui.addButton("go", &c);

    ASSERT_EQ(ui.getParamsCount(), 3);
    const char* paths[] = {"/Main_Section/first_gain", "/Main_Section/inner/x", "/go"};
    const char* labels[] = {"first gain", "x", "go"};
    float* zones[] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(ui.getParamAddress(i), paths[i]);
        EXPECT_STREQ(ui.getParamLabel(i), labels[i]);
        EXPECT_EQ(ui.getParamZone(i), zones[i]);
        EXPECT_EQ(ui.getParamIndex(paths[i]), i);
        EXPECT_EQ(ui.getParamIndex(labels[i]), i);
    }
    // Neither a sound file nor a box can be found by name. Had the sound file taken an index, x
    // would be number 2 and not 1.
    EXPECT_EQ(ui.getParamIndex("sample"), -1);
    EXPECT_EQ(ui.getParamIndex("/Main_Section"), -1);
}

TEST(APIUITest, DuplicateLabelsAndPathsEachTakeAnIndexWhileTheIndexesKeepTheLater)
{
    float z[4] = {};
    APIUI ui;
    ui.openVerticalBox("left");
    ui.addHorizontalSlider("gain", &z[0], 0, 0, 1, 0);
    ui.closeBox();
    ui.openVerticalBox("right");
    ui.addHorizontalSlider("gain", &z[1], 0, 0, 1, 0);
    ui.closeBox();
    // Same path twice, from two different trees.
    ui.openVerticalBox("a/b");
    ui.addHorizontalSlider("c", &z[2], 0, 0, 1, 0);
    ui.closeBox();
    ui.openVerticalBox("a");
    ui.addHorizontalSlider("b/c", &z[3], 0, 0, 1, 0);
    ui.closeBox();

    // A slash inside a label is kept as it is, so box a/b with c and box a with b/c both give
    // /a/b/c. Lookup by name finds the later one, index 3, but index 2 still answers with its own
    // path and zone. The label gain likewise leads to index 1, while the two full paths stay
    // distinct.
    EXPECT_EQ(ui.getParamsCount(), 4);
    EXPECT_EQ(ui.getParamIndex("gain"), 1);
    EXPECT_EQ(ui.getParamIndex("/left/gain"), 0);
    EXPECT_EQ(ui.getParamIndex("/right/gain"), 1);
    EXPECT_STREQ(ui.getParamAddress(2), "/a/b/c");
    EXPECT_STREQ(ui.getParamAddress(3), "/a/b/c");
    EXPECT_EQ(ui.getParamIndex("/a/b/c"), 3);
    EXPECT_EQ(ui.getParamZone(2), &z[2]);
}

TEST(APIUITest, IndexLookupTriesPathsBeforeLabels)
{
    float z[2] = {};
    APIUI ui;
    ui.addHorizontalSlider("a", &z[0], 0, 0, 1, 0);   // path "/a"
    ui.addHorizontalSlider("/a", &z[1], 0, 0, 1, 0);  // label "/a", path "//a"
    // The text /a is the path of index 0 and the label of index 1, so the order of the two
    // searches decides the answer. The second control can still be reached through its path //a.
    EXPECT_EQ(ui.getParamIndex("/a"), 0);
    EXPECT_EQ(ui.getParamIndex("//a"), 1);
    EXPECT_EQ(ui.getParamIndex("a"), 0);
    EXPECT_EQ(ui.getParamIndex("b"), -1);
    EXPECT_EQ(ui.getParamIndex(""), -1);
    EXPECT_EQ(ui.getParamIndex(nullptr), -1);
}

TEST(APIUITest, TheOscillatorRegistersFreqAndVolume)
{
    mydsp osc;
    osc.init(48000);
    APIUI ui;
    osc.buildUserInterface(&ui);

    ASSERT_EQ(ui.getParamsCount(), 2);
    EXPECT_STREQ(ui.getParamAddress(0), "/Oscillator/freq");
    EXPECT_EQ(ui.getParamMin(0), 20.0f);
    EXPECT_EQ(ui.getParamMax(0), 24000.0f);
    EXPECT_EQ(ui.getParamInit(0), 1000.0f);
    EXPECT_EQ(ui.getParamItemType(0), APIUI::HorizontalSlider);
    EXPECT_STREQ(ui.getMetadata(0, "unit"), "Hz");
    EXPECT_STREQ(ui.getParamAddress(1), "/Oscillator/volume");
    EXPECT_EQ(ui.getParamMin(1), -96.0f);
    EXPECT_EQ(ui.getParamMax(1), 0.0f);
    EXPECT_STREQ(ui.getMetadata(1, "unit"), "dB");
    // Adding a control does not write its zone, so these are the values already held by the
    // oscillator, read through the registered pointers.
    EXPECT_EQ(ui.getParamValue(0), 1000.0f);
    EXPECT_EQ(ui.getParamValue(1), -24.0f);
}

// ---- defaults of the add operations ---------------------------------------------

TEST(APIUITest, AddOperationsRegisterTheirDefaultsAndKinds)
{
    float z[9] = {};
    APIUI ui;
    ui.addButton("button", &z[0]);
    ui.addCheckButton("check", &z[1]);
    ui.addVerticalSlider("vslider", &z[2], 0.25f, -1, 2, 0.5f);
    ui.addHorizontalSlider("hslider", &z[3], 3, 1, 5, 0.25f);
    ui.addNumEntry("nentry", &z[4], -2, -4, 4, 2);
    ui.addHorizontalBargraph("hbar", &z[5], 0, 1);
    ui.addVerticalBargraph("vbar", &z[6], -96, 0);
    // Over 0 … 10 a float product would give 0.0100000007; the thousandth
    // is taken in double and rounded once, to 0.00999999978.
    ui.addHorizontalBargraph("hbar10", &z[7], 0, 10);
    // Over -96 … 0.1 the range is taken in float: 96.0999985 gives
    // 0.0960999951, where a range taken in double (96.1000000015) would
    // round to 0.0961000025.
    ui.addVerticalBargraph("vbar96.1", &z[8], -96, 0.1f);

    struct Expected {
        float init, min, max, step;
        APIUI::ItemType type;
    };
    // Buttons get the range 0 … 1 with a step of 1. A bargraph is given no initial value or step,
    // so it starts at its minimum and steps by a thousandth of its range.
    const Expected expected[] = {
        {0, 0, 1, 1, APIUI::Button},
        {0, 0, 1, 1, APIUI::CheckButton},
        {0.25f, -1, 2, 0.5f, APIUI::VerticalSlider},
        {3, 1, 5, 0.25f, APIUI::HorizontalSlider},
        {-2, -4, 4, 2, APIUI::NumEntry},
        {0, 0, 1, 0.001f, APIUI::HorizontalBargraph},
        {-96, -96, 0, static_cast<float>(96.0 * 0.001), APIUI::VerticalBargraph},
        {0, 0, 10, static_cast<float>(10.0 * 0.001), APIUI::HorizontalBargraph},
        {-96, -96, 0.1f, 0.0960999951f, APIUI::VerticalBargraph},
    };
    ASSERT_EQ(ui.getParamsCount(), 9);
    for (int i = 0; i < 9; ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(ui.getParamInit(i), e.init) << ui.getParamLabel(i);
        EXPECT_EQ(ui.getParamMin(i), e.min) << ui.getParamLabel(i);
        EXPECT_EQ(ui.getParamMax(i), e.max) << ui.getParamLabel(i);
        EXPECT_EQ(ui.getParamStep(i), e.step) << ui.getParamLabel(i);
        EXPECT_EQ(ui.getParamItemType(i), e.type) << ui.getParamLabel(i);
    }
    // These two show that the neighbouring formulas really give another float, so the step
    // comparisons in the loop can tell them apart.
    EXPECT_NE(ui.getParamStep(7), 10.0f * 0.001f);
    EXPECT_NE(ui.getParamStep(8), static_cast<float>((0.1f - -96.0) * 0.001));
    // The spy test below spells kinds as numbers from 0 to 6, so the order of the enumerators
    // matters.
    EXPECT_EQ(static_cast<int>(APIUI::Button), 0);
    EXPECT_EQ(static_cast<int>(APIUI::VerticalBargraph), 6);
}

// Every add operation reaches addParameter through the virtual table.
class AddParameterSpy : public APIUI {
public:
    std::vector<std::string> calls;
    // Records the call and registers nothing. Zone and step stay unnamed because the record leaves
    // them out; std::to_string writes the other floats with six decimals.
    void addParameter(const char* label, float*, float init, float min, float max, float, ItemType type) override
    {
        calls.push_back(std::string(label) + " " + std::to_string(static_cast<int>(type)) + " " + std::to_string(init) +
                        " " + std::to_string(min) + " " + std::to_string(max));
    }
};

TEST(APIUITest, AddOperationsGoThroughTheVirtualAddParameter)
{
    float z = 0;
    AddParameterSpy spy;
    // The calls go through the base type, so the override can be reached by virtual dispatch
    // alone.
    APIUI& ui = spy;
    ui.addButton("b", &z);
    ui.addCheckButton("c", &z);
    ui.addVerticalSlider("v", &z, 2, 1, 3, 1);
    ui.addHorizontalSlider("h", &z, 2, 1, 3, 1);
    ui.addNumEntry("n", &z, 2, 1, 3, 1);
    ui.addHorizontalBargraph("hb", &z, 1, 3);
    ui.addVerticalBargraph("vb", &z, 1, 3);
    const std::vector<std::string> expected = {
        "b 0 0.000000 0.000000 1.000000",  "c 1 0.000000 0.000000 1.000000", "v 2 2.000000 1.000000 3.000000",
        "h 3 2.000000 1.000000 3.000000",  "n 4 2.000000 1.000000 3.000000", "hb 5 1.000000 1.000000 3.000000",
        "vb 6 1.000000 1.000000 3.000000",
    };
    EXPECT_EQ(spy.calls, expected);
    EXPECT_EQ(ui.getParamsCount(), 0);  // the override registered nothing
}

// ---- metadata and scales -------------------------------------------------------

// Over 1 … 100 the ratio 0.5 lands at 50.5 (linear), 10 (logarithmic) or
// about 99.31 (exponential: ln of the middle of e … e^100).
const char* scaleAtHalf(APIUI& ui, int index)
{
    // This overwrites the zone, so use the helper where the old value no longer matters, and on a
    // range of 1 … 100 only. For the exponential scale, the middle of e and e^100 is practically
    // e^100 / 2, whose logarithm is 100 - 0.693 = 99.307.
    ui.setParamRatio(index, 0.5);
    const float v = ui.getParamValue(index);
    if (std::fabs(v - 50.5f) < 1e-3f) return "lin";
    if (std::fabs(v - 10.0f) < 1e-3f) return "log";
    if (std::fabs(v - static_cast<float>(100.0 + std::log(0.5))) < 1e-3f) return "exp";
    return "?";
}

TEST(APIUITest, ScaleMetadataPicksTheConverterForOneParameterOnly)
{
    struct Case {
        std::vector<const char*> scales;
        const char* expected;
    };
    // The last declaration before the add operation counts. Names are matched with their case, and
    // an unknown name such as linear still replaces an earlier log, which leaves the linear scale.
    const Case cases[] = {
        {{}, "lin"},
        {{"log"}, "log"},
        {{"exp"}, "exp"},
        {{"LOG"}, "lin"},
        {{"log", "exp"}, "exp"},
        {{"exp", "log"}, "log"},
        {{"log", "linear"}, "lin"},
    };
    for (const Case& c : cases) {
        float zones[2] = {};
        APIUI ui;
        for (const char* scale : c.scales) ui.declare(&zones[0], "scale", scale);
        ui.addHorizontalSlider("scaled", &zones[0], 1, 1, 100, 0);
        ui.addHorizontalSlider("next", &zones[1], 1, 1, 100, 0);
        EXPECT_STREQ(scaleAtHalf(ui, 0), c.expected) << (c.scales.empty() ? "none" : c.scales.back());
        EXPECT_STREQ(scaleAtHalf(ui, 1), "lin") << "the scale carried over";
    }
}

TEST(APIUITest, MetadataAttachesToTheNextParameterAcrossBoxes)
{
    float z[2] = {};
    APIUI ui;
    ui.declare(nullptr, "unit", "Hz");
    ui.declare(nullptr, "tooltip", "first");
    ui.declare(nullptr, "tooltip", "second");  // a later value replaces the earlier
    ui.declare(&z[1], "scale", "log");         // whichever zone it names
    ui.declare("author", "nobody");            // global metadata is not kept
    // Opening a box neither uses up nor clears what is waiting, so f receives the metadata
    // declared before the box, and g, added after it, receives none.
    ui.openVerticalBox("box");
    ui.addHorizontalSlider("f", &z[0], 1, 1, 100, 0);
    ui.closeBox();
    ui.addHorizontalSlider("g", &z[1], 1, 1, 100, 0);

    EXPECT_STREQ(ui.getMetadata(0, "unit"), "Hz");
    EXPECT_STREQ(ui.getMetadata(0, "tooltip"), "second");
    EXPECT_STREQ(ui.getMetadata(0, "scale"), "log");
    EXPECT_STREQ(scaleAtHalf(ui, 0), "log");
    EXPECT_STREQ(ui.getMetadata(0, "author"), "");
    EXPECT_STREQ(ui.getMetadata(0, "Unit"), "");
    EXPECT_STREQ(ui.getMetadata(1, "unit"), "");
    EXPECT_STREQ(ui.getMetadata(1, "author"), "");
    EXPECT_STREQ(ui.getMetadata(0, nullptr), "");
}

// ---- sensor metadata --------------------------------------------------------

struct SensorKind {
    const char* key;
    void (APIUI::*propagate)(int, double);
};

const SensorKind kSensorKinds[] = {{"acc", &APIUI::propagateAcc}, {"gyr", &APIUI::propagateGyr}};

// Registers one slider over 0 … 1 with initial value 0.5 and the sensor
// metadata `value`; returns what was written on standard error.
std::string registerSensor(APIUI& ui, const char* key, const char* value, float* zone)
{
    // Google Test allows one capture of standard error at a time, so each CaptureStderr must be
    // ended by GetCapturedStderr before the next begins. The add operation belongs inside the
    // capture because the waiting metadata is judged there, once the label is known.
    CaptureStderr();
    ui.declare(zone, key, value);
    ui.addHorizontalSlider("tilt", zone, 0.5f, 0, 1, 0.01f);
    return GetCapturedStderr();
}

TEST(APIUITest, AcceptedSensorMetadataBuildsAControlOnItsAxis)
{
    struct Case {
        const char* value;
        int axis;
        double reading;
        float expected;
    };
    // The curve's sensor points map onto minimum 0, initial 0.5, maximum 1.
    const Case cases[] = {
        {"0 0 -10 0 10", 0, -5, 0.25f},
        {"0 0 -10 -10 10", 0, 0, 0.75f},  // a1 = a2 is allowed
        {"0 0 -10 0 0", 0, -5, 0.25f},    // a2 = a3 too
        {"1 2 -5 0 5 and then some words", 1, 0, 1.0f},
        {"2 1 -10 0 10", 2, -10, 1.0f},
        {"  +2\t3\n-1.5e1 0. 1.5E+1", 2, 0, 0.0f},  // signs, spaces, exponents
        {"0 0 -.5 0 .5", 0, -0.25, 0.25f},
        {"0 0-10 0 10", 0, 5, 0.75f},    // a sign may end the previous number
        {"0 0 -10 0 10e", 0, 5, 0.75f},  // an exponent marker without digits ends it
    };
    for (const SensorKind& kind : kSensorKinds) {
        for (const Case& c : cases) {
            // -1 lies outside the slider's 0 … 1, so an untouched zone cannot be mistaken for one
            // that a sensor control has written.
            float zone = -1;
            APIUI ui;
            EXPECT_EQ(registerSensor(ui, kind.key, c.value, &zone), "") << kind.key << " " << c.value;
            EXPECT_EQ(ui.getParamsCount(), 1);
            EXPECT_STREQ(ui.getMetadata(0, kind.key), c.value);
            for (int axis = 0; axis < 3; ++axis) {
                if (axis != c.axis) (ui.*kind.propagate)(axis, c.reading);
            }
            EXPECT_EQ(zone, -1) << kind.key << " '" << c.value << "' answered another axis";
            (ui.*kind.propagate)(c.axis, c.reading);
            EXPECT_FLOAT_EQ(zone, c.expected) << kind.key << " '" << c.value << "'";
        }
    }
}

TEST(APIUITest, RejectedSensorMetadataIsReportedAndDropped)
{
    const char* rejected[] = {
        "0 0 10 0 -10",    // a1 above a3
        "0 0 5 5 5",       // empty sensor range
        "0 0 -10 5 0",     // a2 above a3
        "0 0 -10 -20 10",  // a2 below a1
        "3 0 -10 0 10",    // axis 3
        "-1 0 -10 0 10",   // negative axis
        "0 4 -10 0 10",    // curve 4
        "0 -1 -10 0 10",   // negative curve
        "0 0 -10 0",       // four numbers
        "0.5 0 -10 0 10",  // an axis is an integer
        "0 0 -10,5 0 10",  // a comma is no decimal point
        "x 0 -10 0 10",
        "0 0 -10 0 1e999",  // beyond double
        "0 0 - 10 0 10",
        "99999999999 0 -10 0 10",
        " ",
        "4294967296 0 -10 0 10",   // 2^32: no axis 0 by wrapping round
        "0 -4294967295 -10 0 10",  // -(2^32 - 1): no curve 1 either
        "0 0 -inf 0 10",           // decimals only
        "0 0 nan 0 10",
        "0 0 -10 0x1 10",
    };
    for (const SensorKind& kind : kSensorKinds) {
        for (const char* value : rejected) {
            float zone = -1;
            APIUI ui;
            // The whole output is compared, so the value must be quoted exactly as declared and
            // reported once. A rejection costs the parameter its sensor control but not its place
            // in the numbering.
            EXPECT_EQ(registerSensor(ui, kind.key, value, &zone),
                      std::string("incorrect ") + kind.key + " metadata : " + value + "\n");
            EXPECT_EQ(ui.getParamsCount(), 1) << "the parameter keeps its index";
            // On a valid curve a reading of 0 would store something within 0 … 1, so a control
            // built by mistake on one of the three axes would show.
            for (int axis = 0; axis < 3; ++axis) (ui.*kind.propagate)(axis, 0);
            EXPECT_EQ(zone, -1) << kind.key << " '" << value << "' built a control";

            // The fault does not carry over to the next parameter.
            float next = 0;
            CaptureStderr();
            ui.addHorizontalSlider("next", &next, 0, 0, 1, 0);
            EXPECT_EQ(GetCapturedStderr(), "");
        }
    }
}

TEST(APIUITest, SensorNumbersIgnoreTheGlobalLocale)
{
    // A global locale whose decimal point is a comma, as a host may install.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale takes over the new facet and frees it together with its last copy. While it is
    // installed, parsing that follows the global locale would stop at the point in -0.5.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    float zone = -1;
    APIUI ui;
    const std::string err = registerSensor(ui, "acc", "0 0 -0.5 0 0.5", &zone);
    ui.propagateAcc(0, -0.25);
    // Restored before the checks, so that neither their messages nor later tests run with the
    // comma.
    std::locale::global(previous);
    EXPECT_EQ(err, "");
    EXPECT_FLOAT_EQ(zone, 0.25f);
}

TEST(APIUITest, SensorCurvesMapOntoMinimumInitialValueAndMaximum)
{
    float zone = 0;
    APIUI ui;
    ui.declare(&zone, "acc", "1 1 -10 0 10");  // falling curve
    // The initial value 200 is not the middle of 100 … 1100, so the two halves have different
    // slopes: 90 per unit from -10 to 0, then 10 per unit from 0 to 10. Reading 5 gives 200 - 50 =
    // 150, and reading 50 is held at the end of the curve, 100.
    ui.addVerticalSlider("pitch", &zone, 200, 100, 1100, 1);
    ui.propagateAcc(1, -10);
    EXPECT_FLOAT_EQ(zone, 1100);
    ui.propagateAcc(1, 0);
    EXPECT_FLOAT_EQ(zone, 200);
    ui.propagateAcc(1, 5);
    EXPECT_FLOAT_EQ(zone, 150);
    ui.propagateAcc(1, 50);
    EXPECT_FLOAT_EQ(zone, 100);
}

TEST(APIUITest, ReadingsReachEveryControlOfTheirAxisOnly)
{
    float z[4] = {-1, -1, -1, -1};
    APIUI ui;
    ui.declare(nullptr, "acc", "0 0 -10 0 10");
    ui.addHorizontalSlider("a", &z[0], 0.5f, 0, 1, 0);
    ui.declare(nullptr, "acc", "0 1 -10 0 10");
    ui.addHorizontalSlider("b", &z[1], 0.5f, 0, 1, 0);
    ui.declare(nullptr, "gyr", "0 0 -10 0 10");
    ui.addHorizontalSlider("c", &z[2], 0.5f, 0, 1, 0);
    ui.declare(nullptr, "acc", "2 0 -10 0 10");
    ui.addHorizontalSlider("d", &z[3], 0.5f, 0, 1, 0);

    // a rises and b falls on the same accelerometer axis, so one reading of -5 gives 0.25 and
    // 0.75. c has the same axis number but listens to the gyroscope, and d listens to axis 2; both
    // keep their -1.
    ui.propagateAcc(0, -5);
    EXPECT_FLOAT_EQ(z[0], 0.25f);
    EXPECT_FLOAT_EQ(z[1], 0.75f);
    EXPECT_EQ(z[2], -1);
    EXPECT_EQ(z[3], -1);
    ui.propagateGyr(0, 5);
    EXPECT_FLOAT_EQ(z[2], 0.75f);
    EXPECT_FLOAT_EQ(z[0], 0.25f);

    // Axes outside 0 … 2 reach nothing.
    for (int axis : {-1, 3, INT_MIN, INT_MAX}) {
        // A control that answered would be driven to an end of its range, 0 or 1, and so be
        // noticed.
        ui.propagateAcc(axis, 10);
        ui.propagateGyr(axis, 10);
    }
    EXPECT_FLOAT_EQ(z[0], 0.25f);
    EXPECT_FLOAT_EQ(z[1], 0.75f);
    EXPECT_FLOAT_EQ(z[2], 0.75f);
    EXPECT_EQ(z[3], -1);
}

TEST(APIUITest, AccAndGyrOnOneParameterWarnOnceAndBuildBoth)
{
    float zone = -1;
    APIUI ui;
    CaptureStderr();
    ui.declare(&zone, "acc", "0 0 -10 0 10");
    ui.declare(&zone, "gyr", "1 0 -10 0 10");
    ui.addHorizontalSlider("roll", &zone, 0.5f, 0, 1, 0);
    EXPECT_EQ(GetCapturedStderr(), "warning : 'acc' and 'gyr' metadata used for the same roll parameter !!\n");
    // Both controls write the same zone and their results are not combined: whichever sensor
    // reports last decides the value.
    ui.propagateAcc(0, -5);
    EXPECT_FLOAT_EQ(zone, 0.25f);
    ui.propagateGyr(1, 5);
    EXPECT_FLOAT_EQ(zone, 0.75f);

    // Both malformed: the warning, then each rejection in turn.
    CaptureStderr();
    ui.declare(&zone, "acc", "bad");
    ui.declare(&zone, "gyr", "worse");
    ui.addHorizontalSlider("yaw", &zone, 0.5f, 0, 1, 0);
    EXPECT_EQ(GetCapturedStderr(), "warning : 'acc' and 'gyr' metadata used for the same yaw parameter !!\n"
                                   "incorrect acc metadata : bad\n"
                                   "incorrect gyr metadata : worse\n");
    EXPECT_EQ(ui.getParamsCount(), 2);
}

// ---- screen colour ------------------------------------------------------------

TEST(APIUITest, ScreenColorReadersTakeEachSlotOnce)
{
    float red = 1, green = 0.5f, blue = 0.25f, extra = 0;
    APIUI ui;
    // -1 stands for a registry without colour readers, which keeps that case apart from black,
    // 0x000000.
    EXPECT_EQ(ui.getScreenColor(), -1);
    CaptureStderr();
    ui.declare(nullptr, "screencolor", "red");
    ui.addHorizontalSlider("r", &red, 0, 0, 1, 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    // Red fills the top byte, then come green and blue. Once one reader exists, the slots without
    // a reader count as 0.
    EXPECT_EQ(ui.getScreenColor(), 0xFF0000);

    // red is already taken, white needs all three slots free, Red differs in case and purple is
    // not known. The sliders are registered all the same, which is how the count below reaches 8:
    // one red, four refused, then green, blue and plain.
    const char* refused[] = {"red", "white", "Red", "purple"};
    for (const char* color : refused) {
        CaptureStderr();
        ui.declare(nullptr, "screencolor", color);
        ui.addHorizontalSlider("x", &extra, 0, 0, 1, 0);
        EXPECT_EQ(GetCapturedStderr(), std::string("incorrect screencolor metadata : ") + color + "\n");
    }

    CaptureStderr();
    ui.declare(nullptr, "screencolor", "green");
    ui.addHorizontalSlider("g", &green, 0, 0, 1, 0);
    ui.declare(nullptr, "screencolor", "blue");
    ui.addHorizontalSlider("b", &blue, 0, 0, 1, 0);
    ui.addHorizontalSlider("plain", &extra, 0, 0, 1, 0);  // nothing pending: no line
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(ui.getParamsCount(), 8);
    // 255, 127.5 and 63.75 with their fractions dropped.
    EXPECT_EQ(ui.getScreenColor(), 0xFF7F3F);
    // The readers look at their zones on each call, so a changed float alone changes the colour.
    red = 0;
    EXPECT_EQ(ui.getScreenColor(), 0x007F3F);
}

TEST(APIUITest, WhiteBuildsThreeReadersOnOneZone)
{
    float level = 1;
    float other = 0;
    APIUI ui;
    ui.declare(nullptr, "screencolor", "white");
    // The slider's own range is stretched over 0 … 255. In -1 … 1 the value 0 is the middle,
    // 127.5, cut to 127 or 0x7F, and -5 is held at the minimum.
    ui.addHorizontalSlider("level", &level, 0, -1, 1, 0);
    EXPECT_EQ(ui.getScreenColor(), 0xFFFFFF);
    level = 0;
    EXPECT_EQ(ui.getScreenColor(), 0x7F7F7F);
    level = -5;
    EXPECT_EQ(ui.getScreenColor(), 0x000000);

    CaptureStderr();
    ui.declare(nullptr, "screencolor", "blue");
    ui.addHorizontalSlider("other", &other, 0, 0, 1, 0);
    EXPECT_EQ(GetCapturedStderr(), "incorrect screencolor metadata : blue\n");
}

TEST(APIUITest, WhiteAndASingleColourExcludeEachOtherInEitherOrder)
{
    const struct {
        const char* colour;
        int alone;  // the colour of a full zone read by that reader only
    } colours[] = {{"red", 0xFF0000}, {"green", 0x00FF00}, {"blue", 0x0000FF}};
    for (const auto& c : colours) {
        // White claims all three slots at once, so it is refused when a single one is taken, and
        // after it no colour finds its slot free.
        for (const bool whiteFirst : {true, false}) {
            SCOPED_TRACE(std::string(whiteFirst ? "white, then " : "then white, after ") + c.colour);
            float first = 1, second = 1;
            APIUI ui;
            CaptureStderr();
            ui.declare(nullptr, "screencolor", whiteFirst ? "white" : c.colour);
            ui.addHorizontalSlider("first", &first, 0, 0, 1, 0);
            ui.declare(nullptr, "screencolor", whiteFirst ? c.colour : "white");
            ui.addHorizontalSlider("second", &second, 0, 0, 1, 0);
            EXPECT_EQ(GetCapturedStderr(),
                      std::string("incorrect screencolor metadata : ") + (whiteFirst ? c.colour : "white") + "\n");
            EXPECT_EQ(ui.getParamsCount(), 2);
            // Only the first declaration built readers, all on its zone.
            EXPECT_EQ(ui.getScreenColor(), whiteFirst ? 0xFFFFFF : c.alone);
            // The refused slider has no reader, so its zone cannot influence the colour.
            second = 0;
            EXPECT_EQ(ui.getScreenColor(), whiteFirst ? 0xFFFFFF : c.alone);
            first = 0;
            EXPECT_EQ(ui.getScreenColor(), 0x000000);
        }
    }
}

TEST(APIUITest, MissingColorComponentsReadZero)
{
    float g = 1;
    APIUI ui;
    ui.declare(nullptr, "screencolor", "green");
    ui.addHorizontalSlider("g", &g, 0, 0, 1, 0);
    EXPECT_EQ(ui.getScreenColor(), 0x00FF00);
    // C++ defines no conversion of NaN to an integer, so a NaN zone has to be turned into 0
    // deliberately.
    g = std::nanf("");
    EXPECT_EQ(ui.getScreenColor(), 0x000000);
}

// ---- reading and writing by index -------------------------------------------------

TEST(APIUITest, ValuesGoStraightToTheZoneUnclamped)
{
    float zone = 3;
    APIUI ui;
    ui.addHorizontalSlider("v", &zone, 2, 1, 5, 1);
    EXPECT_EQ(ui.getParamValue(0), 3.0f);
    // The range 1 … 5 is not enforced here: 99.5 is stored and read back as it is. A caller who
    // wants the limits must apply them or go through the ratios.
    ui.setParamValue(0, 99.5f);
    EXPECT_EQ(zone, 99.5f);
    EXPECT_EQ(ui.getParamValue(0), 99.5f);
    zone = -7;
    EXPECT_EQ(ui.getParamValue(0), -7.0f);
}

TEST(APIUITest, RatiosMapThroughTheConverterAndClamp)
{
    float lin = 0, log = 0, rev = 0;
    APIUI ui;
    ui.addHorizontalSlider("lin", &lin, 0, 0, 100, 0);
    ui.declare(nullptr, "scale", "log");
    ui.addHorizontalSlider("log", &log, 1, 1, 100, 0);
    ui.addHorizontalSlider("reversed", &rev, 0, 10, 0, 0);

    struct Case {
        int index;
        double ratio;
        float stored;
        double readBack;
    };
    // On the logarithmic scale the middle of 1 … 100 is 10, since 1 to 10 and 10 to 100 are equal
    // factors. The reversed slider runs from 10 down to 0, so ratio 0.75 stores 10 - 7.5 = 2.5.
    // Ratios 2 and -1 are first clamped to 1 and 0, which is also what reads back.
    const Case cases[] = {
        {0, 0.25, 25, 0.25}, {0, 2, 100, 1}, {0, -1, 0, 0}, {1, 0.5, 10, 0.5},
        {1, 1, 100, 1},      {1, 0, 1, 0},   {2, 0, 10, 0}, {2, 0.75, 2.5f, 0.75},
    };
    for (const Case& c : cases) {
        ui.setParamRatio(c.index, c.ratio);
        EXPECT_NEAR(ui.getParamValue(c.index), c.stored, 1e-4) << ui.getParamLabel(c.index) << " " << c.ratio;
        EXPECT_NEAR(ui.getParamRatio(c.index), c.readBack, 1e-6) << ui.getParamLabel(c.index) << " " << c.ratio;
    }
    // A zone outside its range reads as the nearest end.
    lin = -50;
    EXPECT_EQ(ui.getParamRatio(0), 0.0);
    lin = 150;
    EXPECT_EQ(ui.getParamRatio(0), 1.0);
}

TEST(APIUITest, IndicesOutsideTheTablesReadZeroAndIgnoreWrites)
{
    float zone = 4;
    APIUI ui;
    ui.declare(nullptr, "unit", "Hz");
    ui.addNumEntry("n", &zone, 4, 1, 9, 1);

    // With one parameter registered, 1 is the first index past the end. The two int limits would
    // expose index arithmetic that overflows.
    for (int index : {-1, 1, 2, INT_MIN, INT_MAX}) {
        EXPECT_STREQ(ui.getParamAddress(index), "") << index;
        EXPECT_STREQ(ui.getParamLabel(index), "") << index;
        EXPECT_EQ(ui.getParamInit(index), 0.0f) << index;
        EXPECT_EQ(ui.getParamMin(index), 0.0f) << index;
        EXPECT_EQ(ui.getParamMax(index), 0.0f) << index;
        EXPECT_EQ(ui.getParamStep(index), 0.0f) << index;
        // Button is the enumerator 0, so this answer looks the same as that of a real button. A
        // caller has to compare the index with getParamsCount to tell them apart.
        EXPECT_EQ(ui.getParamItemType(index), APIUI::Button) << index;
        EXPECT_STREQ(ui.getMetadata(index, "unit"), "") << index;
        EXPECT_EQ(ui.getParamZone(index), nullptr) << index;
        EXPECT_EQ(ui.getParamValue(index), 0.0f) << index;
        EXPECT_EQ(ui.getParamRatio(index), 0.0) << index;
        ui.setParamValue(index, 8);
        ui.setParamRatio(index, 1);
    }
    EXPECT_EQ(zone, 4.0f);
    EXPECT_EQ(ui.getParamValue(0), 4.0f);
    EXPECT_STREQ(ui.getMetadata(0, "unit"), "Hz");
}

TEST(APIUITest, AnEmptyRegistryAnswersEverythingAsAbsent)
{
    // With nothing registered even index 0 is out of range. Writes and sensor readings must pass
    // without effect, and the final count shows that they create no parameter.
    APIUI ui;
    EXPECT_EQ(ui.getParamsCount(), 0);
    EXPECT_EQ(ui.getParamIndex("/x"), -1);
    EXPECT_EQ(ui.getParamZone(0), nullptr);
    EXPECT_EQ(ui.getParamValue(0), 0.0f);
    EXPECT_EQ(ui.getScreenColor(), -1);
    ui.setParamValue(0, 1);
    ui.propagateAcc(0, 1);
    ui.propagateGyr(2, 1);
    EXPECT_EQ(ui.getParamsCount(), 0);
}

}  // namespace
