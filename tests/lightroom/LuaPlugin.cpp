/*
 * Runs the plug-in's Lua code in a child interpreter and lets a test drive it over two pipes. Each
 * command goes out as one line of tab-separated words, and the reply is read line by line until
 * "ok", or until a "fail" line, which becomes an exception. The public methods are thin wrappers
 * that send one command and turn the reply's fields into values. Calls are strictly one request,
 * then its whole reply, because both share one pipe pair and one read buffer. The constructor
 * starts the child and the destructor ends and reaps it.
 */
#include "lightroom/LuaPlugin.h"

#include "platform/Date.h"
#include "platform/Folders.h"
#include "support/SourceTree.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// POSIX leaves this declaration to the program; it hands the test process's environment on to the
// child.
extern char** environ;

namespace selvarin::lightroom::testing {
namespace {

namespace fs = std::filesystem;

// How long one command may take before the child is ended.
constexpr auto kCommandBound = std::chrono::seconds(60);

// The regular-file check matters because a directory normally passes the X_OK test too. stat
// follows symbolic links, so a linked interpreter counts.
bool executable(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Splits a reply line at real tabs and undoes the backslash escapes that let a field carry a tab
// or newline. A backslash before any other character yields that character, so C:\\new arrives as
// C:\new and is not read as a newline. A lone backslash at the very end is kept. The result has at
// least one field, even for an empty line, so callers may read fields[0] unchecked.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Words are sent as they are, with no escaping, so a word must hold neither a tab nor a newline.
std::string joinTabs(const std::vector<std::string>& words) {
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) line += '\t';
        line += words[i];
    }
    return line + "\n";
}

// Fixed notation with six decimals keeps microseconds and avoids an exponent for large second
// counts.
std::string formatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// Writes all of `bytes` to the pipe `fd`; a child that went away is an
// EPIPE, never a SIGPIPE for the test process (the signal is blocked on
// this thread and a pending one consumed).
bool writeAll(int fd, const std::string& bytes) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool ok = true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    // The zero timeout makes this a check, not a wait. It must run before the old mask is
    // restored: a SIGPIPE still pending at that point would be delivered and end the test process.
    const timespec none{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

}  // namespace

// Searches PATH in order and takes the first hit, then tries /usr/bin, which also covers an unset
// PATH. Empty entries are skipped: "/a::/b" tries /a, then /b. At the last entry find gives npos,
// which min cuts to the length, so start then passes the end and the loop stops.
std::optional<fs::path> findLua(const LuaVersion& lua) {
    if (const char* path = std::getenv("PATH")) {
        std::string folders = path;
        std::size_t start = 0;
        while (start <= folders.size()) {
            const std::size_t colon = std::min(folders.find(':', start), folders.size());
            const std::string folder = folders.substr(start, colon - start);
            if (!folder.empty() && executable(fs::path(folder) / lua.program)) return fs::path(folder) / lua.program;
            start = colon + 1;
        }
    }
    if (executable(fs::path("/usr/bin") / lua.program)) return fs::path("/usr/bin") / lua.program;
    return std::nullopt;
}

std::string luaMissing(const LuaVersion& lua) {
    return std::string(lua.program) + " is not installed: the Lightroom plug-in's tests run its Lua code with Debian's " +
           lua.program + " (scripts/setup installs it)";
}

fs::path bundledPlugin() { return platform::Folders::resourceFolder() / "Selvarin.lrplugin"; }

fs::path luaHelperFolder() {
    const auto folder = selvarin::testing::sourceTree() / "tests" / "lightroom" / "lua";
    std::error_code ignored;
    if (!fs::exists(folder / "RunPlugin.lua", ignored)) {
        throw std::runtime_error("the Lua test helpers were not found in " + folder.string());
    }
    return folder;
}

// The interpreter, helpers and plug-in are checked before any pipe is opened, so these failures
// leave nothing to close.
LuaPlugin::LuaPlugin(const fs::path& pluginFolder, const LuaVersion& version, LightroomComputer computer) {
    const auto lua = findLua(version);
    if (!lua) throw std::runtime_error(luaMissing(version));
    const fs::path helpers = luaHelperFolder();
    if (!fs::exists(pluginFolder / "Info.lua")) {
        throw std::runtime_error("no plug-in at " + pluginFolder.string());
    }

    // Close-on-exec keeps the four original descriptors out of the child; the dup2 copies on 0 and
    // 1 do not inherit the flag. Otherwise the child would hold the write end of its own input and
    // never see it end.
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        throw std::runtime_error("pipe failed");
    }
    // Errors go to a file, not a pipe, so nobody has to drain them while the child runs, and a
    // failure message can quote them afterwards.
    const std::string errors = (scratch_ / "lua-stderr.txt").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // argv only points into these strings, so they must be named locals that live until the spawn
    // call returns.
    const std::string runner = (helpers / "RunPlugin.lua").string();
    const std::string plugin = pluginFolder.string();
    const std::string helperPath = helpers.string();
    const std::string program = lua->string();
    const std::string system = computer == LightroomComputer::windows ? "windows"
                               : computer == LightroomComputer::mac   ? "mac"
                                                                      : "same";
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(runner.c_str()),
                            const_cast<char*>(plugin.c_str()),  const_cast<char*>(helperPath.c_str()),
                            const_cast<char*>(system.c_str()),  nullptr};
    const int spawned = posix_spawn(&child_, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent drops the child's two ends right after the spawn. If it kept the write end of the
    // output pipe, a dead child would never show as end of file in readLine or the destructor.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    // posix_spawn returns the error number itself, so strerror takes the result and not errno.
    if (spawned != 0) {
        child_ = -1;
        throw std::runtime_error(program + " could not be started: " + std::strerror(spawned));
    }
}

