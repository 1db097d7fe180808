#pragma once
// The JSON description writer: a UI and Meta receiver that renders a DSP's
// global metadata and control tree as JSON text.
//
// The format is fixed to the character, since the reader (JSONUIDecoder)
// is a forward reader of exactly this layout:
//   - lines separated by one line feed and indented with one tab per level;
//     every element is preceded by its line break, so the text starts with
//     "{" and ends with "}", with no line feed after it;
//   - every value is a quoted text, numbers included; texts are written
//     byte for byte, without escaping;
//   - the header of the top-level "meta" list and of a non-empty "ui" or
//     "items" list ends with one space (the separator written before the
//     first element).
// Numbers are written as "%.6g" does in the C locale, whatever the process
// locale is.
//
// Zones are ignored: the writer keeps no pointer to the described DSP.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gui/CLocaleNumbers.h"
#include "gui/PathBuilder.h"
#include "gui/UI.h"

template <typename REAL>
class JSONUIAux : public PathBuilder, public Meta, public UI {
public:
    using PathTable = std::map<std::string, int>;
    using TextList = std::vector<std::string>;

    JSONUIAux(int inputs, int outputs)
    {
        init("", "", inputs, outputs, "", "", "", "", TextList(), TextList(), "", PathTable());
    }
    ~JSONUIAux() override = default;

    // Sets the top-level members and restarts the "meta" and "ui" lists.
    // The output text, pending item metadata and open groups are kept.
    void init(const std::string& name, const std::string& filename, int inputs, int outputs, const std::string& sha_key,
              const std::string& code, const std::string& version, const std::string& compile_options,
              const TextList& library_list, const TextList& include_pathnames, const std::string& size,
              const PathTable& path_table)
    {
        fTab = 1;
        fMeta.clear();
        tab(fTab, fMeta);
        fMeta += "\"meta\": [";
        fCloseMetaPar = ' ';
        fUI.clear();
        tab(fTab, fUI);
        fUI += "\"ui\": [";
        fCloseUIPar = ' ';
        fTab = 2;

        fName = name;
        fFileName = filename;
        fInputs = inputs;
        fOutputs = outputs;
        fSHAKey = sha_key;
        fCode = code;
        fVersion = version;
        fCompileOptions = compile_options;
        fLibraryList = library_list;
        fIncludePathnames = include_pathnames;
        fSize = size;
        fPathTable = path_table;
    }

    // -- Groups

    virtual void openGenericGroup(const char* label, const char* type)
    {
        const std::string& name = pushLabel(label);
        fUI += fCloseUIPar;
        tab(fTab, fUI);
        fUI += '{';
        fTab += 1;
        member(fTab, "type", type, true);
        member(fTab, "label", name, true);
        addMeta(fTab + 1, true);
        tab(fTab, fUI);
        fUI += "\"items\": [";
        fCloseUIPar = ' ';
        fTab += 1;
    }
    void openTabBox(const char* label) override { openGenericGroup(label, "tgroup"); }
    void openHorizontalBox(const char* label) override { openGenericGroup(label, "hgroup"); }
    void openVerticalBox(const char* label) override { openGenericGroup(label, "vgroup"); }
    void closeBox() override
    {
        popLabel();
        fTab -= 1;
        tab(fTab, fUI);
        fUI += ']';
        fTab -= 1;
        tab(fTab, fUI);
        fUI += '}';
        fCloseUIPar = ',';
    }

    // -- Controls

    virtual void addGenericButton(const char* label, const char* type)
    {
        const std::string path = buildPath(label);
        const bool hasIndex = !fPathTable.empty();
        const bool hasMeta = !fMetaAux.empty();
        openControl(type, label);
        member(fTab + 1, "address", path, hasIndex || hasMeta);
        if (hasIndex) member(fTab + 1, "index", getAddressIndex(path), hasMeta);
        addMeta(fTab + 1, false);
        closeControl();
    }
    void addButton(const char* label, REAL* /*zone*/) override { addGenericButton(label, "button"); }
    void addCheckButton(const char* label, REAL* /*zone*/) override { addGenericButton(label, "checkbox"); }

