// Facts about the machine the diagnostics, caches and version texts use.
// Each call reads the system afresh; safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin::platform {

// Time since boot on CLOCK_MONOTONIC (suspended time not counted).
std::chrono::nanoseconds systemUptime();

// The distribution's PRETTY_NAME from /etc/os-release (else
// /usr/lib/os-release), else "Linux " and the kernel release. Touches the disk.
std::string operatingSystemVersionText();
// The same from one os-release file; none when it cannot be read or has no PRETTY_NAME.
std::optional<std::string> prettyNameFromOsRelease(const std::filesystem::path& file);
// PRETTY_NAME from os-release text (shell-style quoting); none when absent or empty.
std::optional<std::string> parseOsReleasePrettyName(std::string_view text);

// The machine name uname reports ("x86_64", "aarch64").
std::string machineArchitecture();

// This computer as files shared with other computers name it: the first 16
// hexadecimal digits of the SHA-256 of its machine ID (/etc/machine-id, else
// /var/lib/dbus/machine-id), else of its host name; the same for every
// program on this computer and from one start to the next. Touches the disk.
std::string computerIdentity();

// Installed physical memory in bytes; 0 when the system does not say.
std::uint64_t physicalMemoryBytes();

}  // namespace selvarin::platform
