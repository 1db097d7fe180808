#include "gui/APIUI.h"

#include <cstring>
#include <iostream>

#include "gui/CLocaleNumbers.h"

namespace {

// ---- reading "axis curve a1 a2 a3" -----------------------------------------
// Sensor metadata is read in the C locale, not with strtod or a stream in
// the global locale: the host's locale may use a decimal comma, and "0.5"
// must mean the same everywhere.

// Each read starts where the previous number ended.
bool readInteger(const char*& p, const char* end, int& out)
{
    const char* next = CLocaleNumbers::scanInt(p, end, out);
    if (!next) return false;
    p = next;
    return true;
}

bool readReal(const char*& p, const char* end, double& out)
{
    const char* next = CLocaleNumbers::scanDecimal(p, end, out);
    if (!next) return false;
    p = next;
    return true;
}

struct SensorMapping {
    int axis = 0;
    int curve = 0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
};

// Five numbers, an axis 0…2, a curve 0…3 and ordered sensor points with a
// non-empty range; whatever follows the fifth number is ignored.
bool parseSensorMapping(const std::string& text, SensorMapping& m)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool read = readInteger(p, end, m.axis) && readInteger(p, end, m.curve) && readReal(p, end, m.a1) &&
                      readReal(p, end, m.a2) && readReal(p, end, m.a3);
    return read && m.axis >= 0 && m.axis <= 2 && m.curve >= 0 && m.curve <= 3 && m.a1 < m.a3 && m.a1 <= m.a2 &&
           m.a2 <= m.a3;
}

// The zone tables never see a null label; a missing text reads as empty.
const char* text(const char* s)
{
    return s ? s : "";
}

}  // namespace

APIUI::~APIUI() = default;

// ---- receiving a description -----------------------------------------------

void APIUI::addButton(const char* label, float* zone)
{
    addParameter(label, zone, 0.0f, 0.0f, 1.0f, 1.0f, Button);
}

void APIUI::addCheckButton(const char* label, float* zone)
{
    addParameter(label, zone, 0.0f, 0.0f, 1.0f, 1.0f, CheckButton);
}

void APIUI::addVerticalSlider(const char* label, float* zone, float init, float min, float max, float step)
{
    addParameter(label, zone, init, min, max, step, VerticalSlider);
}

void APIUI::addHorizontalSlider(const char* label, float* zone, float init, float min, float max, float step)
{
    addParameter(label, zone, init, min, max, step, HorizontalSlider);
}

void APIUI::addNumEntry(const char* label, float* zone, float init, float min, float max, float step)
{
    addParameter(label, zone, init, min, max, step, NumEntry);
}

namespace {

// The range is taken in float, the thousandth in double, the result in float.
float bargraphStep(float min, float max)
{
    return static_cast<float>(static_cast<double>(max - min) * 0.001);
}

}  // namespace

void APIUI::addHorizontalBargraph(const char* label, float* zone, float min, float max)
{
    addParameter(label, zone, min, min, max, bargraphStep(min, max), HorizontalBargraph);
}

void APIUI::addVerticalBargraph(const char* label, float* zone, float min, float max)
{
    addParameter(label, zone, min, min, max, bargraphStep(min, max), VerticalBargraph);
}

void APIUI::declare(float* /*zone*/, const char* key, const char* value)
{
    if (!key) return;
    value = text(value);
    fCurrentMetadata[key] = value;

    if (std::strcmp(key, "scale") == 0) {
        if (std::strcmp(value, "log") == 0) {
            fCurrentScale = kLog;
        } else if (std::strcmp(value, "exp") == 0) {
            fCurrentScale = kExp;
        } else {
            fCurrentScale = kLin;
        }
    } else if (std::strcmp(key, "acc") == 0) {
        fCurrentAcc = value;
    } else if (std::strcmp(key, "gyr") == 0) {
        fCurrentGyr = value;
    } else if (std::strcmp(key, "screencolor") == 0) {
        fCurrentColor = value;
    }
}

// ---- registering a parameter -------------------------------------------------

void APIUI::addParameter(const char* label, float* zone, float init, float min, float max, float step, ItemType type)
{
    label = text(label);
    std::string path = buildPath(label);

    // The parameter is registered in full before its metadata is looked at:
    // malformed metadata never costs it its index.
    const int index = fNumParameters++;
    fLabelMap[label] = index;
    fPathMap[path] = index;
    fPaths.push_back(std::move(path));
    fLabels.emplace_back(label);
    fZone.push_back(zone);
    fInit.push_back(init);
    fMin.push_back(min);
    fMax.push_back(max);
    fStep.push_back(step);
    fItemType.push_back(type);
    fConversion.push_back(newConverter(min, max));
    fCurrentScale = kLin;

    if (!fCurrentAcc.empty() && !fCurrentGyr.empty()) {
        std::cerr << "warning : 'acc' and 'gyr' metadata used for the same " << label << " parameter !!\n";
    }
    addSensorControl("acc", fCurrentAcc, fAcc, zone, init, min, max);
    addSensorControl("gyr", fCurrentGyr, fGyr, zone, init, min, max);
    addColorReader(zone, min, max);

    fMetaData.push_back(fCurrentMetadata);
    fCurrentMetadata.clear();
}