    virtual void addGenericEntry(const char* label, const char* type, REAL init, REAL min, REAL max, REAL step)
    {
        const std::string path = buildPath(label);
        openControl(type, label);
        member(fTab + 1, "address", path, true);
        if (!fPathTable.empty()) member(fTab + 1, "index", getAddressIndex(path), true);
        addMeta(fTab + 1, true);
        member(fTab + 1, "init", number(init), true);
        member(fTab + 1, "min", number(min), true);
        member(fTab + 1, "max", number(max), true);
        member(fTab + 1, "step", number(step), false);
        closeControl();
    }
    void addVerticalSlider(const char* label, REAL* /*zone*/, REAL init, REAL min, REAL max, REAL step) override
    {
        addGenericEntry(label, "vslider", init, min, max, step);
    }
    void addHorizontalSlider(const char* label, REAL* /*zone*/, REAL init, REAL min, REAL max, REAL step) override
    {
        addGenericEntry(label, "hslider", init, min, max, step);
    }
    void addNumEntry(const char* label, REAL* /*zone*/, REAL init, REAL min, REAL max, REAL step) override
    {
        addGenericEntry(label, "nentry", init, min, max, step);
    }

    virtual void addGenericBargraph(const char* label, const char* type, REAL min, REAL max)
    {
        const std::string path = buildPath(label);
        openControl(type, label);
        member(fTab + 1, "address", path, true);
        if (!fPathTable.empty()) member(fTab + 1, "index", getAddressIndex(path), true);
        addMeta(fTab + 1, true);
        member(fTab + 1, "min", number(min), true);
        member(fTab + 1, "max", number(max), false);
        closeControl();
    }
    void addHorizontalBargraph(const char* label, REAL* /*zone*/, REAL min, REAL max) override
    {
        addGenericBargraph(label, "hbargraph", min, max);
    }
    void addVerticalBargraph(const char* label, REAL* /*zone*/, REAL min, REAL max) override
    {
        addGenericBargraph(label, "vbargraph", min, max);
    }

    // Writes no "meta" member: pending item metadata waits for the next
    // group or control.
    void addSoundfile(const char* label, const char* url, Soundfile** /*zone*/) override
    {
        const std::string path = buildPath(label);
        const bool hasIndex = !fPathTable.empty();
        openControl("soundfile", label);
        member(fTab + 1, "url", url, true);
        member(fTab + 1, "address", path, hasIndex);
        if (hasIndex) member(fTab + 1, "index", getAddressIndex(path), false);
        closeControl();
    }

    // -- Metadata

    // Item metadata for the next group or control that writes metadata.
    void declare(REAL* /*zone*/, const char* key, const char* value) override { fMetaAux.emplace_back(key, value); }

    // Global metadata: listed in "meta"; the first "name" and "filename"
    // also fill the top-level members when init left them empty.
    void declare(const char* key, const char* value) override
    {
        fMeta += fCloseMetaPar;
        const std::string k = key;
        if (k == "name" && fName.empty()) fName = value;
        if (k == "filename" && fFileName.empty()) fFileName = value;
        tab(fTab, fMeta);
        fMeta += metaEntry(k, value);
        fCloseMetaPar = ',';
    }

    // -- Output

    // The description: indented, or flattened to one line when `flat`.
    std::string JSON(bool flat = false)
    {
        fTab = 0;
        fJSON += '{';
        fTab += 1;
        appendMember("name", fName);
        appendMember("filename", fFileName);
        if (!fVersion.empty()) appendMember("version", fVersion);
        if (!fCompileOptions.empty()) appendMember("compile_options", fCompileOptions);
        if (!fLibraryList.empty()) appendList("library_list", fLibraryList);
        if (!fIncludePathnames.empty()) appendList("include_pathnames", fIncludePathnames);
        if (!fSize.empty()) appendMember("size", fSize);
        if (!fSHAKey.empty()) appendMember("sha_key", fSHAKey);
        if (!fCode.empty()) appendMember("code", fCode);
        appendMember("inputs", std::to_string(fInputs));
        appendMember("outputs", std::to_string(fOutputs));

        tab(fTab, fMeta);
        fMeta += "],";
        tab(fTab, fUI);
        fUI += ']';
        fTab = 0;
        if (fCloseMetaPar == ',') fJSON += fMeta;
        fJSON += fUI;
        fJSON += "\n}";
        return flat ? flatten(fJSON) : fJSON;
    }

