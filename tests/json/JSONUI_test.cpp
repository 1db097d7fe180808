/*
 * Drives a JSONUI through the calls that describe a user interface, then compares the text from
 * JSON() with exact expected pieces, down to tabs, commas and trailing spaces. The order of calls
 * matters, because declare with a zone holds an entry back for a later group or control, while
 * declare with two arguments adds to the top-level "meta". JSON(false) gives the indented text and
 * JSON(true) the flattened, escaped one.
 */
#include "json/JSONUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "support/ExampleDescription.h"

namespace {

TEST(JSONUITest, WritesTheExampleByteForByte)
{
    JSONUI writer(2, 2);
    describeExample(writer, writer);
    const std::string text = writer.JSON(false);
    EXPECT_EQ(text, kExampleDescription);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 42);
}

TEST(JSONUITest, FlatFormIsOneLineWithEscapedQuotes)
{
    JSONUI writer(2, 2);
    describeExample(writer, writer);
    const std::string flat = writer.JSON(true);
    // With position 0, rfind can match only at the very start, so this is a prefix test.
    EXPECT_EQ(flat.rfind("{\\\"name\\\":\\\"osc\\\",\\\"filename\\\":\\\"osc.dsp\\\",\\\"inputs\\\":\\\"2\\\",", 0), 0u)
        << flat;
    EXPECT_NE(flat.find("{\\\"unit\\\":\\\"Hz\\\"}"), std::string::npos);
    // Holds only while none of the example's quoted texts contains a space: flatten keeps such
    // spaces, so adding one to the example would break this line.
    EXPECT_EQ(flat.find_first_of("\t\n "), std::string::npos);
    EXPECT_EQ(JSONUI::flatten(kExampleDescription), flat);
}

TEST(JSONUITest, FlattenKeepsSpacesOnlyInsideQuotedTexts)
{
    // Outside quotes the spaces, the newline and the tab go, but the carriage return stays. Inside
    // them the space of "a b" survives. Each quote gains a backslash, and the single backslash
    // between c and d becomes two.
    EXPECT_EQ(JSONUI::flatten("{ \"a b\": \"c\\d\" }\r\n\t"), "{\\\"a b\\\":\\\"c\\\\d\\\"}\r");
}

TEST(JSONUITest, NothingDescribedGivesNoMetaAndAnEmptyUiList)
{
    JSONUI writer(0, 1);
    // Without global metadata the "meta" member is left out altogether, while "ui" is written even
    // when empty. Its bracket then has no trailing space, unlike the "[ " of a list with entries.
    // The channel counts are written as quoted strings.
    EXPECT_EQ(writer.JSON(false), lines({"{", "\t\"name\": \"\",", "\t\"filename\": \"\",", "\t\"inputs\": \"0\",",
                                         "\t\"outputs\": \"1\",", "\t\"ui\": [", "\t]", "}"}));
}

TEST(JSONUITest, EmptyGroupHasNoSpaceAfterItsItemsHeader)
{
    JSONUI writer(1, 1);
    writer.openHorizontalBox("empty");
    writer.closeBox();
    const std::string text = writer.JSON(false);
    // The two brackets differ: "ui" holds the group and so opens with "[ ", while the group's own
    // "items" holds nothing and opens with a bare "[".
    EXPECT_NE(text.find(lines({"\t\"ui\": [ ", "\t\t{", "\t\t\t\"type\": \"hgroup\",", "\t\t\t\"label\": \"empty\",",
                               "\t\t\t\"items\": [", "\t\t\t]", "\t\t}", "\t]", "}"})),
              std::string::npos)
        << text;
}

// Entries wait until the next group or control takes them, whatever zone they were declared with.
// Here "tabs" takes the tooltip, "late" outlives closeBox and lands on the group "next", and
// "never" finds no taker before the text is written.
TEST(JSONUITest, PendingItemMetadataGoesToTheNextGroupOrControl)
{
    JSONUI writer(1, 1);
    float zone = 0.0f;
    writer.declare(nullptr, "tooltip", "outer");
    writer.openTabBox("tabs");
    writer.addNumEntry("n", &zone, 1.0f, 0.0f, 2.0f, 1.0f);
    writer.declare(&zone, "late", "yes");  // after the group's last control
    writer.closeBox();
    writer.openHorizontalBox("next");
    writer.closeBox();
    writer.declare(&zone, "never", "written");
    const std::string text = writer.JSON(false);
    EXPECT_NE(text.find(lines({"\t\t\t\"label\": \"tabs\",", "\t\t\t\t\"meta\": [",
                               "\t\t\t\t\t{ \"tooltip\": \"outer\" }", "\t\t\t\t],", "\t\t\t\"items\": [ "})),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(lines({"\t\t\t\"label\": \"next\",", "\t\t\t\t\"meta\": [", "\t\t\t\t\t{ \"late\": \"yes\" }",
                               "\t\t\t\t],"})),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("never"), std::string::npos);
}

