#pragma once
// The indexed parameter registry: turns a DSP's description into a flat
// list of parameters numbered 0, 1, 2 … in the order the controls arrive.
// Every control with a zone becomes one parameter; groups and sound files
// take no index. For each parameter the registry keeps its path, label,
// zone, initial value, range, step, kind, metadata and a value converter
// between a normalised 0…1 scale and the zone's scale.
//
// Item metadata is collected until the next parameter is registered, in
// whichever group that happens, and then attached to it. Three keys do
// more than land in the parameter's metadata:
//   "scale"        "log" / "exp" pick the converter (anything else: linear)
//   "acc", "gyr"   "axis curve a1 a2 a3" builds a sensor control mapping
//                  the readings a1, a2, a3 onto minimum, initial value and
//                  maximum
//   "screencolor"  "red" / "green" / "blue" / "white" builds colour readers
// Malformed sensor or colour metadata is reported on standard error and
// dropped; the parameter is registered all the same.
//
// The registry never owns a zone: reads and writes go straight to the
// DSP's cell. It owns its converters, sensor controls and colour readers.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/PathBuilder.h"
#include "gui/UI.h"
#include "gui/ValueConverter.h"
#include "gui/ZoneControl.h"

class APIUI : public PathBuilder, public Meta, public UI {
public:
    enum ItemType {
        Button = 0,
        CheckButton,
        VerticalSlider,
        HorizontalSlider,
        NumEntry,
        HorizontalBargraph,
        VerticalBargraph
    };

    APIUI() = default;
    ~APIUI() override;
    APIUI(const APIUI&) = delete;
    APIUI& operator=(const APIUI&) = delete;

    // Registers one parameter and consumes the pending metadata. Every add
    // operation below goes through here.
    virtual void addParameter(const char* label, float* zone, float init, float min, float max, float step,
                              ItemType type);

    // ---- receiving a description -----------------------------------------
    void openTabBox(const char* label) override { pushLabel(label); }
    void openHorizontalBox(const char* label) override { pushLabel(label); }
    void openVerticalBox(const char* label) override { pushLabel(label); }
    void closeBox() override { popLabel(); }

    void addButton(const char* label, float* zone) override;
    void addCheckButton(const char* label, float* zone) override;
    void addVerticalSlider(const char* label, float* zone, float init, float min, float max, float step) override;
    void addHorizontalSlider(const char* label, float* zone, float init, float min, float max, float step) override;
    void addNumEntry(const char* label, float* zone, float init, float min, float max, float step) override;
    // A meter: initial value min, step a thousandth of the range.
    void addHorizontalBargraph(const char* label, float* zone, float min, float max) override;
    void addVerticalBargraph(const char* label, float* zone, float min, float max) override;
    // A sound file is no parameter.
    void addSoundfile(const char* /*label*/, const char* /*url*/, Soundfile** /*zone*/) override {}

    // Recorded for the next parameter, whatever zone it names.
    void declare(float* zone, const char* key, const char* value) override;
    // The DSP's global metadata is not kept.
    void declare(const char* /*key*/, const char* /*value*/) override {}

    // ---- reading and writing parameters ------------------------------------
    // Every operation taking an index treats one outside 0 … count − 1 as
    // absent: numbers read 0, texts read "", the zone reads null, the kind
    // reads Button, and writes are ignored. Texts stay valid until the next
    // parameter is registered or the registry is destroyed.

    int getParamsCount() const { return fNumParameters; }
    // The index of the parameter with that path, else of the last one with
    // that label, else -1 (also for null).
    int getParamIndex(const char* pathOrLabel) const;

    const char* getParamAddress(int index) const;
    const char* getParamLabel(int index) const;
    float getParamInit(int index) const { return isIndex(index) ? fInit[index] : 0.0f; }
    float getParamMin(int index) const { return isIndex(index) ? fMin[index] : 0.0f; }
    float getParamMax(int index) const { return isIndex(index) ? fMax[index] : 0.0f; }
    float getParamStep(int index) const { return isIndex(index) ? fStep[index] : 0.0f; }
    ItemType getParamItemType(int index) const { return isIndex(index) ? fItemType[index] : Button; }
    // The value declared for `key` on that parameter, "" when there is none.
    const char* getMetadata(int index, const char* key) const;

    // The zone itself, unconverted and unclamped. Allocation-free.
    float* getParamZone(int index) const { return isIndex(index) ? fZone[index] : nullptr; }
    float getParamValue(int index) const { return isIndex(index) ? *fZone[index] : 0.0f; }
    void setParamValue(int index, float value)
    {
        if (isIndex(index)) *fZone[index] = value;
    }

    // The zone's value on the normalised 0…1 scale of the parameter's
    // converter (linear, logarithmic or exponential), and back; the ratio
    // is clamped to 0…1 before it is mapped. Allocation-free.
    double getParamRatio(int index) const;
    void setParamRatio(int index, double ratio);

    // Feeds one accelerometer or gyroscope reading to every sensor control
    // of that axis (0, 1 or 2; any other axis is ignored). Allocation-free.
    void propagateAcc(int axis, double value) { propagate(fAcc, axis, value); }
    void propagateGyr(int axis, double value) { propagate(fGyr, axis, value); }

    // The colour of the "screencolor" readers as 0xRRGGBB, each component
    // 0 to 255 with its fraction dropped; a component without a reader
    // reads 0. -1 when there is no reader at all. Allocation-free.
    int getScreenColor() const;

private:
    enum Scale { kLin = 0, kLog = 1, kExp = 2 };
    // Ordered by byte, and searchable by const char* without a temporary.
    using TextIndex = std::map<std::string, int, std::less<>>;
    using Metadata = std::map<std::string, std::string, std::less<>>;
    using AxisControls = std::vector<std::unique_ptr<ZoneControl>>;

    bool isIndex(int index) const { return index >= 0 && index < fNumParameters; }
    static void propagate(AxisControls (&controls)[3], int axis, double value);

    std::unique_ptr<ValueConverter> newConverter(float min, float max) const;
    void addSensorControl(const char* kind, std::string& pending, AxisControls (&controls)[3], float* zone, float init,
                          float min, float max);
    void addColorReader(float* zone, float min, float max);

    int fNumParameters = 0;
    std::vector<std::string> fPaths;
    std::vector<std::string> fLabels;
    TextIndex fPathMap;
    TextIndex fLabelMap;
    std::vector<std::unique_ptr<ValueConverter>> fConversion;
    std::vector<float*> fZone;
    std::vector<float> fInit;
    std::vector<float> fMin;
    std::vector<float> fMax;
    std::vector<float> fStep;
    std::vector<ItemType> fItemType;
    std::vector<Metadata> fMetaData;

    AxisControls fAcc[3];
    AxisControls fGyr[3];

    std::unique_ptr<ZoneReader> fRedReader;
    std::unique_ptr<ZoneReader> fGreenReader;
    std::unique_ptr<ZoneReader> fBlueReader;

    // What the declarations since the last parameter asked for.
    Scale fCurrentScale = kLin;
    std::string fCurrentAcc;
    std::string fCurrentGyr;
    std::string fCurrentColor;
    Metadata fCurrentMetadata;
};
