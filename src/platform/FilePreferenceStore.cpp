#include "platform/FilePreferenceStore.h"

#include "platform/Base64.h"
#include "platform/Date.h"
#include "platform/Folders.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/PosixError.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvarin::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFormat = "selvarin.preferences";
constexpr std::int64_t kVersion = 1;

using Values = std::map<std::string, PreferenceValue, std::less<>>;

// Each value is a one-key object naming its type: {"double": 1}, {"data": "AAE="}.
Json encodeValue(const PreferenceValue& value) {
    switch (value.type()) {
        case PreferenceValue::Type::boolean: return Json{{"bool", *value.ifBool()}};
        case PreferenceValue::Type::integer: return Json{{"integer", *value.ifInteger()}};
        case PreferenceValue::Type::real: return Json{{"double", *value.ifDouble()}};
        case PreferenceValue::Type::string: return Json{{"string", *value.ifString()}};
        case PreferenceValue::Type::data: return Json{{"data", base64Encode(*value.ifData())}};
        case PreferenceValue::Type::array: {
            Json elements = Json::array();
            for (const PreferenceValue& element : *value.ifArray()) elements.push_back(encodeValue(element));
            return Json{{"array", std::move(elements)}};
        }
        case PreferenceValue::Type::dictionary: {
            Json entries = Json::object();
            for (const auto& [key, element] : *value.ifDictionary()) entries[key] = encodeValue(element);
            return Json{{"dictionary", std::move(entries)}};
        }
    }
    throw JsonEncodingError("unknown preference type");
}

PreferenceValue decodeValue(const JsonReader& reader) {
    reader.requireObject();
    if (reader.json().size() != 1) reader.fail("a preference value names exactly one type");
    const std::string type = reader.json().items().begin().key();
    const JsonReader inner = reader.required(type);
    if (type == "bool") return inner.asBool();
    if (type == "integer") return inner.asInt();
    if (type == "double") return inner.asDouble();
    if (type == "string") return inner.asString();
    if (type == "data") return inner.asData();
    if (type == "array") {
        PreferenceValue::Array elements;
        const std::size_t count = inner.size();
        elements.reserve(count);
        for (std::size_t i = 0; i < count; ++i) elements.push_back(decodeValue(inner.element(i)));
        return elements;
    }
    if (type == "dictionary") {
        inner.requireObject();
        PreferenceValue::Dictionary entries;
        for (const auto& item : inner.json().items()) entries.emplace(item.key(), decodeValue(inner.required(item.key())));
        return entries;
    }
    reader.fail("unknown preference type \"" + type + "\"");
}

// The current UTC time in the basic ISO 8601 form, "20261215T073400Z".
std::string utcStamp() {
    std::string text = formatIso8601(Date::now());
    std::erase_if(text, [](char c) { return c == '-' || c == ':'; });
    return text;
}

enum class ReadOutcome { missing, read, tooLarge };

ReadOutcome readBounded(const fs::path& file, std::string& bytes) {
    // O_NONBLOCK: a FIFO in the file's place must not hang the start; fstat refuses it below.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) return ReadOutcome::missing;
        throw PosixError::fromErrno("open " + file.string());
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) throw PosixError::fromErrno("fstat " + file.string());
    if (!S_ISREG(info.st_mode)) throw PreferencesError("設定ファイルが通常のファイルではありません: " + file.string());
    if (static_cast<std::uint64_t>(info.st_size) > FilePreferenceStore::kMaxFileBytes) return ReadOutcome::tooLarge;
    bytes.clear();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw PosixError::fromErrno("read " + file.string());
        }
        if (got == 0) return ReadOutcome::read;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > FilePreferenceStore::kMaxFileBytes) return ReadOutcome::tooLarge;
    }
}

// Renames `file` to a name no other file has, beside it. Never replaces a file.
fs::path setAside(const fs::path& file) {
    const fs::path folder = file.parent_path();
    const std::string base = file.stem().string() + ".damaged-" + utcStamp();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const fs::path target = folder / (base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".json");
        if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) throw PosixError::fromErrno("rename " + file.string());
        // The file system cannot rename without replacing: a hard link refuses an existing name too.
        if (linkat(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), 0) != 0) {
            if (errno == EEXIST) continue;
            throw PosixError::fromErrno("link " + file.string());
        }
        if (unlinkat(AT_FDCWD, file.c_str(), 0) != 0) throw PosixError::fromErrno("unlink " + file.string());
        return target;
    }
    throw PosixError(EEXIST, "rename " + file.string());
}

void writeAll(int fd, std::string_view bytes, std::string_view operation) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            throw PosixError::fromErrno(operation);
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

std::string temporaryName(const fs::path& file) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return "." + file.filename().string() + "." + suffix + ".tmp";
}