TEST(JSONUITest, ButtonAddressEndsInACommaOnlyWhenMetadataFollows)
{
    JSONUI writer(0, 0);
    float zone = 0.0f;
    writer.declare(&zone, "a", "1");
    writer.declare(&zone, "b", "2");
    // The space turns into an underscore in the address only: the label stays "my button" while
    // the address becomes "/my_button".
    writer.addButton("my button", &zone);
    writer.addCheckButton("check", &zone);
    EXPECT_NE(writer.JSON(false).find(
                  lines({"\t\t{", "\t\t\t\"type\": \"button\",", "\t\t\t\"label\": \"my button\",",
                         "\t\t\t\"address\": \"/my_button\",", "\t\t\t\"meta\": [", "\t\t\t\t{ \"a\": \"1\" },",
                         "\t\t\t\t{ \"b\": \"2\" }", "\t\t\t]", "\t\t},", "\t\t{", "\t\t\t\"type\": \"checkbox\",",
                         "\t\t\t\"label\": \"check\",", "\t\t\t\"address\": \"/check\"", "\t\t}", "\t]"})),
              std::string::npos);
}

TEST(JSONUITest, BargraphAndSoundfileLayout)
{
    JSONUI writer(0, 0);
    float zone = 0.0f;
    writer.declare(&zone, "unit", "dB");
    writer.addVerticalBargraph("level", &zone, -60.0f, 6.0f);
    // A soundfile takes no item metadata, so this entry passes over "sample" and appears on
    // "meter", the next control that does.
    writer.declare(&zone, "kept", "for later");
    writer.addSoundfile("sample", "{'a.wav'}", nullptr);
    writer.addHorizontalBargraph("meter", &zone, 0.0f, 1.0f);
    EXPECT_NE(writer.JSON(false).find(lines({"\t\t\t\"type\": \"vbargraph\",",
                                             "\t\t\t\"label\": \"level\",",
                                             "\t\t\t\"address\": \"/level\",",
                                             "\t\t\t\"meta\": [",
                                             "\t\t\t\t{ \"unit\": \"dB\" }",
                                             "\t\t\t],",
                                             "\t\t\t\"min\": \"-60\",",
                                             "\t\t\t\"max\": \"6\"",
                                             "\t\t},",
                                             "\t\t{",
                                             "\t\t\t\"type\": \"soundfile\",",
                                             "\t\t\t\"label\": \"sample\",",
                                             "\t\t\t\"url\": \"{'a.wav'}\",",
                                             "\t\t\t\"address\": \"/sample\"",
                                             "\t\t},",
                                             "\t\t{",
                                             "\t\t\t\"type\": \"hbargraph\",",
                                             "\t\t\t\"label\": \"meter\",",
                                             "\t\t\t\"address\": \"/meter\",",
                                             "\t\t\t\"meta\": [",
                                             "\t\t\t\t{ \"kept\": \"for later\" }",
                                             "\t\t\t],"})),
              std::string::npos);
}

TEST(JSONUITest, InitSetsEveryTopLevelMemberAndThePathTableGivesIndexes)
{
    // These counts differ from the ones given to init, so the 1 and -2 expected below show that
    // init replaces them.
    JSONUI writer(9, 9);
    // The table at the end maps a full address to an index: "x" inside group "g" is "/g/x" and
    // gets 7, while "y" and "s" are not listed and get -1.
    writer.init("n", "f", 1, -2, "sha", "code", "2.0", "-vec", {"a.lib", "b.lib"}, {"/inc"}, "42", {{"/g/x", 7}});
    float zone = 0.0f;
    writer.declare("name", "ignored");  // init's name wins
    writer.declare("version", "3.0");   // listed in "meta" only
    writer.openVerticalBox("g");
    writer.addHorizontalSlider("x", &zone, 0.0f, 0.0f, 1.0f, 0.5f);
    // Declared after the slider, so it goes to the button "y", whose index line therefore ends in
    // a comma.
    writer.declare(&zone, "m", "v");
    writer.addButton("y", &zone);
    writer.addSoundfile("s", "u", nullptr);
    writer.closeBox();
    const std::string text = writer.JSON(false);
    // The members come in a fixed order that is not the order of init's arguments: the sha is
    // passed before the version but written after the size.
    EXPECT_EQ(
        text.rfind(lines({"{", "\t\"name\": \"n\",", "\t\"filename\": \"f\",", "\t\"version\": \"2.0\",",
                          "\t\"compile_options\": \"-vec\",", "\t\"library_list\": [\"a.lib\",\"b.lib\"],",
                          "\t\"include_pathnames\": [\"/inc\"],", "\t\"size\": \"42\",", "\t\"sha_key\": \"sha\",",
                          "\t\"code\": \"code\",", "\t\"inputs\": \"1\",", "\t\"outputs\": \"-2\",", "\t\"meta\": [ ",
                          "\t\t{ \"name\": \"ignored\" },", "\t\t{ \"version\": \"3.0\" }", "\t],"}),
                   0),
        0u)
        << text;
    EXPECT_NE(text.find(lines(
                  {"\t\t\t\t\t\"address\": \"/g/x\",", "\t\t\t\t\t\"index\": \"7\",", "\t\t\t\t\t\"init\": \"0\","})),
              std::string::npos);
    EXPECT_NE(
        text.find(lines({"\t\t\t\t\t\"address\": \"/g/y\",", "\t\t\t\t\t\"index\": \"-1\",", "\t\t\t\t\t\"meta\": ["})),
        std::string::npos);
    EXPECT_NE(text.find(lines({"\t\t\t\t\t\"address\": \"/g/s\",", "\t\t\t\t\t\"index\": \"-1\"", "\t\t\t\t}"})),
              std::string::npos);
}

