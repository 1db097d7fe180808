/*
 * Feeds JSON descriptions to JSONUIDecoder and checks what construction leaves behind (a flat item
 * list, zones, path tables and top-level members) and what a later replay into a UI does. The
 * texts are written by hand or produced by running a dsp through JSONUI, in which case the
 * replayed calls must equal the dsp's own. Construction reads the text once; buildUserInterface
 * and resetUserInterface then work on the zones the decoder holds, so tests alter a zone first to
 * see whether a call writes it. Broken texts raise no error: what was read before the fault stays,
 * and counts not reached remain -1.
 */
#include "json/JSONUIDecoder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dsp/dsp.h"
#include "dsp/mydsp.h"
#include "gui/APIUI.h"
#include "support/DspDescription.h"
#include "support/ExampleDescription.h"
#include "support/FloatBits.h"
#include "support/RecordingUI.h"
#include "support/TestDsp.h"
#include "json/JSONUI.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens the items to their types in reading order. The end of a group shows up as its own
// "close" entry, so nesting, and a group that was never finished, can be checked with one vector
// comparison.
std::vector<std::string> types(const JSONUIDecoder& decoder)
{
    std::vector<std::string> result;
    for (const auto& item : decoder.items()) result.push_back(item->type);
    return result;
}

// The same writer receives both the metadata and the interface calls, so both must have run before
// JSON() is asked for the text.
std::string describe(dsp& d)
{
    JSONUI writer(d.getNumInputs(), d.getNumOutputs());
    d.metadata(&writer);
    d.buildUserInterface(&writer);
    return writer.JSON(false);
}

// Every kind of group and control, nested, with group and item metadata.
class AllControlsDsp : public TestDsp {
public:
    int getNumInputs() override { return 1; }
    int getNumOutputs() override { return 3; }
    // The order of the calls fixes the expectations in the tests below. Inputs are numbered
    // without regard to bargraphs and soundfiles, so "pan", added after them, is input 4 behind
    // gate, hold, time and steps; "level" and "peak" are outputs 0 and 1.
    void buildUserInterface(UI* ui) override
    {
        // With a null zone the pair belongs to the group opened next, here "Main Tabs"; with a
        // zone it belongs to the control that uses that zone.
        ui->declare(nullptr, "tooltip", "main");
        ui->openTabBox("Main Tabs");
        ui->openHorizontalBox("row 1");
        ui->declare(&fGate, "style", "pad");
        ui->addButton("gate", &fGate);
        ui->addCheckButton("hold", &fHold);
        ui->declare(&fTime, "unit", "ms");
        ui->declare(&fTime, "scale", "log");
        ui->addVerticalSlider("time", &fTime, 250.0f, 1.0f, 2000.0f, 0.5f);
        ui->addNumEntry("steps", &fSteps, 4.0f, 1.0f, 16.0f, 1.0f);
        ui->closeBox();
        ui->openVerticalBox("meters");
        ui->declare(&fLevel, "unit", "dB");
        ui->addHorizontalBargraph("level", &fLevel, -60.0f, 6.0f);
        ui->addVerticalBargraph("peak", &fPeak, 0.0f, 1.0f);
        ui->addSoundfile("sample", "{'a.wav';'b.wav'}", &fSample);
        ui->addHorizontalSlider("pan", &fPan, -0.25f, -1.0f, 1.0f, 0.01f);
        ui->closeBox();
        ui->closeBox();
    }
    dsp* clone() override { return new AllControlsDsp(); }
    void metadata(Meta* m) override
    {
        m->declare("name", "all");
        m->declare("author", "tests");
    }

private:
    float fGate = 0, fHold = 0, fTime = 0, fSteps = 0, fLevel = 0, fPeak = 0, fPan = 0;
    Soundfile* fSample = nullptr;
};

