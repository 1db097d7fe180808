#include "json/JSONUIDecoder.h"

#include <algorithm>

#include "gui/CLocaleNumbers.h"
#include "gui/UI.h"

bool itemInfo::isInput() const
{
    return type == "vslider" || type == "hslider" || type == "nentry" || type == "button" || type == "checkbox";
}

bool itemInfo::isOutput() const
{
    return type == "hbargraph" || type == "vbargraph";
}

// One forward pass over the description. Every rule either succeeds and
// consumes its input, or fails; only a failing quoted text moves the
// position back (to where it started). The text ends at its first NUL.
class JSONUIDecoder::Reader {
public:
    using Items = std::vector<std::unique_ptr<itemInfo>>;

    explicit Reader(const std::string& text)
        : fPos(text.data()), fEnd(text.data() + std::min(text.find('\0'), text.size()))
    {}

    // The top-level object: its members, then "ui" (its first item only).
    void readDescription(std::map<std::string, std::string>& metadata, std::map<std::string, TextList>& lists,
                         Items& items)
    {
        expect('{');
        do {
            std::string key;  // stays empty when no key can be read
            bool done = false;
            if (quoted(key)) {
                if (key == "meta") {
                    done = readMetaList([&](std::string& k, std::string& v) { metadata[k] = std::move(v); });
                } else {
                    done = readMemberValue(key, metadata, lists);
                }
            }
            // A "ui" list is no list of texts, so the member above failed
            // on it, leaving the position at its '['.
            if (!done && key == "ui" && expect('[')) {
                int index = 0;
                readItem(items, index, 0);
            }
        } while (optionalComma());
        expect('}');
    }

private:
    // Deeper nesting fails the item: hostile text must not exhaust the stack.
    static constexpr int kMaxDepth = 200;

    void skipBlanks()
    {
        while (fPos != fEnd && CLocaleNumbers::isSpace(*fPos)) ++fPos;
    }

    bool expect(char c)
    {
        skipBlanks();
        if (fPos == fEnd || *fPos != c) return false;
        ++fPos;
        return true;
    }

    bool optionalComma() { return expect(','); }

    bool nextIs(char c)
    {
        skipBlanks();
        return fPos != fEnd && *fPos == c;
    }

    bool quoted(std::string& text)
    {
        skipBlanks();
        const char* const start = fPos;
        if (fPos == fEnd || *fPos != '"') return false;
        const char* const first = fPos + 1;
        const char* const last = std::find(first, fEnd, '"');
        if (last == fEnd) {
            fPos = start;
            return false;
        }
        text.assign(first, last);
        fPos = last + 1;
        return true;
    }

    // `: "text"` or `: ["text", ...]` of a top-level member other than "meta".
    bool readMemberValue(const std::string& key, std::map<std::string, std::string>& metadata,
                         std::map<std::string, TextList>& lists)
    {
        if (!expect(':')) return false;
        std::string value;
        if (quoted(value)) {
            metadata[key] = std::move(value);
            return true;
        }
        if (!nextIs('[')) return false;
        const char* const bracket = fPos;
        ++fPos;
        TextList list;
        do {
            if (!quoted(value)) {
                fPos = bracket;
                return false;
            }
            list.push_back(std::move(value));
        } while (optionalComma());
        if (!expect(']')) return false;
        lists[key] = std::move(list);
        return true;
    }

    // `: [ { "k": "v" }, ... ]`; each complete entry goes to `store`, an
    // incomplete one is dropped and reading goes on where it stopped.
    template <typename Store>
    bool readMetaList(Store store)
    {
        if (!expect(':') || !expect('[')) return false;
        do {
            std::string key, value;
            if (expect('{') && quoted(key) && expect(':') && quoted(value) && expect('}')) {
                store(key, value);
            }
        } while (optionalComma());
        return expect(']');
    }

