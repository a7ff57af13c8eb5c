#include "platform/FilePreferenceStore.h"

#include "platform/Base64.h"
#include "platform/Date.h"
#include "platform/DescriptorFiles.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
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

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder of `file`, walked from "/" without following a link; with
// `create`, missing folders are made with mode 0700. Throws PosixError.
UniqueFd openFolder(FileSystem& files, const fs::path& file, bool create) {
    const std::vector<std::string> parts = absoluteComponents(file);
    if (parts.empty()) throw PosixError(EISDIR, "open " + file.string());
    return openDirectoryComponents(files, parts, parts.size() - 1, create);
}

std::string notRegular(const fs::path& file) {
    return "設定ファイルが通常のファイルではありません: " + file.string();
}

ReadOutcome readBounded(FileSystem& files, const fs::path& file, std::string& bytes) {
    UniqueFd folder;
    try {
        folder = openFolder(files, file, false);
    } catch (const PosixError& error) {
        if (error.code() == ENOENT) return ReadOutcome::missing;
        throw;
    }
    // O_NONBLOCK: a FIFO in the file's place must not hang the start; fstat refuses it below.
    const std::string name = file.filename().string();
    UniqueFd fd(files.openat(folder.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) return ReadOutcome::missing;
        if (errno == ELOOP) throw PreferencesError(notRegular(file));
        throw PosixError::fromErrno("open " + file.string());
    }
    struct stat info {};
    if (files.fstat(fd.get(), &info) != 0) throw PosixError::fromErrno("fstat " + file.string());
    if (!S_ISREG(info.st_mode)) throw PreferencesError(notRegular(file));
    if (static_cast<std::uint64_t>(info.st_size) > FilePreferenceStore::kMaxFileBytes) return ReadOutcome::tooLarge;
    bytes = platform::readBounded(files, fd.get(), FilePreferenceStore::kMaxFileBytes, "read " + file.string());
    return bytes.size() > FilePreferenceStore::kMaxFileBytes ? ReadOutcome::tooLarge : ReadOutcome::read;
}

// Renames `file` to a name no other file has, beside it. Never replaces a file.
fs::path setAside(FileSystem& files, const fs::path& file) {
    const UniqueFd folder = openFolder(files, file, false);
    const std::string name = file.filename().string();
    const std::string base = file.stem().string() + ".damaged-" + utcStamp();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string target = base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".json";
        if (files.renameat2(folder.get(), name.c_str(), folder.get(), target.c_str(), RENAME_NOREPLACE) == 0) {
            return file.parent_path() / target;
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) throw PosixError::fromErrno("rename " + file.string());
        // The file system cannot rename without replacing: a hard link refuses an existing name too.
        if (files.linkat(folder.get(), name.c_str(), folder.get(), target.c_str(), 0) != 0) {
            if (errno == EEXIST) continue;
            throw PosixError::fromErrno("link " + file.string());
        }
        if (files.unlinkat(folder.get(), name.c_str(), 0) != 0) throw PosixError::fromErrno("unlink " + file.string());
        return file.parent_path() / target;
    }
    throw PosixError(EEXIST, "rename " + file.string());
}

std::string temporaryName(const fs::path& file) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return "." + file.filename().string() + "." + suffix + ".tmp";
}

// Replaces `file` with `bytes`: a new file beside it, synced, renamed over it,
// then the folder synced, so a crash leaves either the old or the new file.
void replaceFileAtomically(FileSystem& files, const fs::path& file, std::string_view bytes) {
    const UniqueFd folder = openFolder(files, file, true);
    const std::string name = file.filename().string();
    for (int attempt = 0;; ++attempt) {
        try {
            publishReplacement(files, folder.get(), name, bytes, temporaryName(file));
            break;
        } catch (const PosixError& error) {
            // Only a temporary name that is taken is worth another try.
            if (error.code() != EEXIST || attempt == 15) throw;
        }
    }
    if (files.fsync(folder.get()) != 0) throw PosixError::fromErrno("fsync " + file.parent_path().string());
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

FilePreferenceStore::FilePreferenceStore(fs::path file, FileSystem& files)
    : file_(std::move(file)), files_(files), writer_("Selvarin.preferences") {
    std::string bytes;
    ReadOutcome outcome;
    try {
        outcome = readBounded(files_, file_, bytes);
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
            damagedCopy_ = setAside(files_, file_);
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
        writeNow();
    } catch (const PreferencesError& error) {
        std::lock_guard lock(mutex_);
        lastWriteError_ = error.message();
    }
}

void FilePreferenceStore::flush() {
    // A write scheduled before this call runs first, so that once flush()
    // returns or throws no earlier write is still to come (and none touches
    // the folder behind the caller's back).
    writer_.sync([] {});
    writeNow();
}

void FilePreferenceStore::writeNow() {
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
        replaceFileAtomically(files_, file_, bytes);
    } catch (const PosixError& error) {
        throw PreferencesError("設定を保存できません。以前の設定ファイルはそのまま残っています: " + error.message());
    } catch (const JsonEncodingError& error) {
        throw PreferencesError("設定を保存できません: " + error.message());
    }
    std::lock_guard lock(mutex_);
    writtenGeneration_ = generation;
    lastWriteError_.reset();
}

}  // namespace selvarin::platform