TEST(JSONUIDecoderTest, ReadsTheExampleDescription)
{
    JSONUIDecoder decoder(kExampleDescription);
    EXPECT_EQ(decoder.name(), "osc");
    EXPECT_EQ(decoder.fileName(), "osc.dsp");
    EXPECT_EQ(decoder.version(), "1.0");
    EXPECT_EQ(decoder.numInputs(), 2);
    EXPECT_EQ(decoder.numOutputs(), 2);
    EXPECT_EQ(decoder.dspSize(), -1);
    EXPECT_TRUE(decoder.metadata().empty());
    EXPECT_TRUE(decoder.compileOptions().empty());
    EXPECT_EQ(decoder.json(), kExampleDescription);

    // The group's end is an item too, so one group with two sliders makes four entries.
    ASSERT_EQ(types(decoder), (std::vector<std::string>{"vgroup", "hslider", "hslider", "close"}));
    EXPECT_EQ(decoder.items()[0]->label, "Oscillator");
    const itemInfo& freq = *decoder.items()[1];
    EXPECT_EQ(freq.label, "freq");
    EXPECT_EQ(freq.address, "/Oscillator/freq");
    EXPECT_EQ(freq.meta, (Pairs{{"unit", "Hz"}}));
    // Items keep their numbers as the text wrote them; the converted values are found in the
    // zones.
    EXPECT_EQ(freq.init, "1000");
    EXPECT_EQ(freq.min, "20");
    EXPECT_EQ(freq.max, "24000");
    EXPECT_EQ(freq.step, "1");
    EXPECT_EQ(decoder.items()[2]->label, "volume");
    EXPECT_EQ(decoder.items()[2]->step, "0.1");

    ASSERT_EQ(decoder.numInputItems(), 2);
    EXPECT_EQ(decoder.numOutputItems(), 0);
    EXPECT_EQ(decoder.inputZones()[0], 1000.0f);
    EXPECT_EQ(decoder.inputZones()[1], -24.0f);
    const auto& paths = decoder.inputPathTable();
    ASSERT_EQ(paths.size(), 2u);
    // A path leads to a pair of the item's index number and the address of its zone. Zones lie
    // side by side in item order, so "volume" is one past "freq".
    EXPECT_EQ(paths.at("/Oscillator/freq"), std::make_pair(0, decoder.inputZones()));
    EXPECT_EQ(paths.at("/Oscillator/volume"), std::make_pair(0, decoder.inputZones() + 1));
}

TEST(JSONUIDecoderTest, ReplaysDeclaresBeforeEachStructureCall)
{
    JSONUIDecoder decoder(kExampleDescription);
    RecordingUI ui;
    decoder.buildUserInterface(&ui);
    EXPECT_EQ(ui.calls, oscillatorDescription());
    // The UI is handed the decoder's own zones, not those of the dsp that was described.
    EXPECT_EQ(ui.zones, (std::vector<float*>{decoder.inputZones(), decoder.inputZones() + 1}));
}

TEST(JSONUIDecoderTest, RoundTripGivesTheDescribedDspsOwnCalls)
{
    mydsp osc;
    AllControlsDsp all;
    // The casts give both list elements one type, without which the type of the braced list could
    // not be deduced.
    for (dsp* d : {static_cast<dsp*>(&osc), static_cast<dsp*>(&all)}) {
        RecordingUI direct;
        d->buildUserInterface(&direct);
        JSONUIDecoder decoder(describe(*d));
        RecordingUI replayed;
        decoder.buildUserInterface(&replayed);
        // Only the calls are compared, since the zones differ by design: the dsp passes its
        // members, the decoder its own storage.
        EXPECT_EQ(replayed.calls, direct.calls);
        EXPECT_EQ(decoder.numInputs(), d->getNumInputs());
        EXPECT_EQ(decoder.numOutputs(), d->getNumOutputs());
    }
}

