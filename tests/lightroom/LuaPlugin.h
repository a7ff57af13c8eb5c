// The Lightroom plug-in's own Lua code run for a test: Debian's lua5.1 (the
// Lua of Lightroom Classic's plug-ins) or lua5.4 runs it as a child process
// (started with a fixed argument list, never through a shell) over the
// tests' stand-in Lightroom (tests/lightroom/lua), on this computer as it is
// or as the Windows or macOS computer that sees only the folders mounted for
// it (HostShim.lua), and the test steers it one command at a time (see
// RunPlugin.lua). Every command is answered within a time bound or the child
// is ended and the command fails. One test thread at a time.
#pragma once

#include "support/TempFolder.h"

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace selvarin::lightroom::testing {

// One Lua the plug-in's tests run under: its name in test names and its program.
struct LuaVersion {
    const char* name;     // "lua51"
    const char* program;  // "lua5.1"
};
inline constexpr LuaVersion kLua51{"lua51", "lua5.1"};
inline constexpr LuaVersion kLua54{"lua54", "lua5.4"};
// Both, for the tests that run under each.
inline constexpr LuaVersion kLuaVersions[] = {kLua51, kLua54};

inline void PrintTo(const LuaVersion& lua, std::ostream* out) { *out << lua.name; }

// The interpreter on the PATH (or in /usr/bin); none when it is not installed.
std::optional<std::filesystem::path> findLua(const LuaVersion& lua = kLua51);

// What a test says when the interpreter is missing.
std::string luaMissing(const LuaVersion& lua = kLua51);
inline const std::string kLuaMissing = luaMissing();

// The computer the stand-in Lightroom runs on (see HostShim.lua).
enum class LightroomComputer { same, windows, mac };

// The plug-in folder the build lays out among the resources.
std::filesystem::path bundledPlugin();

// The folder of the tests' Lua helpers, found from the test program's folder upwards.
std::filesystem::path luaHelperFolder();

// A photo of the stand-in catalog as the plug-in left it.
struct CatalogPhoto {
    std::string path;
    int flag = 0;
    int rating = 0;
    std::string decision;  // the plug-in's decision field, "-" when unset

    friend bool operator==(const CatalogPhoto&, const CatalogPhoto&) = default;
};

struct CatalogDump {
    std::vector<CatalogPhoto> photos;           // by path
    std::map<std::string, int> collections;     // "Selvarin/<set>/<name>" → photos held
    int fieldWrites = 0;                        // flag, rating and field writes of the plug-in so far
};

// What the files of a watched folder held at one moment: name → bytes, none when missing.
using FolderScan = std::map<std::string, std::optional<std::string>>;

struct ShownDialog {
    std::string kind;  // folder, file, confirm or message
    std::string title;
    std::string detail;
};

class LuaPlugin {
public:
    // Starts the plug-in in `pluginFolder` under `lua` on `computer`. Throws
    // std::runtime_error with luaMissing when there is no such interpreter.
    explicit LuaPlugin(const std::filesystem::path& pluginFolder = bundledPlugin(), const LuaVersion& lua = kLua51,
                       LightroomComputer computer = LightroomComputer::same);
    ~LuaPlugin();
    LuaPlugin(const LuaPlugin&) = delete;
    LuaPlugin& operator=(const LuaPlugin&) = delete;

    // Runs one command and returns its answer lines, split at tabs. Throws
    // std::runtime_error when the command fails (with the Lua error), when the
    // child ends, or when no answer comes within the bound.
    std::vector<std::vector<std::string>> command(const std::vector<std::string>& words);

    // The first field after "result" of a command that answers with one.
    std::string result(const std::string& name);

    void setNow(double secondsSinceReferenceDate);
    // The other computer sees the folder `folder` of this one as `prefix`.
    void mount(const std::string& prefix, const std::filesystem::path& folder);
    // The other computer's file system journals the folder `folder` of this
    // one: what its files held after each rename or removal there.
    void watch(const std::filesystem::path& folder);
    // The journal since the last call, oldest first.
    std::vector<FolderScan> scans();
    void openCatalog(const std::string& path);
    void registerPhoto(const std::string& path, int flag, int rating);
    // The modification time the host reports for the file at `path`, read
    // from the disk, for the path `seenAs` the plug-in knows it by (the same
    // when empty).
    void reportDiskTime(const std::filesystem::path& path, const std::string& seenAs = {});
    void answer(const std::string& dialog, const std::string& value);
    void blockWrites(int count);

    CatalogDump dump();
    std::vector<ShownDialog> dialogs();
    // The plug-in's preferences, key → value as text.
    std::map<std::string, std::string> preferences();

private:
    std::string readLine();

    selvarin::testing::TempFolder scratch_;
    pid_t child_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
};

}  // namespace selvarin::lightroom::testing