LuaPlugin::~LuaPlugin() {
    if (input_ >= 0) {
        writeAll(input_, "quit\n");
        ::close(input_);
    }
    if (child_ > 0) {
        // The child ends on "quit" or at the end of its input; one that hangs is killed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs, so the loop ends as soon as
        // the child has been reaped.
        while (::waitpid(child_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child_, SIGKILL);
                ::waitpid(child_, &status, 0);
                break;
            }
            // Wait for the child's output to close (it exits) instead of spinning.
            pollfd watch{output_, POLLIN, 0};
            if (::poll(&watch, 1, 100) > 0) {
                // Leftover output is read and thrown away, so a child blocked on a full pipe can
                // go on to its exit.
                char sink[256];
                if (::read(output_, sink, sizeof sink) <= 0) {
                    ::waitpid(child_, &status, 0);
                    break;
                }
            }
        }
    }
    if (output_ >= 0) ::close(output_);
}

// Returns one line without its newline. A read may bring part of a line or several, so the
// remainder stays in buffered_ for the next call. The deadline is fixed on entry, and partial data
// does not extend it.
std::string LuaPlugin::readLine() {
    const auto deadline = std::chrono::steady_clock::now() + kCommandBound;
    while (true) {
        const std::size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The child is only killed here; reaping it is left to the destructor.
        if (left.count() <= 0) {
            ::kill(child_, SIGKILL);
            throw std::runtime_error("the plug-in did not answer within " + std::to_string(kCommandBound.count()) +
                                     " seconds");
        }
        pollfd watch{output_, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A poll that timed out goes round again, and the check above then reports the deadline.
        if (ready <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            throw std::runtime_error("the plug-in's Lua process ended: " +
                                     selvarin::testing::readFile(scratch_ / "lua-stderr.txt"));
        }
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

std::vector<std::vector<std::string>> LuaPlugin::command(const std::vector<std::string>& words) {
    if (!writeAll(input_, joinTabs(words))) {
        throw std::runtime_error("the plug-in's Lua process is gone: " +
                                 selvarin::testing::readFile(scratch_ / "lua-stderr.txt"));
    }
    std::vector<std::vector<std::string>> lines;
    while (true) {
        const std::string line = readLine();
        // Compared before splitting: only a line that is exactly "ok" ends the reply.
        if (line == "ok") return lines;
        auto fields = splitTabs(line);
        if (fields[0] == "fail") {
            throw std::runtime_error("the plug-in failed " + words.front() + ": " +
                                     (fields.size() > 1 ? fields[1] : std::string()));
        }
        lines.push_back(std::move(fields));
    }
}

// The whole reply has been read before the search, so no line is left over to be taken for the
// next command's answer.
std::string LuaPlugin::result(const std::string& name) {
    for (const auto& line : command({name})) {
        if (line.size() > 1 && line[0] == "result") return line[1];
    }
    throw std::runtime_error(name + " gave no result");
}

// These setters ignore the reply's lines but still wait for "ok", so the child has answered before
// the next command is sent.
void LuaPlugin::setNow(double seconds) { command({"now", formatNumber(seconds)}); }
void LuaPlugin::mount(const std::string& prefix, const fs::path& folder) { command({"mount", prefix, folder.string()}); }
void LuaPlugin::watch(const fs::path& folder) { command({"watch", folder.string()}); }

// Consecutive lines with the same second field belong to one scan: ids 1, 1, 2 give two scans, the
// first with up to two files. A file whose flag is not "1" stays in the scan by name, with no
// content.
std::vector<FolderScan> LuaPlugin::scans() {
    std::vector<FolderScan> out;
    std::string last;
    for (const auto& line : command({"scans"})) {
        if (line.size() != 5 || line[0] != "scan") continue;
        if (out.empty() || line[1] != last) out.emplace_back();
        last = line[1];
        out.back()[line[2]] = line[3] == "1" ? std::optional<std::string>(line[4]) : std::nullopt;
    }
    return out;
}
void LuaPlugin::openCatalog(const std::string& path) { command({"catalog", path}); }
void LuaPlugin::registerPhoto(const std::string& path, int flag, int rating) {
    command({"photo", path, std::to_string(flag), std::to_string(rating)});
}

// The time is read from the file at this computer's path but reported under the name the other
// system uses, or under the path itself if seenAs is empty.
void LuaPlugin::reportDiskTime(const fs::path& path, const std::string& seenAs) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("no file " + path.string());
    // Shifts the Unix time to the reference date and keeps the fraction: 5 s and 500000000 ns
    // after that date is sent as 5.500000.
    const double seconds = static_cast<double>(status.st_mtim.tv_sec) -
                           static_cast<double>(platform::Date::kReferenceSince1970) +
                           static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    command({"disk", seenAs.empty() ? path.string() : seenAs, formatNumber(seconds)});
}

void LuaPlugin::answer(const std::string& dialog, const std::string& value) { command({"answer", dialog, value}); }
void LuaPlugin::blockWrites(int count) { command({"block", std::to_string(count)}); }

// Lines are recognised by their first word and exact field count; others are skipped. A collection
// named twice keeps its last number, and a field that is not a number makes stoi throw.
CatalogDump LuaPlugin::dump() {
    CatalogDump dump;
    for (const auto& line : command({"dump"})) {
        if (line[0] == "photo" && line.size() == 5) {
            dump.photos.push_back({line[1], std::stoi(line[2]), std::stoi(line[3]), line[4]});
        } else if (line[0] == "collection" && line.size() == 3) {
            dump.collections[line[1]] = std::stoi(line[2]);
        } else if (line[0] == "field-writes" && line.size() == 2) {
            dump.fieldWrites = std::stoi(line[1]);
        }
    }
    return dump;
}

// Tests also call this just to discard what was shown so far, and then expect only later dialogs
// from the next call.
std::vector<ShownDialog> LuaPlugin::dialogs() {
    std::vector<ShownDialog> shown;
    for (const auto& line : command({"dialogs"})) {
        if (line.size() == 4) shown.push_back({line[1], line[2], line[3]});
    }
    return shown;
}

std::map<std::string, std::string> LuaPlugin::preferences() {
    std::map<std::string, std::string> out;
    for (const auto& line : command({"prefs"})) {
        if (line.size() == 3 && line[0] == "pref") out[line[1]] = line[2];
    }
    return out;
}

}  // namespace selvarin::lightroom::testing