TEST(JSONUIDecoderTest, ZonesOfEveryKindAndTheirPathTables)
{
    AllControlsDsp all;
    JSONUIDecoder decoder(describe(all));
    EXPECT_EQ(types(decoder),
              (std::vector<std::string>{"tgroup", "hgroup", "button", "checkbox", "vslider", "nentry", "close",
                                        "vgroup", "hbargraph", "vbargraph", "soundfile", "hslider", "close", "close"}));
    EXPECT_EQ(decoder.items()[0]->meta, (Pairs{{"tooltip", "main"}}));
    EXPECT_EQ(decoder.items()[10]->url, "{'a.wav';'b.wav'}");
    // "name" is missing here because it is lifted out of the metadata into name().
    EXPECT_EQ(decoder.metadata(), (std::map<std::string, std::string>{{"author", "tests"}}));
    EXPECT_EQ(decoder.name(), "all");
    EXPECT_EQ(decoder.fileName(), "");

    ASSERT_EQ(decoder.numInputItems(), 5);
    ASSERT_EQ(decoder.numOutputItems(), 2);
    ASSERT_EQ(decoder.numSoundfileItems(), 1);
    const float* in = decoder.inputZones();
    // Inputs start at their init right after construction, before any replay; the two buttons have
    // none and start at 0.
    EXPECT_EQ(std::vector<float>(in, in + 5), (std::vector<float>{0.0f, 0.0f, 250.0f, 4.0f, -0.25f}));
    EXPECT_EQ(decoder.soundfileSlots()[0], nullptr);
    // The blank in the label "Main Tabs" becomes an underscore in the path.
    EXPECT_EQ(decoder.inputPathTable().at("/Main_Tabs/meters/pan").second, decoder.inputZones() + 4);
    EXPECT_EQ(decoder.outputPathTable().at("/Main_Tabs/meters/peak").second, decoder.outputZones() + 1);

    // Replays hand out the same zones each time and reset the inputs.
    RecordingUI first, second;
    decoder.buildUserInterface(&first);
    decoder.inputZones()[2] = 9.0f;
    // The description gives this bargraph no init, so the second replay must take it from 3 back
    // to 0, as it takes the input from 9 back to 250.
    decoder.outputZones()[0] = 3.0f;
    decoder.buildUserInterface(&second);
    EXPECT_EQ(second.calls, first.calls);
    EXPECT_EQ(second.zones, first.zones);
    EXPECT_EQ(decoder.inputZones()[2], 250.0f);
    EXPECT_EQ(decoder.outputZones()[0], 0.0f);

    decoder.inputZones()[4] = 0.5f;
    decoder.outputZones()[1] = 0.5f;
    decoder.resetUserInterface();
    EXPECT_EQ(decoder.inputZones()[4], -0.25f);
    // Unlike a replay, a reset leaves the bargraph zones as they are.
    EXPECT_EQ(decoder.outputZones()[1], 0.5f);
}

TEST(JSONUIDecoderTest, LiftedKeysAndCountConversion)
{
    // Known keys go to their own accessors, whether they stand at the top or inside "meta"; other
    // text pairs go to metadata(), and an unknown list is read over and dropped. For a repeated
    // key the last one read wins: "size" goes from 12 to -7, and "k" from 1 over 2 to 3.
    JSONUIDecoder decoder(lines({
        "{",
        "\t\"name\": \"top\",",
        "\t\"compile_options\": \"-vec\",",
        "\t\"library_list\": [\"a.lib\",\"b.lib\"],",
        "\t\"include_pathnames\": [ \"/x\" ],",
        "\t\"other_list\": [\"kept out\"],",
        "\t\"size\": \"12\",",
        "\t\"inputs\": \"2x\",",
        "\t\"outputs\": \"two\",",
        "\t\"meta\": [ { \"name\": \"from meta\" }, { \"k\": \"1\" }, { \"k\": \"2\" }, { \"size\": \"-7\" } ],",
        "\t\"k\": \"3\"",
        "}",
    }));
    EXPECT_EQ(decoder.name(), "from meta");  // read later, wins
    EXPECT_EQ(decoder.fileName(), "");
    EXPECT_EQ(decoder.compileOptions(), "-vec");
    EXPECT_EQ(decoder.libraryList(), (std::vector<std::string>{"a.lib", "b.lib"}));
    EXPECT_EQ(decoder.includePathnames(), (std::vector<std::string>{"/x"}));
    EXPECT_EQ(decoder.dspSize(), -7);
    EXPECT_EQ(decoder.numInputs(), 2);
    // A count that is present but has no leading digits is 0, which keeps it apart from the -1 of
    // a missing one.
    EXPECT_EQ(decoder.numOutputs(), 0);
    EXPECT_EQ(decoder.metadata(), (std::map<std::string, std::string>{{"k", "3"}}));
    EXPECT_TRUE(decoder.items().empty());

    JSONUIDecoder missing("{ \"name\": \"n\", \"ui\": [ ] }");
    EXPECT_EQ(missing.name(), "n");
    EXPECT_EQ(missing.numInputs(), -1);
    EXPECT_EQ(missing.numOutputs(), -1);
    EXPECT_EQ(missing.dspSize(), -1);
    EXPECT_EQ(missing.numInputItems(), 0);
    RecordingUI ui;
    missing.buildUserInterface(&ui);
    EXPECT_TRUE(ui.calls.empty());
}