// Replaces `file` with `bytes`: a new file beside it, synced, renamed over it,
// then the folder synced, so a crash leaves either the old or the new file.
void replaceFileAtomically(const fs::path& file, std::string_view bytes) {
    const fs::path folder = ensurePrivateFolder(file.parent_path());
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) throw PosixError::fromErrno("open " + folder.string());

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryName(file);
        fd = ::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) throw PosixError::fromErrno("openat " + temporary);
    }
    if (fd < 0) throw PosixError(EEXIST, "openat " + temporary);
    UniqueFd out(fd);
    try {
        if (fchmod(out.get(), 0600) != 0) throw PosixError::fromErrno("fchmod " + temporary);
        writeAll(out.get(), bytes, "write " + temporary);
        if (fsync(out.get()) != 0) throw PosixError::fromErrno("fsync " + temporary);
        // A failed close reports a delayed write error.
        if (::close(out.release()) != 0 && errno != EINTR) throw PosixError::fromErrno("close " + temporary);
        if (renameat(dir.get(), temporary.c_str(), dir.get(), file.filename().c_str()) != 0) {
            throw PosixError::fromErrno("renameat " + file.string());
        }
    } catch (...) {
        // The temporary file is ours and holds nothing anyone needs.
        unlinkat(dir.get(), temporary.c_str(), 0);
        throw;
    }
    if (fsync(dir.get()) != 0) throw PosixError::fromErrno("fsync " + folder.string());
}

}  // namespace

std::string encodePreferencesFile(const Values& values) {
    Json entries = Json::object();
    for (const auto& [key, value] : values) entries[key] = encodeValue(value);
    Json root = {{"format", std::string(kFormat)}, {"version", kVersion}, {"values", std::move(entries)}};
    return writeJson(root, JsonWriteOptions::portable());
}

Values decodePreferencesFile(std::string_view bytes) {
    const Json root = parseJson(bytes);
    const JsonReader reader(root);
    reader.requireObject();
    if (reader.get<std::string>("format") != kFormat) reader.required("format").fail("not a preferences file");
    if (reader.get<std::int64_t>("version") != kVersion) reader.required("version").fail("unsupported version");
    const JsonReader entries = reader.required("values");
    entries.requireObject();
    Values values;
    for (const auto& item : entries.json().items()) values.emplace(item.key(), decodeValue(entries.required(item.key())));
    return values;
}

FilePreferenceStore::FilePreferenceStore(fs::path file)
    : file_(std::move(file)), writer_("Selvarin.preferences") {
    std::string bytes;
    ReadOutcome outcome;
    try {
        outcome = readBounded(file_, bytes);
    } catch (const PosixError& error) {
        throw PreferencesError("設定ファイルを読み込めません: " + error.message());
    }
    if (outcome == ReadOutcome::missing) return;
    bool damaged = outcome == ReadOutcome::tooLarge;
    if (!damaged) {
        try {
            values_ = decodePreferencesFile(bytes);
            for (const auto& [key, value] : values_) validatePreference(key, value);
        } catch (const Error&) {
            // JsonDecodeError or PreferencesError: the file is kept aside below, not lost.
            values_.clear();
            damaged = true;
        }
    }
    if (damaged) {
        try {
            damagedCopy_ = setAside(file_);
        } catch (const PosixError& error) {
            throw PreferencesError("設定ファイルが壊れていて、別名で保管することもできません: " + error.message());
        }
    }
}

FilePreferenceStore::~FilePreferenceStore() {
    try {
        flush();
    } catch (const Error&) {
        // The application flushes at quit and reports failures there; a
        // destructor has no one to tell, and the previous file is intact.
    }
}

std::optional<PreferenceValue> FilePreferenceStore::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void FilePreferenceStore::setValue(std::string_view key, PreferenceValue value) {
    validatePreference(key, value);
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    values_.insert_or_assign(std::string(key), std::move(value));
    changed();
}

void FilePreferenceStore::removeValue(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    changed();
}

std::vector<std::string> FilePreferenceStore::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(values_.size());
    for (const auto& entry : values_) out.push_back(entry.first);
    return out;
}

std::optional<std::string> FilePreferenceStore::lastWriteError() const {
    std::lock_guard lock(mutex_);
    return lastWriteError_;
}

void FilePreferenceStore::changed() {
    ++generation_;
    if (writeScheduled_) return;
    writeScheduled_ = true;
    writer_.async([this] { writeLatest(); });
}

void FilePreferenceStore::writeLatest() {
    try {
        flush();
    } catch (const PreferencesError& error) {
        std::lock_guard lock(mutex_);
        lastWriteError_ = error.message();
    }
}

void FilePreferenceStore::flush() {
    std::lock_guard fileLock(fileMutex_);
    Values snapshot;
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        writeScheduled_ = false;
        if (generation_ == writtenGeneration_) return;
        snapshot = values_;
        generation = generation_;
    }
    try {
        std::string bytes = encodePreferencesFile(snapshot);
        if (bytes.size() > kMaxFileBytes) {
            throw PreferencesError("設定が大きすぎるため保存できません。以前の設定ファイルはそのまま残っています。");
        }
        replaceFileAtomically(file_, bytes);
    } catch (const PosixError& error) {
        throw PreferencesError("設定を保存できません。以前の設定ファイルはそのまま残っています: " + error.message());
    } catch (const FolderError& error) {
        throw PreferencesError("設定を保存できません: " + error.message());
    } catch (const JsonEncodingError& error) {
        throw PreferencesError("設定を保存できません: " + error.message());
    }
    std::lock_guard lock(mutex_);
    writtenGeneration_ = generation;
    lastWriteError_.reset();
}

}  // namespace selvarin::platform
