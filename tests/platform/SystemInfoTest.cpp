/*
 * Checks how the system's display name is read from os-release text and files, and that the live
 * machine facts are plausible. The parser is tested on literal strings, the file reader on a
 * temporary folder. Values that differ between machines are compared with uname or with loose
 * bounds.
 */
#include "platform/SystemInfo.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/utsname.h>

using namespace selvarin::platform;

TEST(SystemInfo, PrettyNameIsReadAsTheShellWouldReadIt) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    // An empty value counts as no name, the key must match from the start of its line, and the
    // last of several assignments wins, even without a final newline.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Fedora Linux 40 (Workstation Edition)'\n", "Fedora Linux 40 (Workstation Edition)"},
        {"PRETTY_NAME=Arch\n", "Arch"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\n", "Say \"hi\" $HOME"},
        {"PRETTY_NAME=\"Ubuntu 24.04 LTS\"\r\n", "Ubuntu 24.04 LTS"},
        {"# PRETTY_NAME=\"commented\"\nID=debian\n", std::nullopt},
        {"PRETTY_NAME=\"\"\n", std::nullopt},
        {"XPRETTY_NAME=\"other\"\n", std::nullopt},
        {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"", "second"},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseOsReleasePrettyName(c.text), c.expected) << c.text;
    }
}

TEST(SystemInfo, PrettyNameFromAFileAndNoneForAMissingFile) {
    const selvarin::testing::TempFolder folder;
    selvarin::testing::writeFile(folder / "os-release", "ID=test\nPRETTY_NAME=\"Test OS 1\"\n");
    EXPECT_EQ(prettyNameFromOsRelease(folder / "os-release"), "Test OS 1");
    EXPECT_EQ(prettyNameFromOsRelease(folder / "missing"), std::nullopt);
}

TEST(SystemInfo, MachineFactsAreReported) {
    EXPECT_FALSE(operatingSystemVersionText().empty());
    utsname info{};
    ASSERT_EQ(uname(&info), 0);
    EXPECT_EQ(machineArchitecture(), info.machine);
    // The bound is 67,108,864, so a result given in KiB by mistake would fail on machines with up
    // to 64 GiB.
    EXPECT_GT(physicalMemoryBytes(), 64ull * 1024 * 1024);
}

TEST(SystemInfo, UptimeIsMonotonic) {
    const auto first = systemUptime();
    const auto second = systemUptime();
    EXPECT_GT(first.count(), 0);
    // Two quick readings may fall on the same clock tick, so equality is allowed.
    EXPECT_GE(second, first);
}