    // Writes the pending item metadata as a "meta" list at depth `depth`,
    // followed by a comma when `comma`, and forgets it.
    void addMeta(int depth, bool comma = true)
    {
        if (fMetaAux.empty()) return;
        tab(depth, fUI);
        fUI += "\"meta\": [";
        std::string separator;
        for (const auto& pair : fMetaAux) {
            fUI += separator;
            tab(depth + 1, fUI);
            fUI += metaEntry(pair.first, pair.second);
            separator = ",";
        }
        tab(depth, fUI);
        fUI += comma ? "]," : "]";
        fMetaAux.clear();
    }

    // The "index" text of a path: its integer in the path table, or "-1".
    std::string getAddressIndex(const std::string& path) const
    {
        const auto entry = fPathTable.find(path);
        return entry == fPathTable.end() ? "-1" : std::to_string(entry->second);
    }

    // The one-line form: tabs and line feeds dropped, spaces kept only
    // inside quoted texts, every quote and backslash escaped.
    static std::string flatten(const std::string& src)
    {
        std::string dst;
        dst.reserve(src.size());
        bool inString = false;
        for (const char c : src) {
            switch (c) {
                case '"':
                    dst += "\\\"";
                    inString = !inString;
                    break;
                case '\\': dst += "\\\\"; break;
                case '\t':
                case '\n': break;
                case ' ':
                    if (inString) dst += ' ';
                    break;
                default: dst += c; break;
            }
        }
        return dst;
    }

private:
    // A line break at `depth`: a line feed and one tab per level.
    static void tab(int depth, std::string& out)
    {
        out += '\n';
        if (depth > 0) out.append(static_cast<std::size_t>(depth), '\t');
    }

    static std::string quoted(const std::string& text) { return "\"" + text + "\""; }

    static std::string metaEntry(const std::string& key, const std::string& value)
    {
        return "{ " + quoted(key) + ": " + quoted(value) + " }";
    }

    static std::string number(REAL value) { return CLocaleNumbers::formatReal(static_cast<double>(value)); }

    // One `"key": "value"` line of the ui list.
    void member(int depth, const char* key, const std::string& value, bool comma)
    {
        tab(depth, fUI);
        fUI += quoted(key) + ": " + quoted(value);
        if (comma) fUI += ',';
    }

    void openControl(const char* type, const char* label)
    {
        fUI += fCloseUIPar;
        tab(fTab, fUI);
        fUI += '{';
        member(fTab + 1, "type", type, true);
        member(fTab + 1, "label", label, true);
    }

    void closeControl()
    {
        tab(fTab, fUI);
        fUI += '}';
        fCloseUIPar = ',';
    }

    // A top-level member; "ui" always follows, so it always ends in a comma.
    void appendMember(const char* key, const std::string& value)
    {
        tab(fTab, fJSON);
        fJSON += quoted(key) + ": " + quoted(value) + ",";
    }

    void appendList(const char* key, const TextList& items)
    {
        tab(fTab, fJSON);
        fJSON += quoted(key) + ": [";
        std::string separator;
        for (const std::string& item : items) {
            fJSON += separator + quoted(item);
            separator = ",";
        }
        fJSON += "],";
    }

    std::string fJSON;                                          // the finished document; JSON appends to it
    std::string fUI;                                            // the "ui" list being written
    std::string fMeta;                                          // the top-level "meta" list being written
    std::vector<std::pair<std::string, std::string>> fMetaAux;  // pending item metadata
    std::string fVersion;
    std::string fCompileOptions;
    TextList fLibraryList;
    TextList fIncludePathnames;
    std::string fName;
    std::string fFileName;
    std::string fCode;
    std::string fSHAKey;
    std::string fSize;  // written as given, not as a number
    PathTable fPathTable;
    char fCloseUIPar = ' ';    // written before the next group or control
    char fCloseMetaPar = ' ';  // written before the next global metadata entry
    int fTab = 0;              // current depth, in tabs
    int fInputs = 0;
    int fOutputs = 0;
};

// The writer of the system's float zones.
class JSONUI : public JSONUIAux<float> {
public:
    JSONUI(int inputs, int outputs) : JSONUIAux<float>(inputs, outputs) {}
    ~JSONUI() override = default;
};
