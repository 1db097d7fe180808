// A host may run in any locale, a decimal comma included, and the library
// must neither depend on it nor change it. Runs under the comma locale of
// support/CommaDecimalLocale.h.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <locale>
#include <string>
#include <type_traits>
#include <vector>

#include "plugin/OrvikEntryPoints.h"
#include "reliability/HostSession.h"
#include "support/CommaDecimalLocale.h"

namespace {

using namespace host_session;

#if defined(_WIN32)
// MinGW's C++ runtime knows no named locale but "C": its global locale gets
// the decimal comma through a facet instead.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

std::locale cppLocaleNamed(const char* name)
{
    if (std::strcmp(name, "C") == 0) return std::locale::classic();
    return std::locale(std::locale::classic(), new CommaDecimal);
}
#else
std::locale cppLocaleNamed(const char* name)
{
    return std::locale(name);
}
#endif

// Both the C library's locale and the C++ global locale.
void setProcessLocale(const char* name)
{
    std::locale::global(cppLocaleNamed(name));
    std::setlocale(LC_ALL, name);
}

std::string processLocale()
{
    const std::locale global;
    return std::string(std::setlocale(LC_ALL, nullptr)) + " | " + global.name() + " | " +
           std::use_facet<std::numpunct<char>>(global).decimal_point();
}

class EntryPointLocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fails rather than skips: without the comma locale every check
        // below would pass for the wrong reason.
        ASSERT_NE(std::setlocale(LC_ALL, kCommaLocale), nullptr)
            << kCommaLocale << " not found; LOCPATH=" << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "");
        std::setlocale(LC_ALL, "C");
    }
    void TearDown() override { setProcessLocale("C"); }
};

// What a host can read from a context: its parameter table after init, and
// the bytes it renders for a fixed score.
struct ContextView {
    std::vector<std::string> paths, labels;
    std::vector<float> minima, maxima, inits, values;
    std::vector<float> output;
};

ContextView viewOf(int voices)
{
    Context context = makeContext(256, voices, 44100);
    OrvikContext* c = context.get();
    ContextView view;
    for (int i = 0; i < Orvik_getParamCount(c); ++i) {
        view.paths.push_back(Orvik_getParamPath(c, i));
        view.labels.push_back(Orvik_getParamLabel(c, i));
        view.minima.push_back(Orvik_getParamMin(c, i));
        view.maxima.push_back(Orvik_getParamMax(c, i));
        view.inits.push_back(Orvik_getParamInit(c, i));
        view.values.push_back(Orvik_getParameterValue(c, i));
    }
    Orvik_keyOn(c, 0, 64, 100);
    Orvik_keyOn(c, 0, 71, 100);
    std::vector<float> buffer(512);
    for (int b = 0; b < 4; ++b) {
        Noise(static_cast<uint32_t>(b)).fill(buffer.data(), buffer.size());
        Orvik_process(c, buffer.data(), buffer.data(), 256, 2);
        view.output.insert(view.output.end(), buffer.begin(), buffer.end());
    }
    return view;
}

// What an entry point of the list is called with, by parameter type: the
// context of the call, 2 for an int (block size, voice count, rate, frames,
// channels, an index, a pitch no voice plays), -12.5 for a float, true for
// a bool, "volume" for a name, a stereo block for samples and NULL for a
// generator. A new parameter type stops the build here until it has one.
struct SampleArguments {
    OrvikContext* context;
    float* samples;
};

template <typename T>
struct NoSampleArgument : std::false_type {};

template <typename T>
T sampleArgument(const SampleArguments& sample)
{
    if constexpr (std::is_same_v<T, OrvikContext*>) {
        return sample.context;
    } else if constexpr (std::is_same_v<T, int>) {
        return 2;
    } else if constexpr (std::is_same_v<T, float>) {
        return -12.5f;
    } else if constexpr (std::is_same_v<T, bool>) {
        return true;
    } else if constexpr (std::is_same_v<T, const char*>) {
        return "volume";
    } else if constexpr (std::is_same_v<T, float*>) {
        return sample.samples;
    } else if constexpr (std::is_same_v<T, mydspSIG0*>) {
        return nullptr;
    } else {
        static_assert(NoSampleArgument<T>::value, "give sampleArgument a value of this parameter type");
    }
}

// What a call makes is given back at once.
void dispose(OrvikContext* context)
{
    Orvik_delete(context);
}
void dispose(mydspSIG0* generator)
{
    deletemydspSIG0(generator);
}
template <typename T>
void dispose(T)
{}

template <typename Result, typename... Parameters>
void callWithSampleArguments(Result (*function)(Parameters...) noexcept, const SampleArguments& sample)
{
    if constexpr (std::is_void_v<Result>) {
        function(sampleArgument<Parameters>(sample)...);
    } else {
        dispose(function(sampleArgument<Parameters>(sample)...));
    }
}

