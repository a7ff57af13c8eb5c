/*
 * Describes the machine to the program: uptime, system name, architecture, a short identity and
 * memory size. The system name comes from os-release text, which passes from a bounded file read
 * through a line parser to the unquoting of one value. Where a source is missing, several
 * functions fall back to another source or to a fixed value such as "unknown" or 0.
 */
#include "platform/SystemInfo.h"

#include "platform/Sha256.h"

#include <climits>
#include <fstream>

#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace selvarin::platform {
namespace {

constexpr std::size_t kMaxOsReleaseBytes = 64 * 1024;

// One value of an os-release assignment: double- or single-quoted or bare,
// with backslash escapes inside double quotes and in bare text.
std::string unquote(std::string_view value) {
    // `quote` holds the open quote character, or 0 outside quotes. The value "A \"b\"" with its
    // outer quotes gives A "b", since each backslash makes the next character literal.
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else out += c;
        } else if (c == '\\' && i + 1 < value.size()) {
            // A lone backslash at the very end has nothing to escape and is kept as text by the
            // later branches.
            out += value[++i];
        } else if (quote == '"') {
            if (c == '"') quote = 0;
            else out += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#') {
            break;  // a comment after the value
        } else if (c != ' ' && c != '\t') {
            out += c;
        } else {
            // An unquoted blank ends the value, so a bare Some Linux gives Some.
            break;
        }
    }
    return out;
}

}  // namespace

std::chrono::nanoseconds systemUptime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::optional<std::string> parseOsReleasePrettyName(std::string_view text) {
    std::optional<std::string> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The rest is taken before any `continue`, so each pass shortens `text`; a last line
        // without a newline leaves it empty.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        constexpr std::string_view key = "PRETTY_NAME=";
        if (!line.starts_with(key)) continue;
        std::string value = unquote(line.substr(key.size()));
        // A later assignment overrides an earlier one, as when the file is sourced.
        found = value.empty() ? std::nullopt : std::optional<std::string>(std::move(value));
    }
    return found;
}

std::optional<std::string> prettyNameFromOsRelease(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // A file shorter than this buffer sets the stream's fail state, but gcount() still tells how
    // many bytes arrived, and the text is cut to that.
    std::string text(kMaxOsReleaseBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parseOsReleasePrettyName(text);
}

std::string operatingSystemVersionText() {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (auto name = prettyNameFromOsRelease(file)) return *name;
    }
    utsname info{};
    if (uname(&info) == 0) return std::string("Linux ") + info.release;
    return "Linux";
}

std::string machineArchitecture() {
    utsname info{};
    if (uname(&info) != 0) return "unknown";
    return info.machine;
}

std::string computerIdentity() {
    std::string source;
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(file);
        if (in && std::getline(in, source) && !source.empty()) break;
        source.clear();
    }
    if (source.empty()) {
        // The last byte is not offered to gethostname and stays zero, so a name that is cut short
        // still ends.
        char name[HOST_NAME_MAX + 1] = {};
        if (::gethostname(name, sizeof name - 1) == 0) source = std::string("host:") + name;
    }
    return sha256Hex(source).substr(0, 16);
}

std::uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // Widened before multiplying: 2,000,000 pages of 4096 bytes make 8,192,000,000, more than 32
    // bits hold.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace selvarin::platform