// The first declared value fills the top-level member and a later one does not replace it, though
// the repeated name still appears as a "meta" entry.
TEST(JSONUITest, FirstDeclaredNameAndFilenameFillTheTopLevel)
{
    JSONUI writer(0, 0);
    writer.declare("name", "first");
    writer.declare("name", "second");
    writer.declare("filename", "a.dsp");
    writer.declare("filename", "b.dsp");
    writer.declare("compilation_options", "-x");
    const std::string text = writer.JSON(false);
    EXPECT_EQ(
        text.rfind(lines({"{", "\t\"name\": \"first\",", "\t\"filename\": \"a.dsp\",", "\t\"inputs\": \"0\","}), 0),
        0u);
    EXPECT_NE(text.find("{ \"name\": \"second\" }"), std::string::npos);
    // The declared key "compilation_options" does not contain "compile_options", so this search
    // cannot hit it by accident; it shows that the key sets no top-level member.
    EXPECT_EQ(text.find("compile_options"), std::string::npos);
}

TEST(JSONUITest, GlobalMetadataDeclaredInsideGroupsIsIndentedAtTheirDepth)
{
    JSONUI writer(0, 0);
    writer.declare("author", "a");
    writer.openVerticalBox("g");
    // Each open group adds two tabs: "author" is written at two, "inner" inside "g" at four and
    // "deeper" inside "h" at six.
    writer.declare("inner", "i");
    writer.openHorizontalBox("h");
    writer.declare("deeper", "d");
    writer.closeBox();
    writer.closeBox();
    const std::string text = writer.JSON(false);
    // Each entry at the depth the writer had when it came, and none of them
    // is taken for item metadata of the groups around it.
    EXPECT_NE(text.find(lines({"\t\"meta\": [ ", "\t\t{ \"author\": \"a\" },", "\t\t\t\t{ \"inner\": \"i\" },",
                               "\t\t\t\t\t\t{ \"deeper\": \"d\" }", "\t],", "\t\"ui\": [ "})),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\"meta\": [", text.find("\"ui\": [")), std::string::npos) << text;
}

TEST(JSONUITest, NullGroupLabelIsWrittenAsTheEmptyLabel)
{
    JSONUI writer(0, 0);
    float zone = 0.0f;
    writer.openTabBox(nullptr);
    writer.addButton("x", &zone);
    writer.closeBox();
    const std::string text = writer.JSON(false);
    EXPECT_NE(text.find(lines({"\t\t\t\"type\": \"tgroup\",", "\t\t\t\"label\": \"\",", "\t\t\t\"items\": [ "})),
              std::string::npos)
        << text;
    // The empty label still takes its place in the path: a slash with nothing after it for the
    // group, then "/x", which gives "//x".
    EXPECT_NE(text.find("\"address\": \"//x\""), std::string::npos) << text;
}

TEST(JSONUITest, NumbersAreWrittenLikePercentSixG)
{
    // Six significant digits, with the exponent form once the decimal exponent falls below -4 or
    // reaches 6: 999999 stays plain but 1000000 becomes 1e+06, and 0.0001 stays plain but 0.00001
    // becomes 1e-05. 123456.7 rounds to 123457.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1000.0f, "1000"},   {24000.0f, "24000"},   {0.1f, "0.1"},       {-96.0f, "-96"},
        {0.0f, "0"},         {1000000.0f, "1e+06"}, {0.00001f, "1e-05"}, {1234567.0f, "1.23457e+06"},
        {0.0001f, "0.0001"}, {999999.0f, "999999"}, {-0.5f, "-0.5"},     {123456.7f, "123457"},
    };
    for (const auto& c : cases) {
        JSONUI writer(0, 0);
        float zone = 0.0f;
        writer.addNumEntry("n", &zone, c.value, c.value, c.value, c.value);
        // The closing quote is part of the search; without it the expected 0 would also match a
        // step of 0.1.
        const std::string expected = std::string("\"step\": \"") + c.text + "\"";
        EXPECT_NE(writer.JSON(false).find(expected), std::string::npos) << c.text;
    }
}

}  // namespace
