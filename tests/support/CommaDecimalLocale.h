#pragma once
// A fixture that runs each test under a real comma-decimal locale, so that
// number texts are shown to ignore it. On glibc that is de_DE.UTF-8,
// generated into the build tree by the test setup and found through
// LOCPATH; the Windows C runtime has its own, named by language and country.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
inline const char* const kCommaLocale = "German_Germany.1252";
#else
inline const char* const kCommaLocale = "de_DE.UTF-8";
#endif

class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fails rather than skips: without the comma locale every check
        // would pass for the wrong reason.
        ASSERT_NE(std::setlocale(LC_ALL, kCommaLocale), nullptr)
            << kCommaLocale << " not found; LOCPATH=" << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "");
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        char printed[16];
        std::snprintf(printed, sizeof printed, "%.1f", 0.5);
        ASSERT_STREQ(printed, "0,5");
        fLocale = std::setlocale(LC_ALL, nullptr);
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    // The process locale is still the one SetUp chose.
    void expectLocaleUnchanged(const char* after)
    {
        EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), fLocale) << "after " << after;
        EXPECT_STREQ(std::localeconv()->decimal_point, ",") << "after " << after;
    }

private:
    std::string fLocale;
};