std::unique_ptr<ValueConverter> APIUI::newConverter(float min, float max) const
{
    const double low = min;
    const double high = max;
    switch (fCurrentScale) {
        case kLog: return std::make_unique<LogValueConverter>(0.0, 1.0, low, high);
        case kExp: return std::make_unique<ExpValueConverter>(0.0, 1.0, low, high);
        case kLin: break;
    }
    return std::make_unique<LinearValueConverter>(0.0, 1.0, low, high);
}

// The sensor points a1, a2, a3 map onto the parameter's minimum, initial
// value and maximum. The pending text is consumed whether or not it was
// usable, so a fault never carries over to the next parameter.
void APIUI::addSensorControl(const char* kind, std::string& pending, AxisControls (&controls)[3], float* zone,
                             float init, float min, float max)
{
    if (pending.empty()) return;
    SensorMapping mapping;
    if (parseSensorMapping(pending, mapping)) {
        controls[mapping.axis].push_back(std::make_unique<CurveZoneControl>(zone, mapping.curve, mapping.a1, mapping.a2,
                                                                            mapping.a3, min, init, max));
    } else {
        std::cerr << "incorrect " << kind << " metadata : " << pending << std::endl;
    }
    pending.clear();
}

// Each colour slot is taken once; "white" takes all three, only while all
// three are free.
void APIUI::addColorReader(float* zone, float min, float max)
{
    if (fCurrentColor.empty()) return;
    if (fCurrentColor == "red" && !fRedReader) {
        fRedReader = std::make_unique<ZoneReader>(zone, min, max);
    } else if (fCurrentColor == "green" && !fGreenReader) {
        fGreenReader = std::make_unique<ZoneReader>(zone, min, max);
    } else if (fCurrentColor == "blue" && !fBlueReader) {
        fBlueReader = std::make_unique<ZoneReader>(zone, min, max);
    } else if (fCurrentColor == "white" && !fRedReader && !fGreenReader && !fBlueReader) {
        fRedReader = std::make_unique<ZoneReader>(zone, min, max);
        fGreenReader = std::make_unique<ZoneReader>(zone, min, max);
        fBlueReader = std::make_unique<ZoneReader>(zone, min, max);
    } else {
        std::cerr << "incorrect screencolor metadata : " << fCurrentColor << std::endl;
    }
    fCurrentColor.clear();
}

// ---- reading and writing parameters ------------------------------------------

int APIUI::getParamIndex(const char* pathOrLabel) const
{
    if (!pathOrLabel) return -1;
    const auto byPath = fPathMap.find(pathOrLabel);
    if (byPath != fPathMap.end()) return byPath->second;
    const auto byLabel = fLabelMap.find(pathOrLabel);
    return byLabel != fLabelMap.end() ? byLabel->second : -1;
}

const char* APIUI::getParamAddress(int index) const
{
    return isIndex(index) ? fPaths[index].c_str() : "";
}

const char* APIUI::getParamLabel(int index) const
{
    return isIndex(index) ? fLabels[index].c_str() : "";
}

const char* APIUI::getMetadata(int index, const char* key) const
{
    if (!isIndex(index) || !key) return "";
    const Metadata& metadata = fMetaData[index];
    const auto found = metadata.find(key);
    return found != metadata.end() ? found->second.c_str() : "";
}

double APIUI::getParamRatio(int index) const
{
    return isIndex(index) ? fConversion[index]->orvik2ui(*fZone[index]) : 0.0;
}

void APIUI::setParamRatio(int index, double ratio)
{
    if (isIndex(index)) *fZone[index] = static_cast<float>(fConversion[index]->ui2orvik(ratio));
}

void APIUI::propagate(AxisControls (&controls)[3], int axis, double value)
{
    if (axis < 0 || axis > 2) return;
    for (const auto& control : controls[axis]) control->update(value);
}

namespace {

// A reader's component as an integer 0…255, fraction dropped; no reader,
// or a NaN zone, reads 0.
int colorComponent(const std::unique_ptr<ZoneReader>& reader)
{
    if (!reader) return 0;
    const double c = reader->getColorComponent();
    return c >= 0.0 ? static_cast<int>(c) : 0;
}

}  // namespace

int APIUI::getScreenColor() const
{
    if (!fRedReader && !fGreenReader && !fBlueReader) return -1;
    return (colorComponent(fRedReader) << 16) | (colorComponent(fGreenReader) << 8) | colorComponent(fBlueReader);
}