TEST(JSONUIDecoderTest, ANonTextMemberEndsTheReading)
{
    // A number, an object, an empty list or a list holding a number.
    for (const char* value : {"12", "{ }", "[ ]", "[\"a\", 1]"}) {
        // The bad value stands between a member that must be kept and two that must not be
        // reached.
        const std::string text = std::string("{ \"name\": \"a\", \"size\": ") + value +
                                 ", \"inputs\": \"1\", \"ui\": [ { \"type\": \"vgroup\" } ] }";
        JSONUIDecoder decoder(text);
        EXPECT_EQ(decoder.name(), "a") << value;
        EXPECT_EQ(decoder.dspSize(), -1) << value;
        EXPECT_EQ(decoder.numInputs(), -1) << value;
        EXPECT_TRUE(decoder.items().empty()) << value;
    }
}

TEST(JSONUIDecoderTest, AFailingItemKeepsWhatWasReadBeforeIt)
{
    // In each case the expected types end at the item being read when the fault was met. No
    // "close" appears, because a group gets that entry only when its list ends properly.
    const struct {
        const char* name;
        const char* ui;
        std::vector<std::string> types;
    } cases[] = {
        {"unknown key",
         "{ \"type\": \"vgroup\", \"label\": \"g\", \"items\": [ "
         "{ \"type\": \"hslider\", \"label\": \"x\", \"bogus\": \"1\", \"init\": \"3\" } ] }",
         {"vgroup", "hslider"}},
        {"empty items", "{ \"type\": \"vgroup\", \"items\": [ ] }", {"vgroup"}},
        {"non-object child", "{ \"type\": \"vgroup\", \"items\": [ \"x\" ] }", {"vgroup"}},
        {"missing closing brace", "{ \"type\": \"button\", \"label\": \"b\" ", {"button"}},
        {"second top-level item", "{ \"type\": \"button\", \"label\": \"b\" }, { \"type\": \"checkbox\" }", {"button"}},
    };
    for (const auto& c : cases) {
        // One count stands before the interface and one after it, so the pair shows that a failed
        // item also ends the reading of the outer object.
        const std::string text = std::string("{ \"inputs\": \"1\", \"ui\": [ ") + c.ui + " ], \"outputs\": \"4\" }";
        JSONUIDecoder decoder(text);
        EXPECT_EQ(types(decoder), c.types) << c.name;
        EXPECT_EQ(decoder.numInputs(), 1) << c.name;
        EXPECT_EQ(decoder.numOutputs(), -1) << c.name;  // never reached
    }
    // This uses the first table entry, so the "unknown key" case must stay in front. Its item
    // exists from "type" on and keeps the label read before "bogus", but the later init of 3 is
    // lost, and its zone stays at 0.
    JSONUIDecoder unknown(std::string("{ \"ui\": [ ") + cases[0].ui + " ] }");
    ASSERT_EQ(unknown.items().size(), 2u);
    EXPECT_EQ(unknown.items()[1]->label, "x");
    EXPECT_EQ(unknown.items()[1]->init, "");
    EXPECT_EQ(unknown.inputZones()[0], 0.0f);
}

TEST(JSONUIDecoderTest, QuotedTextsHaveNoEscapes)
{
    // The backslash is an ordinary character and the quote after it ends the name. The leftover b
    // is then no valid separator, so "filename" is never read.
    JSONUIDecoder escaped("{ \"name\": \"a\\\"b\", \"filename\": \"f\" }");
    EXPECT_EQ(escaped.name(), "a\\");  // cut at the escaped quote
    EXPECT_EQ(escaped.fileName(), "");

    // The JSON text holds two backslashes and the label keeps both, where a reader with escapes
    // would make them one.
    JSONUIDecoder backslash("{ \"ui\": [ { \"type\": \"button\", \"label\": \"a\\\\b\" } ] }");
    ASSERT_EQ(backslash.items().size(), 1u);
    EXPECT_EQ(backslash.items()[0]->label, "a\\\\b");

    // The flat form escapes every quote, so nothing at all is read from it.
    JSONUIDecoder flat(JSONUI::flatten(kExampleDescription));
    EXPECT_EQ(flat.name(), "");
    EXPECT_TRUE(flat.metadata().empty());
    EXPECT_TRUE(flat.items().empty());
    EXPECT_EQ(flat.numInputs(), -1);
    EXPECT_EQ(flat.numOutputs(), -1);
}

