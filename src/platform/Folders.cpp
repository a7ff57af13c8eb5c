#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvarin::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProductFolder = "selvarin";
// The installed resources' folder under share/: named after the application's
// id, so that an install into ~/.local never shares a folder with the records
// in ~/.local/share/selvarin.
constexpr const char* kResourceFolder = "app.selvarin.Selvarin";

std::optional<fs::path> absoluteVariable(const Folders::Environment& environment, const char* name) {
    std::optional<std::string> value = environment(name);
    if (!value || value->empty()) return std::nullopt;
    fs::path path(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path.lexically_normal();
}

fs::path homeFolder(const Folders::Environment& environment) {
    if (auto home = absoluteVariable(environment, "HOME")) return *home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        fs::path home(entry->pw_dir);
        if (home.is_absolute()) return home;
    }
    throw FolderError("ホームフォルダが見つからないため、アプリケーションのフォルダを決められません。");
}

std::string describeErrno(int code) {
    return std::system_category().message(code);
}

}  // namespace

Folders Folders::fromEnvironment() {
    return fromEnvironment([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

Folders Folders::fromEnvironment(const Environment& environment) {
    if (std::optional<std::string> home = environment("SELVARIN_HOME"); home && !home->empty()) {
        std::error_code error;
        fs::path absolute = fs::absolute(fs::path(*home), error);
        if (error) throw FolderError("SELVARIN_HOME のフォルダを決められません: " + *home);
        return under(absolute.lexically_normal());
    }
    auto base = [&](const char* variable, const char* fallback) {
        if (auto value = absoluteVariable(environment, variable)) return *value / kProductFolder;
        return homeFolder(environment) / fallback / kProductFolder;
    };
    return Folders(base("XDG_DATA_HOME", ".local/share"), base("XDG_CACHE_HOME", ".cache"),
                   base("XDG_CONFIG_HOME", ".config"));
}

Folders Folders::under(const fs::path& home) {
    return Folders(home / "data", home / "cache", home / "config");
}

fs::path Folders::dataFolder() const { return ensurePrivateFolder(data_); }
fs::path Folders::cacheFolder() const { return ensurePrivateFolder(cache_); }
fs::path Folders::configFolder() const { return ensurePrivateFolder(config_); }

fs::path Folders::preferencesFile() const {
    return configFolder() / "preferences.json";
}

fs::path Folders::resourceFolderForExecutable(const fs::path& executable) {
    return (executable.parent_path() / ".." / "share" / kResourceFolder).lexically_normal();
}

fs::path Folders::resourceFolder() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) throw FolderError("アプリケーションの場所を確認できません: " + error.message());
    fs::path folder = resourceFolderForExecutable(executable);
    if (!fs::is_directory(folder, error)) {
        throw FolderError("アプリケーションのリソースフォルダが見つかりません: " + folder.string());
    }
    return folder;
}

fs::path ensurePrivateFolder(const fs::path& folder) {
    if (!folder.is_absolute()) throw FolderError("フォルダの場所が絶対パスではありません: " + folder.string());
    fs::path current;
    for (const fs::path& component : folder.lexically_normal()) {
        if (component.empty()) continue;
        current /= component;
        if (current == current.root_path()) continue;
        if (mkdir(current.c_str(), 0700) == 0) continue;
        const int code = errno;
        struct stat info {};
        if (code == EEXIST && stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        if (code == EEXIST) {
            throw FolderError("フォルダを作成できません。同じ名前のファイルがあります: " + current.string());
        }
        throw FolderError("フォルダを作成できません: " + current.string() + " (" + describeErrno(code) + ")");
    }
    return folder;
}

}  // namespace selvarin::platform
