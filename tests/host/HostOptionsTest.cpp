/*
 * Tests HostOptions::Parse through a helper that supplies the program name, so each case lists
 * only what a user types: options and their values before the script, everything after the script
 * handed to it untouched, 800x600 by default, a refusal with a message for each malformed command,
 * and help or version accepted without a script.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/HostOptions.h"

namespace kelm::host {
namespace {

// Puts the program name in front as argv[0]; args is taken by value, so the caller's list is left
// as it was.
bool Parse(std::vector<const char*> args, HostOptions* options, std::string* message) {
    args.insert(args.begin(), "kelmpen-host");
    return HostOptions::Parse(static_cast<int>(args.size()), args.data(), options, message);
}

TEST(HostOptions, ReadsTheOptionsTheScriptAndItsArguments) {
    HostOptions options;
    std::string message;
    ASSERT_TRUE(Parse({"--headless", "--size", "640x480", "--exit", "demo.js", "out", "--headless"}, &options,
                      &message))
        << message;
    EXPECT_TRUE(options.headless);
    EXPECT_TRUE(options.exitAfterScript);
    EXPECT_EQ(options.width, 640);
    EXPECT_EQ(options.height, 480);
    EXPECT_EQ(options.script, "demo.js");
    // A "--headless" after the script is one of the script's arguments, not an option.
    EXPECT_EQ(options.args, (std::vector<std::string>{"out", "--headless"}));

    ASSERT_TRUE(Parse({"--size=20x10", "a.js"}, &options, &message));
    EXPECT_EQ(options.width, 20);
    // The same options object parsed again: headless is false and the size is the new one, so
    // nothing carries over from the earlier parse.
    EXPECT_FALSE(options.headless);
    EXPECT_EQ(options.height, 10);
    ASSERT_TRUE(Parse({"w.js"}, &options, &message));
    EXPECT_EQ(options.width, 800);
    EXPECT_EQ(options.height, 600);
}

TEST(HostOptions, RefusesWhatDoesNotRead) {
    const std::vector<std::vector<const char*>> bad = {
        {},
        {"--headless"},
        {"--size", "800", "a.js"},
        {"--size", "0x10", "a.js"},
        {"--size", "99999x10", "a.js"},
        {"--size", "10x-1", "a.js"},
        {"--size", "1e3x10", "a.js"},
        {"--size"},
        {"--fast", "a.js"},
        {"-x", "a.js"},
    };
    for (const auto& args : bad) {
        HostOptions options;
        std::string message;
        EXPECT_FALSE(Parse(args, &options, &message)) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(message.empty());
    }
}

TEST(HostOptions, HelpAndVersionNeedNoScript) {
    HostOptions options;
    std::string message;
    ASSERT_TRUE(Parse({"--help"}, &options, &message));
    EXPECT_TRUE(options.help);
    ASSERT_TRUE(Parse({"-h", "--no-such-option"}, &options, &message));
    EXPECT_TRUE(options.help);
    ASSERT_TRUE(Parse({"--version"}, &options, &message));
    EXPECT_TRUE(options.version);
    EXPECT_FALSE(options.help);
    ASSERT_TRUE(Parse({"--", "-h"}, &options, &message));
    EXPECT_FALSE(options.help);
    EXPECT_EQ(options.script, "-h") << "after --, a script of that name";
}

}  // namespace
}  // namespace kelm::host