TEST(JSONUIDecoderTest, AnyCWhitespaceSeparatesTokensButCommasAreRequired)
{
    // Vertical tab and form feed count as blanks as well, although the JSON standard does not
    // allow them.
    JSONUIDecoder spaced("\r\n{\v\"name\"\f:\t\"x\" \r,\n\"inputs\" : \"3\"}");
    EXPECT_EQ(spaced.name(), "x");
    EXPECT_EQ(spaced.numInputs(), 3);

    JSONUIDecoder emptyKey("{ \"\": \"e\", \"inputs\": \"3\" }");
    EXPECT_EQ(emptyKey.metadata(), (std::map<std::string, std::string>{{"", "e"}}));
    EXPECT_EQ(emptyKey.numInputs(), 3);

    // The member before the missing comma is already stored; reading ends there.
    JSONUIDecoder noComma("{ \"name\": \"x\" \"inputs\": \"3\" }");
    EXPECT_EQ(noComma.name(), "x");
    EXPECT_EQ(noComma.numInputs(), -1);
}

TEST(JSONUIDecoderTest, EmptyAddressGetsAZoneButNoPath)
{
    // The first entry has no address, so it is in no table, yet it still takes zone 0 and moves
    // "/n" to zone 1. The order of "index" and "init" does not matter, and the index is read like
    // a count: "4x" gives 4.
    JSONUIDecoder decoder("{ \"ui\": [ { \"type\": \"vgroup\", \"items\": [ "
                          "{ \"type\": \"nentry\", \"init\": \"5\", \"index\": \"3\" }, "
                          "{ \"type\": \"nentry\", \"address\": \"/n\", \"index\": \"3\", \"init\": \"6\" }, "
                          "{ \"type\": \"hbargraph\", \"address\": \"/m\", \"index\": \"4x\" } ] } ] }");
    ASSERT_EQ(decoder.numInputItems(), 2);
    EXPECT_EQ(decoder.inputZones()[0], 5.0f);
    EXPECT_EQ(decoder.inputZones()[1], 6.0f);
    EXPECT_EQ(decoder.inputPathTable().size(), 1u);
    EXPECT_EQ(decoder.inputPathTable().at("/n"), std::make_pair(3, decoder.inputZones() + 1));
    EXPECT_EQ(decoder.outputPathTable().at("/m"), std::make_pair(4, decoder.outputZones()));
}

TEST(JSONUIDecoderTest, HostileTextStaysInsideItsBounds)
{
    // Properties before any "type", and after a "type" without a value,
    // name no item and are dropped.
    JSONUIDecoder orphan(
        "{ \"ui\": [ { \"label\": \"lost\", \"meta\": [ { \"k\": \"v\" } ], \"type\": \"button\" } ] }");
    // The item begins at its "type", so the label and pair in front of it have nothing to attach
    // to, and the button comes out bare.
    ASSERT_EQ(types(orphan), (std::vector<std::string>{"button"}));
    EXPECT_EQ(orphan.items()[0]->label, "");
    EXPECT_TRUE(orphan.items()[0]->meta.empty());
    JSONUIDecoder afterFailedType("{ \"ui\": [ { \"type\": \"vgroup\", \"items\": [ { \"type\", \"label\": \"x\", "
                                  "\"meta\": [ { \"k\": \"v\" } ] } ], \"label\": \"late\" } ] }");
    // The "type" without a value adds no item, and its label "x" must not slip onto the enclosing
    // group, the last item made. Likewise "late", which follows the list, must not land on the
    // group's closing marker. The marker's presence shows that neither fault stopped the reading.
    ASSERT_EQ(types(afterFailedType), (std::vector<std::string>{"vgroup", "close"}));
    for (const auto& item : afterFailedType.items()) {
        EXPECT_EQ(item->label, "");
        EXPECT_TRUE(item->meta.empty());
    }

    // Unterminated texts of every kind.
    for (const char* text : {"", "{", "{ \"na", "{ \"name\": \"x",
                             "{ \"meta\": [ { \"k\": ", "{ \"ui\": [ { \"type\": \"vgroup\", \"items\": [ {"}) {
        JSONUIDecoder decoder(text);
        EXPECT_EQ(decoder.numInputs(), -1) << text;
    }

    // The text ends at its first NUL byte.
    const std::string withNul = std::string("{ \"name\": \"a", 12) + '\0' + "b\", \"inputs\": \"1\" }";
    // Up to the NUL the text is an unfinished quoted name, so not even "a" is kept.
    JSONUIDecoder cut(withNul);
    EXPECT_EQ(cut.name(), "");
    EXPECT_EQ(cut.numInputs(), -1);
    // json() still gives back the whole string, including the bytes after the NUL.
    EXPECT_EQ(cut.json(), withNul);

    // Deep nesting fails the tree instead of exhausting the stack.
    std::string deep = "{ \"ui\": [ ";
    const int levels = 100000;
    // Each round opens a group inside the last one and none is ever closed.
    for (int i = 0; i < levels; ++i) deep += "{ \"type\": \"vgroup\", \"items\": [ ";
    JSONUIDecoder nested(deep);
    // The two limits only bracket the depth at which reading gives up, so the exact figure may
    // change within them. The test of moderate nesting further down also needs 150 levels to pass.
    EXPECT_GT(nested.items().size(), 100u);
    EXPECT_LT(nested.items().size(), 1000u);
    for (const auto& item : nested.items()) ASSERT_EQ(item->type, "vgroup");
}