    // The item the properties being read belong to, or null when the
    // index names none (a property before the first "type", or after a
    // "type" whose value could not be read).
    static itemInfo* itemAt(Items& items, int index)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
        return items[static_cast<std::size_t>(index)].get();
    }

    // The text field a property key names, or null for any other key.
    static std::string itemInfo::*propertyField(const std::string& key)
    {
        if (key == "label") return &itemInfo::label;
        if (key == "url") return &itemInfo::url;
        if (key == "address") return &itemInfo::address;
        if (key == "index") return &itemInfo::index;
        if (key == "init") return &itemInfo::init;
        if (key == "min") return &itemInfo::min;
        if (key == "max") return &itemInfo::max;
        if (key == "step") return &itemInfo::step;
        return nullptr;
    }

    // One `{ ... }` object of the "ui" tree, its children included.
    // `index` names the item the properties read belong to; it is shared
    // by every level of one reading.
    bool readItem(Items& items, int& index, int depth)
    {
        if (depth > kMaxDepth || !expect('{')) return false;
        do {
            std::string key;
            if (!quoted(key)) return false;
            if (key == "type") {
                if (!items.empty()) ++index;
                std::string type;
                if (expect(':') && quoted(type)) {
                    items.push_back(std::make_unique<itemInfo>());
                    items.back()->type = std::move(type);
                }
            } else if (std::string itemInfo::*field = propertyField(key)) {
                std::string value;
                if (expect(':') && quoted(value)) {
                    if (itemInfo* item = itemAt(items, index)) item->*field = std::move(value);
                }
            } else if (key == "meta") {
                itemInfo* item = itemAt(items, index);
                const bool read = readMetaList([&](std::string& k, std::string& v) {
                    if (item) item->meta.emplace_back(std::move(k), std::move(v));
                });
                if (!read) return false;
            } else if (key == "items") {
                if (expect(':') && expect('[')) {
                    do {
                        if (!readItem(items, index, depth + 1)) return false;
                    } while (optionalComma());
                    if (expect(']')) {
                        items.push_back(std::make_unique<itemInfo>());
                        items.back()->type = "close";
                        ++index;
                    }
                }
            }
            // Any other key is left as it is: its value is not skipped, so
            // no comma follows and the object fails to close below.
        } while (optionalComma());
        return expect('}');
    }

    const char* fPos;
    const char* const fEnd;
};

JSONUIDecoder::JSONUIDecoder(const std::string& json) : fJSON(json)
{
    std::map<std::string, TextList> lists;
    Reader(fJSON).readDescription(fMetadata, lists, fUiItems);
    boundReplay();
    liftKeys(lists);
    makeZones();
}

JSONUIDecoder::~JSONUIDecoder() = default;

namespace {

bool isGroup(const std::string& type)
{
    return type == "vgroup" || type == "hgroup" || type == "tgroup";
}

}  // namespace

// The path of an item is "/" and the label of each open group, then "/"
// and its own label; the sum over every item is what one replay costs a
// receiver. The first item that would take the sum past the bound, and
// everything after it, is dropped.
void JSONUIDecoder::boundReplay()
{
    std::vector<std::size_t> open;  // what each open group adds to a path
    std::size_t prefix = 0, total = 0;
    for (std::size_t i = 0; i < fUiItems.size(); ++i) {
        const itemInfo& item = *fUiItems[i];
        if (item.type == "close") {
            if (!open.empty()) {
                prefix -= open.back();
                open.pop_back();
            }
            continue;
        }
        const std::size_t own = item.label.size() + 1;
        total += prefix + own;
        if (total > kMaxReplayPathBytes) {
            fUiItems.resize(i);
            return;
        }
        if (isGroup(item.type)) {
            open.push_back(own);
            prefix += own;
        }
    }
}

