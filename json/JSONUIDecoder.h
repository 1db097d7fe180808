#pragma once
// The JSON description reader: turns the indented text JSONUI writes back
// into metadata, channel counts and a flat list of items, with zones of its
// own, and replays that list into any UI receiver.
//
// It is a forward reader tailored to the writer's format, not a general
// JSON parser: every value it understands is a quoted text, a list of
// quoted texts, a list of one-line metadata objects, or the "ui" tree.
// Quoted texts have no escapes: the first quote after the opening one ends
// the text. Reading stops at the first thing it does not understand;
// whatever was read before stays. It never fails otherwise, never reports,
// never reads past the text's first NUL byte or its end.
//
// A replay makes every receiver build, and mostly keep, each control's
// full path, its groups' labels included; long group labels around many
// controls would make that quadratic in the text. So the items are kept
// only as far as the paths they make come to kMaxReplayPathBytes, as if
// the text ended there: what any text makes a receiver store stays within
// a few times that, and a 1 MB text cannot ask for gigabytes.
//
// Numbers are read as in the C locale whatever the process locale is, and
// the process locale is never changed.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class UI;
struct Soundfile;

// One entry of the item list: a group, a control, or the marker closing a
// group. Every text stays as read; numbers are converted when used.
struct itemInfo {
    std::string type;  // "vgroup" … "soundfile", "close" for a closing marker
    std::string label;
    std::string url;
    std::string address;
    std::string index;
    std::string init;
    std::string min;
    std::string max;
    std::string step;
    std::vector<std::pair<std::string, std::string>> meta;  // in reading order

    // Controls with an input zone: sliders, numeric entries, buttons, check buttons.
    bool isInput() const;
    // Controls with an output zone: bargraphs.
    bool isOutput() const;
    bool isSoundfile() const { return type == "soundfile"; }
};

class JSONUIDecoder {
public:
    // The most path text, summed over every group and control, that a
    // replay of one description makes a receiver build. Real descriptions
    // need a few kilobytes.
    static constexpr std::size_t kMaxReplayPathBytes = std::size_t{4} << 20;

    // address -> (index, zone)
    using PathTable = std::map<std::string, std::pair<int, float*>>;
    using TextList = std::vector<std::string>;

    // Reads the whole description; malformed text gives partly filled or
    // default fields. Input zones start at their items' initial values,
    // output zones at 0.
    explicit JSONUIDecoder(const std::string& json);
    JSONUIDecoder(const JSONUIDecoder&) = delete;
    JSONUIDecoder& operator=(const JSONUIDecoder&) = delete;
    virtual ~JSONUIDecoder();

    // Replays the items into `ui` with this decoder's zones. Each input
    // zone is set to its initial value, each output zone to its item's
    // init (0 for bargraphs), and every item's metadata is declared before
    // its structure call.
    void buildUserInterface(UI* ui);
    // Sets every input zone back to its item's initial value.
    void resetUserInterface();

    // -- The description as read. Nothing changes after construction but
    //    the zones' values.
    const std::string& name() const { return fName; }
    const std::string& fileName() const { return fFileName; }
    // Top-level text members and "meta" entries, less the lifted keys
    // (name, filename, version, compile_options, size, inputs, outputs).
    const std::map<std::string, std::string>& metadata() const { return fMetadata; }
    const std::vector<std::unique_ptr<itemInfo>>& items() const { return fUiItems; }
    int numInputs() const { return fNumInputs; }    // -1 when absent
    int numOutputs() const { return fNumOutputs; }  // -1 when absent
    const std::string& version() const { return fVersion; }
    const std::string& compileOptions() const { return fCompileOptions; }
    const TextList& libraryList() const { return fLibraryList; }
    const TextList& includePathnames() const { return fIncludePathnames; }
    int dspSize() const { return fSize; }  // -1 when absent
    const PathTable& inputPathTable() const { return fPathInputTable; }
    const PathTable& outputPathTable() const { return fPathOutputTable; }
    // The text the decoder was built from.
    const std::string& json() const { return fJSON; }

    // -- Zones: one per input control, per output control and per sound
    //    file, in item order; valid as long as the decoder.
    int numInputItems() const { return static_cast<int>(fInControl.size()); }
    int numOutputItems() const { return static_cast<int>(fOutControl.size()); }
    int numSoundfileItems() const { return static_cast<int>(fSoundfiles.size()); }
    float* inputZones() { return fInControl.data(); }
    float* outputZones() { return fOutControl.data(); }
    // Sound-file slots start null; the decoder never reads them.
    Soundfile** soundfileSlots() { return fSoundfiles.data(); }

private:
    class Reader;
    void liftKeys(std::map<std::string, TextList>& lists);
    void boundReplay();
    void makeZones();

    std::string fName;
    std::string fFileName;
    std::map<std::string, std::string> fMetadata;
    std::vector<std::unique_ptr<itemInfo>> fUiItems;
    std::vector<float> fInControl;
    std::vector<float> fOutControl;
    std::vector<Soundfile*> fSoundfiles;
    std::string fJSON;
    int fNumInputs = -1;
    int fNumOutputs = -1;
    std::string fVersion;
    std::string fCompileOptions;
    TextList fLibraryList;
    TextList fIncludePathnames;
    int fSize = -1;
    PathTable fPathInputTable;
    PathTable fPathOutputTable;
};