TEST(JSONUIDecoderTest, ListWithoutItsClosingBracket)
{
    // An item's "meta" list that runs into the item's '}' fails the item,
    // and with it its group and the rest of the description; the pairs
    // read so far stay.
    JSONUIDecoder meta("{ \"ui\": [ { \"type\": \"vgroup\", \"label\": \"g\", \"items\": [ { \"type\": "
                       "\"button\", \"label\": \"b\", \"meta\": [ { \"k\": \"v\" } } ] } ], \"name\": \"after\" }");
    // Neither the group nor the button is followed by a "close", since the failure passes through
    // both levels, and "name" behind the interface is not reached.
    ASSERT_EQ(types(meta), (std::vector<std::string>{"vgroup", "button"}));
    EXPECT_EQ(meta.items()[1]->meta, (Pairs{{"k", "v"}}));
    EXPECT_EQ(meta.name(), "");

    // An "items" list that runs into its group's '}' leaves the group
    // without a closing marker, so the replay never closes it.
    JSONUIDecoder items("{ \"ui\": [ { \"type\": \"vgroup\", \"label\": \"g\", \"items\": [ { \"type\": "
                        "\"button\", \"label\": \"b\" } } ], \"name\": \"after\" }");
    ASSERT_EQ(types(items), (std::vector<std::string>{"vgroup", "button"}));
    EXPECT_EQ(items.name(), "");
    RecordingUI ui;
    items.buildUserInterface(&ui);
    // Open and close calls may therefore be unbalanced when a broken description is replayed, and
    // a UI cannot count on a closeBox for each group.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"openVerticalBox g", "addButton b"}));
}

TEST(JSONUIDecoderTest, ReplaySetsABargraphToItsInit)
{
    // The writer gives bargraphs no "init", but a description may: the
    // zone starts at 0 and takes the init when the description is replayed.
    JSONUIDecoder decoder("{ \"ui\": [ { \"type\": \"hbargraph\", \"label\": \"m\", \"init\": \"0.25\", "
                          "\"min\": \"-1\", \"max\": \"1\" } ] }");
    ASSERT_EQ(decoder.numOutputItems(), 1);
    float* zone = decoder.outputZones();
    EXPECT_EQ(*zone, 0.0f);
    *zone = 0.75f;  // what the DSP last metered
    RecordingUI ui;
    decoder.buildUserInterface(&ui);
    EXPECT_EQ(*zone, 0.25f);
    // The call itself carries only min and max; the init reaches the UI through the zone.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"addHorizontalBargraph m -1 1"}));
    EXPECT_EQ(ui.zones, (std::vector<float*>{zone}));
    // Resetting concerns the input controls only.
    *zone = 0.75f;
    decoder.resetUserInterface();
    EXPECT_EQ(*zone, 0.75f);
}

TEST(JSONUIDecoderTest, NonNumericTextAfterAMinusReadsAsPlusZero)
{
    // As with strtod: no number, no sign. Written back, it must not turn
    // into "-0".
    JSONUIDecoder decoder("{ \"ui\": [ { \"type\": \"nentry\", \"label\": \"n\", \"init\": \"-\", "
                          "\"min\": \"-x\", \"max\": \"-0\", \"step\": \"-.\" } ] }");
    ASSERT_EQ(decoder.numInputItems(), 1);
    // Bits are compared because -0.0f == 0.0f would hide a wrong sign.
    EXPECT_EQ(bitsOf(decoder.inputZones()[0]), bitsOf(0.0f));
    JSONUI writer(0, 0);
    decoder.buildUserInterface(&writer);
    const std::string text = writer.JSON(false);
    // Only "-0" contains a number after its minus, so it alone keeps the sign on the way through
    // zone, replay and writer.
    for (const char* member : {"\"init\": \"0\"", "\"min\": \"0\"", "\"max\": \"-0\"", "\"step\": \"0\""}) {
        EXPECT_NE(text.find(member), std::string::npos) << member << " in " << text;
    }
}