void JSONUIDecoder::liftKeys(std::map<std::string, TextList>& lists)
{
    const auto liftText = [this](const char* key, std::string& field) {
        const auto entry = fMetadata.find(key);
        if (entry == fMetadata.end()) return false;
        field = std::move(entry->second);
        fMetadata.erase(entry);
        return true;
    };
    const auto liftInt = [&liftText](const char* key, int& field) {
        std::string text;
        field = liftText(key, text) ? CLocaleNumbers::parseInt(text) : -1;
    };
    const auto liftList = [&lists](const char* key, TextList& field) {
        const auto entry = lists.find(key);
        if (entry != lists.end()) field = std::move(entry->second);
    };

    if (!liftText("name", fName)) fName.clear();
    liftText("filename", fFileName);
    if (!liftText("version", fVersion)) fVersion.clear();
    if (!liftText("compile_options", fCompileOptions)) fCompileOptions.clear();
    liftList("library_list", fLibraryList);
    liftList("include_pathnames", fIncludePathnames);
    liftInt("size", fSize);
    liftInt("inputs", fNumInputs);
    liftInt("outputs", fNumOutputs);
}

void JSONUIDecoder::makeZones()
{
    std::size_t inputs = 0, outputs = 0, soundfiles = 0;
    for (const auto& item : fUiItems) {
        if (item->isInput()) ++inputs;
        if (item->isOutput()) ++outputs;
        if (item->isSoundfile()) ++soundfiles;
    }
    // Sized once: the zone pointers handed out stay valid for the decoder's life.
    fInControl.assign(inputs, 0.0f);
    fOutControl.assign(outputs, 0.0f);
    fSoundfiles.assign(soundfiles, nullptr);

    std::size_t i = 0, o = 0;
    for (const auto& item : fUiItems) {
        if (item->isInput()) {
            float* zone = &fInControl[i++];
            if (!item->address.empty()) {
                fPathInputTable[item->address] = {CLocaleNumbers::parseInt(item->index), zone};
            }
            *zone = static_cast<float>(CLocaleNumbers::parseReal(item->init));
        } else if (item->isOutput()) {
            float* zone = &fOutControl[o++];
            if (!item->address.empty()) {
                fPathOutputTable[item->address] = {CLocaleNumbers::parseInt(item->index), zone};
            }
            *zone = 0.0f;
        }
    }
}

namespace {

float toFloat(const std::string& text)
{
    return static_cast<float>(CLocaleNumbers::parseReal(text));
}

}  // namespace

void JSONUIDecoder::buildUserInterface(UI* ui)
{
    std::size_t i = 0, o = 0, s = 0;
    for (const auto& itemPointer : fUiItems) {
        const itemInfo& item = *itemPointer;
        const float init = toFloat(item.init);
        const float min = toFloat(item.min);
        const float max = toFloat(item.max);
        const float step = toFloat(item.step);

        float* zone = nullptr;
        if (item.isInput()) {
            zone = &fInControl[i++];
            *zone = init;
        } else if (item.isOutput()) {
            zone = &fOutControl[o++];
            *zone = init;
        }
        for (const auto& pair : item.meta) ui->declare(zone, pair.first.c_str(), pair.second.c_str());

        const char* const label = item.label.c_str();
        const std::string& type = item.type;
        if (type == "hgroup") {
            ui->openHorizontalBox(label);
        } else if (type == "vgroup") {
            ui->openVerticalBox(label);
        } else if (type == "tgroup") {
            ui->openTabBox(label);
        } else if (type == "vslider") {
            ui->addVerticalSlider(label, zone, init, min, max, step);
        } else if (type == "hslider") {
            ui->addHorizontalSlider(label, zone, init, min, max, step);
        } else if (type == "nentry") {
            ui->addNumEntry(label, zone, init, min, max, step);
        } else if (type == "checkbox") {
            ui->addCheckButton(label, zone);
        } else if (type == "button") {
            ui->addButton(label, zone);
        } else if (type == "hbargraph") {
            ui->addHorizontalBargraph(label, zone, min, max);
        } else if (type == "vbargraph") {
            ui->addVerticalBargraph(label, zone, min, max);
        } else if (type == "soundfile") {
            ui->addSoundfile(label, item.url.c_str(), &fSoundfiles[s++]);
        } else if (type == "close") {
            ui->closeBox();
        }
    }
}

void JSONUIDecoder::resetUserInterface()
{
    std::size_t i = 0;
    for (const auto& item : fUiItems) {
        if (item->isInput()) fInControl[i++] = toFloat(item->init);
    }
}
