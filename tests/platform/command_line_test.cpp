/*
 * Checks how a list of program parameters becomes two flags and two names. Switches start with a
 * slash and match in any letter case, text after a flag is ignored, and the last value given for a
 * name counts. Values are lowered for ASCII letters only.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    QStringList parameters;
    bool newInstance;
    bool autoConnect;
    const char* profile;
    const char* remote;
};

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, Parses)
{
    const Case& c = GetParam();
    const CommandLine parsed = CommandLine::Parse(c.parameters);
    EXPECT_EQ(parsed.newInstance, c.newInstance);
    EXPECT_EQ(parsed.autoConnect, c.autoConnect);
    EXPECT_EQ(parsed.profileName, QString::fromUtf8(c.profile));
    EXPECT_EQ(parsed.remoteName, QString::fromUtf8(c.remote));
}

// Some literals are split because a hex escape takes in every hex digit after it: \x9C followed
// directly by C or c would be read as one longer escape.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineTest,
    ::testing::Values(
        Case{"None", {}, false, false, "", ""},
        Case{"NewInstanceAnyCase", {"/NewInstance"}, true, false, "", ""},
        Case{"AutoConnectWithTrailingText", {"/autoconnectnow"}, false, true, "", ""},
        Case{"ProfileValueLowered", {"/PROFILE=LIVINGROOM"}, false, false, "livingroom", ""},
        Case{"OnlyAsciiLettersLowered",
             {"/profile=K\xC3\x9C"
              "CHE"},
             false,
             false,
             "k\xC3\x9C"
             "che",
             ""},
        Case{"RemoteValue", {"/Remote=TF5000"}, false, false, "", "tf5000"},
        Case{"LaterValueCounts", {"/profile=a", "/profile=B"}, false, false, "b", ""},
        Case{"EmptyValue", {"/profile="}, false, false, "", ""},
        Case{"ShortOrUnknownIgnored",
             {"/newinst", "/auto", "profile=x", "-autoconnect"},
             false,
             false,
             "",
             ""},
        Case{"All",
             {"/remote=tms", "/AUTOCONNECT", "/newinstance", "/profile=Box"},
             true,
             true,
             "box",
             "tms"}),
    [](const auto& param) { return std::string(param.param.name); });

// The two-byte letters cover both cases, and neither may change.
TEST(LowerAsciiLetters, LeavesOtherLettersAlone)
{
    EXPECT_EQ(LowerAsciiLetters(QString::fromUtf8("AbZ\xC3\x84\xC3\xA4")),
              QString::fromUtf8("abz\xC3\x84\xC3\xA4"));
}

} // namespace