TEST(JSONUIDecoderTest, ModerateNestingIsReadCompletely)
{
    std::string text = "{ \"ui\": [ ";
    const int levels = 150;
    for (int i = 0; i < levels; ++i) text += "{ \"type\": \"hgroup\", \"items\": [ ";
    text += "{ \"type\": \"button\", \"label\": \"b\" }";
    for (int i = 0; i < levels; ++i) text += " ] }";
    text += " ] }";
    JSONUIDecoder decoder(text);
    // 150 groups, one button and 150 closing markers make 301 items. The groups take indices 0 to
    // 149, which puts the button at index 150.
    ASSERT_EQ(decoder.items().size(), 2u * levels + 1);
    EXPECT_EQ(decoder.items()[levels]->type, "button");
    EXPECT_EQ(decoder.items().back()->type, "close");
}

// A description of `controls` buttons with distinct labels inside one
// group labelled `groupLabel`.
std::string buttonsInAGroup(const std::string& groupLabel, int controls)
{
    // The label goes in unescaped, so it must not contain a quote. At least one control is needed
    // for a complete read, because an empty "items" list ends the reading. The buttons carry no
    // address, so their paths have to come from the labels.
    std::string text = "{ \"ui\": [ { \"type\": \"vgroup\", \"label\": \"" + groupLabel + "\", \"items\": [ ";
    for (int i = 0; i < controls; ++i) {
        if (i) text += ", ";
        text += "{ \"type\": \"button\", \"label\": \"b" + std::to_string(i) + "\" }";
    }
    return text + " ] } ] }";
}

// The path text a registry holds after one replay.
size_t registryPathBytes(JSONUIDecoder& decoder)
{
    APIUI registry;
    decoder.buildUserInterface(&registry);
    size_t bytes = 0;
    // Each control's address is counted in full, so a group label counts once for every control
    // below it. Terminators are not included.
    for (int i = 0; i < registry.getParamsCount(); ++i) bytes += std::string(registry.getParamAddress(i)).size();
    return bytes;
}

TEST(JSONUIDecoderTest, ReplayOfOneTextStaysWithinItsBound)
{
    // 1 MB of text whose group label is half of it: replayed whole, every
    // one of its thousands of buttons would carry that label in its path.
    const std::string label(512 * 1024, 'g');
    // Replayed whole, 17000 paths of over 524288 characters each would need about 8.9 GB, from a
    // text of little more than 1 MB.
    const std::string hostile = buttonsInAGroup(label, 17000);
    ASSERT_GT(hostile.size(), 1000000u);
    JSONUIDecoder decoder(hostile);
    const size_t kept = decoder.items().size();
    // The bound works by dropping later items: some buttons must survive, but not all, and the
    // long label itself is not shortened.
    EXPECT_GT(kept, 2u);
    EXPECT_LT(kept, 17000u);
    EXPECT_EQ(decoder.items()[0]->label, label);
    const size_t bytes = registryPathBytes(decoder);
    // The lower limit guards against cutting far too early, which the upper limit alone would let
    // pass.
    EXPECT_GT(bytes, JSONUIDecoder::kMaxReplayPathBytes / 2);
    EXPECT_LE(bytes, JSONUIDecoder::kMaxReplayPathBytes);

    // Many controls with ordinary paths are far inside the bound: read whole.
    JSONUIDecoder large(buttonsInAGroup("Oscillator", 40000));
    // The two extra items are the group and its closing marker. A path such as /Oscillator/b39999
    // has 18 characters, so 40000 of them come to about 720,000, even though this text has more
    // than twice as many controls as the one cut above.
    EXPECT_EQ(large.items().size(), 40000u + 2);
    EXPECT_EQ(large.items().back()->type, "close");
    EXPECT_EQ(large.numInputItems(), 40000);
}

}  // namespace