// The one entry point that deletes the context it is given.
template <auto Function>
constexpr bool kDeletesItsContext = false;
template <>
constexpr bool kDeletesItsContext<&Orvik_delete> = true;

// Each entry point of the list on a context of its own, 4 voices at 48 kHz
// with a note sounding and messages on (so that a key-off of pitch 2
// writes its line).
TEST_F(EntryPointLocaleTest, EveryEntryPointLeavesTheLocaleAlone)
{
    setProcessLocale(kCommaLocale);
    const std::string locale = processLocale();
    ASSERT_NE(locale.find(kCommaLocale), std::string::npos) << locale;

    struct Call {
        const char* name;
        void (*call)(const SampleArguments&);
        bool deletesTheContext;
    };
#define ORVIK_LOCALE_CALL(symbol, member)                                                                              \
    {#symbol, [](const SampleArguments& sample) { callWithSampleArguments(&(symbol), sample); },                       \
     kDeletesItsContext<&(symbol)>},
    const Call calls[] = {ORVIK_ENTRY_POINTS(ORVIK_LOCALE_CALL)};
#undef ORVIK_LOCALE_CALL
    std::vector<float> samples(128, 0.5f);
    for (const Call& call : calls) {
        OrvikContext* context = makeContext(64, 4, 48000).release();
        Orvik_keyOn(context, 0, 60, 100);
        call.call({context, samples.data()});
        if (!call.deletesTheContext) Orvik_delete(context);
        EXPECT_EQ(processLocale(), locale) << "after " << call.name;
    }
}

// A host's session, with the calls that reach the number formatting and
// the allocator's lines: a steal, key-offs that find a voice and one that
// does not, the controllers that release every voice.
TEST_F(EntryPointLocaleTest, AHostSessionLeavesTheLocaleAlone)
{
    setProcessLocale(kCommaLocale);
    const std::string locale = processLocale();
    ASSERT_NE(locale.find(kCommaLocale), std::string::npos) << locale;

    OrvikContext* c = nullptr;
    std::vector<float> buffer(128, 0.5f);
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"Orvik_contextNew", [&] { c = Orvik_contextNew(64, 4); }},
        {"Orvik_contextInit", [&] { Orvik_contextInit(c, 48000); }},
        {"Orvik_keyOn", [&] { Orvik_keyOn(c, 0, 60, 100); }},
        {"Orvik_process", [&] { Orvik_process(c, buffer.data(), buffer.data(), 64, 2); }},
        {"Orvik_getParamIndex by path", [&] { Orvik_getParamIndex(c, Orvik_getParamPath(c, 2)); }},
        {"Orvik_setParameterValue", [&] { Orvik_setParameterValue(c, 2, -12.5f); }},
        {"Orvik_getParameterValue", [&] { Orvik_getParameterValue(c, 2); }},
        {"Orvik_keyOn that steals",
         [&] {
             for (int pitch = 61; pitch < 66; ++pitch) Orvik_keyOn(c, 0, pitch, 100);
         }},
        {"Orvik_keyOff", [&] { Orvik_keyOff(c, 0, 62, 0); }},
        {"Orvik_keyOff of a pitch not playing", [&] { Orvik_keyOff(c, 0, 61, 0); }},
        {"Orvik_ctrlChange 120", [&] { Orvik_ctrlChange(c, 0, 120, 0); }},
        {"Orvik_ctrlChange 123", [&] { Orvik_ctrlChange(c, 0, 123, 0); }},
        {"Orvik_allNotesOff", [&] { Orvik_allNotesOff(c, true); }},
        {"Orvik_delete", [&] { Orvik_delete(c); }},
        {"deletemydspSIG0(newmydspSIG0())", [&] { deletemydspSIG0(newmydspSIG0()); }},
    };
    for (const auto& call : calls) {
        call.second();
        EXPECT_EQ(processLocale(), locale) << "after " << call.first;
    }
}

TEST_F(EntryPointLocaleTest, CommaLocaleGivesTheSameContexts)
{
    for (int voices : {1, 2, 8}) {
        SCOPED_TRACE(voices);
        setProcessLocale("C");
        const ContextView plain = viewOf(voices);
        setProcessLocale(kCommaLocale);
        const ContextView comma = viewOf(voices);
        ASSERT_FALSE(plain.paths.empty());
        EXPECT_EQ(comma.paths, plain.paths);
        EXPECT_EQ(comma.labels, plain.labels);
        EXPECT_EQ(comma.minima, plain.minima);
        EXPECT_EQ(comma.maxima, plain.maxima);
        EXPECT_EQ(comma.inits, plain.inits);
        EXPECT_EQ(comma.values, plain.values);
        EXPECT_TRUE(comma.output == plain.output) << "rendered output differs";
    }
}

}  // namespace
