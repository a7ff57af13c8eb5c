#include "output/OutputService.h"

#include "model/OLError.h"
#include "model/TextCase.h"
#include "output/CopyHistoryText.h"
#include "output/CustomOutputNaming.h"
#include "output/LocalOperationJournal.h"
#include "output/OutputNamingRule.h"
#include "output/OrderedSyncs.h"
#include "output/PreparedInOrder.h"
#include "platform/CancellationError.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "project/ProjectScanner.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/AtomicRecordWriterPending.h"
#include "storage/files/FileHasher.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/files/SecureProjectFiles.h"
#include "storage/persistence/StateMigration.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <map>
#include <memory>
#include <system_error>
#include <unordered_map>

namespace selvarin {

namespace fs = std::filesystem;
using platform::Json;

namespace {

void check(const OutputService::Cancelled& cancelled) {
    if (cancelled && cancelled()) throw platform::CancellationError();
}

std::string lower(std::string_view text) { return text::lowercased(text); }

bool isRaw(const AssetRecord& asset) { return lower(asset.ext) == "arw"; }
bool isJpeg(const AssetRecord& asset) {
    const std::string ext = lower(asset.ext);
    return ext == "jpg" || ext == "jpeg";
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stemOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool endsWithXmp(const std::string& path) {
    const std::string l = lower(path);
    return l.size() >= 4 && l.compare(l.size() - 4, 4, ".xmp") == 0;
}

bool hasXmpExtension(const std::string& path) {
    const std::string name = lastComponent(path);
    const auto dot = name.rfind('.');
    return dot != std::string::npos && lower(name.substr(dot + 1)) == "xmp";
}

// The last output record of `asset` that names a photo (not a sidecar, not ".xmp").
const OutputRecord* lastPhotoOutput(const AssetRecord& asset) {
    for (auto it = asset.outputRecords.rbegin(); it != asset.outputRecords.rend(); ++it)
        if (!it->isSidecar.value_or(false) && !hasXmpExtension(it->outputRelativePath)) return &*it;
    return nullptr;
}

bool present(const fs::path& path) {
    std::error_code ignored;
    const auto type = fs::symlink_status(path, ignored).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

std::string serialText(std::int64_t serial) {
    std::string digits = std::to_string(serial);
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    return digits;
}

// The serial of an earlier output name: the last "_"-separated part of its
// stem when it is exactly six decimal digits.
std::optional<std::int64_t> usedSerial(const std::string& path) {
    const std::string stem = stemOf(lastComponent(path));
    std::string_view last;
    std::size_t from = 0;
    while (from <= stem.size()) {
        const auto at = stem.find('_', from);
        const std::string_view part = std::string_view(stem).substr(from, at == std::string::npos ? std::string::npos
                                                                                                    : at - from);
        if (!part.empty()) last = part;
        if (at == std::string::npos) break;
        from = at + 1;
    }
    if (last.size() != 6) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), value);
    if (error != std::errc() || end != last.data() + last.size() || last.front() == '-' || last.front() == '+')
        return std::nullopt;
    return value;
}

// How many files are hashed and copied ahead of the run's turn, and by how
// many workers. Each file ahead holds a verified temporary copy in the
// staging folder until its turn.
constexpr std::size_t kFilesAhead = 3;
constexpr int kCopyWorkers = 2;

// One file made ready before its turn: the source's digest, then, while the
// destination is free, the copy written, synced and read back under a
// temporary name beside its staging path.
struct PreparedFile {
    std::string digest;
    std::exception_ptr hashFailure;  // no digest; nothing else was tried
    std::optional<SecureProjectFiles::UnplacedCopy> copy;
    std::exception_ptr copyFailure;  // no copy; its temporary is gone
};

PreparedFile prepareFile(const OutputServices& services, const CopyItem& item, const std::string& staging,
                         const fs::path& root, const fs::path& selected, const std::function<bool()>& stopped) {
    PreparedFile prepared;
    try {
        const fs::path source = SafeProjectPath::resolve(item.source, root);
        prepared.digest = FileHasher::sha256(*services.files, source, *services.access);
    } catch (...) {
        prepared.hashFailure = std::current_exception();
        return prepared;
    }
    try {
        // A file already at the destination is for the run to judge at its turn.
        if (present(SafeProjectPath::resolve(item.destinationName, selected))) return prepared;
        prepared.copy.emplace(SecureProjectFiles::copyUnplaced(*services.files, item.source, staging, root, root,
                                                               stopped));
    } catch (...) {
        prepared.copy.reset();
        prepared.copyFailure = std::current_exception();
    }
    return prepared;
}

// The copy history's next text, with `rows` as the generation of `plan`,
// last, composed through the run's own history text: a file that still holds
// the bytes the text wrote last is not read into a tree again. Refuses a
// history of the wrong shape (OLError::unsafe(kHistoryDamaged)), the parser's
// error for one that is not JSON.
struct HistoryWrite {
    std::string bytes;
    fs::path under;  // the root the writer checks the file against
};

HistoryWrite composeHistory(const OutputServices& services, const std::vector<Json>& rows, const OutputPlan& plan,
                            const fs::path& url, CopyHistoryText& text) {
    const bool exists = present(url);
    const bool unchanged = exists && text.last() && StateMigration::checkedEquals(*services.files, url, *text.last());
    if (!unchanged) {
        Json generations = Json::array();
        if (exists) {
            Json history = platform::parseJson(StateMigration::checkedRead(*services.files, url));
            const auto list = history.is_object() ? history.find("generations") : history.end();
            const bool shaped = history.is_object() && !history.empty() && list != history.end() && list->is_array() &&
                                std::all_of(list->begin(), list->end(), [](const Json& g) { return g.is_object(); });
            if (!shaped) throw OLError::unsafe(OutputService::kHistoryDamaged);
            generations = std::move(*list);
        }
        text.takeOthers(generations, plan.generationID.text());
    }
    HistoryWrite out;
    out.bytes = text.compose(rows, plan.generationID.text(), plan.mode, platform::formatIso8601(services.now()));
    out.under = url.parent_path();
    try {
        out.under = services.access->context(url, true)->root();
    } catch (const AccessFailure& failure) {
        if (failure != AccessFailure::authorization()) throw;
    }
    return out;
}

// The copy history rewritten at once (see composeHistory).
void writeHistoryWith(const OutputServices& services, const std::vector<Json>& rows, const OutputPlan& plan,
                      const fs::path& url, CopyHistoryText& text) {
    HistoryWrite write = composeHistory(services, rows, plan, url, text);
    AtomicRecordWriter::write(*services.files, write.bytes, url, write.under, true);
    text.noteWritten(std::move(write.bytes));
}

}  // namespace

std::optional<std::string> OutputService::wallClockStamp(const std::optional<std::string>& raw) {
    return OutputNamingRule::captureText(raw);
}

std::string OutputService::outputName(const AssetRecord& asset, std::int64_t index, const ProjectRecord& project,
                                      std::unordered_set<std::string>& used) {
    std::string base = stemOf(asset.originalName);
    if (project.settings.renameEnabled) {
        if (const auto stamp = wallClockStamp(asset.captureTime.raw)) {
            const std::string serial = serialText(index);
            const std::string& rule = project.settings.renameTemplate;
            if (rule == "yyyy-MM-dd_案件名_連番") {
                base = stamp->substr(0, 10) + "_" + OutputNamingRule::madeSafe(project.originalProjectName) + "_" +
                       serial;
            } else if (rule == "yyyy-MM-dd_HH-mm-ss_カメラ別名_連番") {
                base = *stamp + "_" + OutputNamingRule::madeSafe(asset.cameraSerial.value_or("カメラ未識別")) + "_" +
                       serial;
            } else {
                base = *stamp + "_" + serial;
            }
        }
    }
    std::string name = base + "." + asset.ext;
    if (used.contains(lower(name))) {
        name = base + "_" + asset.id.text().substr(0, 8) + "." + asset.ext;
        if (used.contains(lower(name))) throw OLError::conflict(kNameClash + name);
    }
    used.insert(lower(name));
    return name;
}

OutputPlan OutputService::makePlan(const ProjectRecord& project, OutputMode mode, const Cancelled& cancelled) const {
    check(cancelled);
    const fs::path root(project.projectRootPath);
    const auto context = services_.access->context(root, false);

    std::unordered_set<platform::Uuid> keptShots;
    for (const auto& asset : project.assets)
        if (asset.review == ReviewState::keep) keptShots.insert(asset.shotID);

    // Kept assets per shot in stored order; shots in the order first met.
    std::vector<platform::Uuid> shotOrder;
    std::unordered_map<platform::Uuid, std::vector<std::size_t>> keptByShot;
    std::unordered_map<platform::Uuid, const OutputRecord*> previousOutput;
    const bool renaming = project.settings.renameEnabled;
    for (std::size_t i = 0; i < project.assets.size(); ++i) {
        check(cancelled);
        const AssetRecord& asset = project.assets[i];
        if (asset.review == ReviewState::keep) {
            auto [it, inserted] = keptByShot.try_emplace(asset.shotID);
            if (inserted) shotOrder.push_back(asset.shotID);
            it->second.push_back(i);
        }
        if (renaming)
            if (const OutputRecord* record = lastPhotoOutput(asset)) previousOutput[asset.shotID] = record;
    }

    std::vector<const AssetRecord*> selected;
    for (const auto& shot : shotOrder) {
        check(cancelled);
        const auto& indices = keptByShot[shot];
        if (mode == OutputMode::both) {
            for (auto i : indices) selected.push_back(&project.assets[i]);
            continue;
        }
        const auto first = [&](auto predicate) -> const AssetRecord* {
            for (auto i : indices)
                if (predicate(project.assets[i])) return &project.assets[i];
            return nullptr;
        };
        const AssetRecord* pick = mode == OutputMode::rawFirst ? first(isRaw) : first(isJpeg);
        if (!pick) pick = mode == OutputMode::rawFirst ? first(isJpeg) : first(isRaw);
        if (!pick) pick = &project.assets[indices.front()];
        selected.push_back(pick);
    }

    check(cancelled);
    std::stable_sort(selected.begin(), selected.end(), [](const AssetRecord* a, const AssetRecord* b) {
        const auto& da = a->captureTime.parsed;
        const auto& db = b->captureTime.parsed;
        if (da.has_value() != db.has_value()) return da.has_value();
        if (da && *da != *db) return *da < *db;
        return a->currentRelativePath < b->currentRelativePath;
    });
    check(cancelled);

    if (project.settings.renameTemplate == "custom-v1" && project.settings.outputNaming) {
        std::vector<AssetRecord> chosen;
        chosen.reserve(selected.size());
        for (const auto* asset : selected) chosen.push_back(*asset);
        OutputPlan plan = CustomOutputNaming::makePlan(chosen, project, mode, cancelled);
        plan.contextGeneration = context->accessGeneration();
        return plan;
    }

    std::int64_t start = 0;
    std::unordered_set<std::string> used;
    for (const auto& asset : project.assets)
        for (const auto& record : asset.outputRecords) {
            if (const auto serial = usedSerial(record.outputRelativePath)) start = std::max(start, *serial);
            used.insert(lower(lastComponent(record.outputRelativePath)));
        }
    std::unordered_map<platform::Uuid, std::int64_t> serials;
    for (const auto* asset : selected)
        serials.try_emplace(asset->shotID, start + static_cast<std::int64_t>(serials.size()) + 1);

    OutputPlan plan;
    // Destination names of this plan, lower-cased: no two items share one,
    // whichever way their names were found.
    std::unordered_set<std::string> planned;
    const auto take = [&](const std::string& name) {
        if (!planned.insert(lower(name)).second) throw OLError::conflict(kNameClash + name);
        used.insert(lower(name));
    };
    std::unordered_set<std::string> sidecarsTaken;
    for (const auto* asset : selected) {
        check(cancelled);
        std::string name;
        if (const OutputRecord* own = lastPhotoOutput(*asset)) {
            name = lastComponent(own->outputRelativePath);
        } else {
            const auto previous = renaming ? previousOutput.find(asset->shotID) : previousOutput.end();
            if (previous != previousOutput.end()) {
                name = stemOf(lastComponent(previous->second->outputRelativePath)) + "." + asset->ext;
                // The shot's earlier name with this file's extension, unless
                // another file already goes by it.
                if (used.contains(lower(name)) || planned.contains(lower(name))) name.clear();
            }
            if (name.empty()) {
                const auto serial = serials.find(asset->shotID);
                name = outputName(*asset, serial == serials.end() ? 1 : serial->second, project, used);
            }
        }
        take(name);
        plan.items.push_back(CopyItem{asset->id, asset->currentRelativePath, name, asset->byteSize});

        std::int64_t size = 0;
        if (const auto sidecar = CustomOutputNaming::sidecarOf(*asset, root, size)) {
            if (sidecarsTaken.insert(pathtext::standardized(*sidecar)).second) {
                const std::string sidecarName = stemOf(name) + ".xmp";
                take(sidecarName);
                plan.items.push_back(
                    CopyItem{asset->id, ProjectScanner::relative(*sidecar, root), sidecarName, size});
            }
        }
    }

    check(cancelled);
    plan.generationID = platform::Uuid::random();
    plan.createdAt = services_.now ? services_.now() : platform::Date::now();
    plan.mode = std::string(rawValue(mode));
    for (const auto& asset : project.assets) {
        if (asset.review == ReviewState::hold) ++plan.heldCount;
        if (asset.review == ReviewState::unreviewed) ++plan.unreviewedCount;
    }
    plan.projectID = project.projectID;
    plan.revision = project.revision;
    plan.contextGeneration = context->accessGeneration();
    return plan;
}

void OutputService::writeHistory(const std::vector<Json>& rows, const OutputPlan& plan, const fs::path& url) const {
    CopyHistoryText text;
    writeHistoryWith(services_, rows, plan, url, text);
}

void OutputService::execute(const OutputPlan& plan, ProjectRecord& project) const {
    // 1-2. The open folder, its identity, and the plan's freshness.
    const fs::path root(project.projectRootPath);
    const auto context = services_.access->context(root, true);
    services_.locations->validateIdentity(*context, project);
    if (plan.projectID != project.projectID || !plan.revision || *plan.revision != project.revision ||
        plan.contextGeneration != context->accessGeneration())
        throw OLError::staleRevision();

    // 3. The two folders.
    SafeProjectPath::resolve(project.selectedRelativePath, root);
    const fs::path records = SafeProjectPath::resolve(project.recordsRelativePath, root);

    // 4. The journal, every step planned.
    const platform::Date started = services_.now();
    const std::string stagingRelative =
        project.recordsRelativePath + "/" + kStagingFolder + "/" + plan.generationID.text();
    OutputTransactionJournal journal;
    journal.operationID = plan.generationID;
    journal.projectID = project.projectID;
    journal.projectRootPath = project.projectRootPath;
    journal.projectRevision = project.revision;
    journal.mode = plan.mode;
    journal.projectSnapshot = project;
    journal.createdAt = started;
    journal.updatedAt = started;
    for (const auto& item : plan.items) {
        OutputTransactionStep step;
        step.assetID = item.assetID;
        step.sourceRelativePath = item.source;
        step.stagingRelativePath = stagingRelative + "/" + item.destinationName;
        step.destinationRelativePath = project.selectedRelativePath + "/" + item.destinationName;
        step.expectedBytes = item.byteSize;
        step.updatedAt = started;
        journal.steps.push_back(std::move(step));
    }
    // The journal is saved at every step; its text renders only what changed.
    // Each save's temporary is written and synced while the folder sync of
    // the step before is under way; it is published only once every earlier
    // step is durable, so the steps become durable one by one in their order.
    // Whatever depends on a step being durable (a copy appearing under its
    // staging name, the move to the kept-output folder, the history) waits for
    // it in the same way.
    OutputJournalText text;
    OrderedSyncs syncs("Selvarin.keep-copy-sync");
    const auto publish = [&](AtomicRecordWriter::PendingRecord pending) {
        syncs.settle();
        auto record = std::make_shared<AtomicRecordWriter::PendingRecord>(std::move(pending));
        record->publish();
        syncs.defer([record] { record->syncFolder(); });
    };
    const auto save = [&] {
        const platform::Date stamped = services_.now();
        publish(LocalOperationJournal::prepareOutput(services_, journal, text, stamped));
        LocalOperationJournal::savedOutput(services_, journal, stamped);
    };
    const auto snapshotNow = [&] { text.replaceSnapshot(journal, project); };
    save();

    // 5. Every item checked before any file is touched.
    const fs::path selected = SafeProjectPath::resolve(project.selectedRelativePath, root);
    for (const auto& item : plan.items) {
        SafeProjectPath::resolve(item.source, root);
        if (item.destinationName.empty() || lastComponent(item.destinationName) != item.destinationName ||
            item.destinationName == "." || item.destinationName == "..")
            throw OLError::unsafe(kNameFolder);
        SafeProjectPath::resolve(item.destinationName, selected);
        const auto asset = std::find_if(project.assets.begin(), project.assets.end(),
                                        [&](const AssetRecord& a) { return a.id == item.assetID; });
        if (asset == project.assets.end() || asset->review != ReviewState::keep) throw OLError::unsafe(kNoLongerKept);
    }

    // 6. The kept-output and staging folders.
    SafeProjectPath::resolve(stagingRelative, root);
    SecureProjectFiles::createDirectory(*services_.files, project.selectedRelativePath, root);
    SecureProjectFiles::createDirectory(*services_.files, stagingRelative, root);

    // 7. Free space for every byte planned.
    std::int64_t required = 0;
    for (const auto& item : plan.items) required += std::max<std::int64_t>(item.byteSize, 0);
    if (const auto available = services_.freeBytes(selected);
        available && *available < static_cast<std::uint64_t>(required))
        throw OLError::unsafe("空き容量が不足しています（必要: " + std::to_string(required) + " bytes）");

    // 8. Each file. Its source is hashed and copied under a temporary name
    // in the staging folder a few files ahead of its turn, on workers; the
    // copy gets its staging name only at its turn, once the journal holds the
    // source's digest, so the files in the staging folder and the journal
    // tell the same story at every step as when the file is copied then.
    std::vector<std::string> stagingPaths;
    stagingPaths.reserve(journal.steps.size());
    for (const auto& step : journal.steps) stagingPaths.push_back(step.stagingRelativePath);
    PreparedInOrder<PreparedFile> ahead(
        "Selvarin.keep-copy-ahead", plan.items.size(), kFilesAhead, kCopyWorkers,
        [&](std::size_t index, const std::function<bool()>& stopped) {
            return prepareFile(services_, plan.items[index], stagingPaths[index], root, selected, stopped);
        });
    std::vector<Json> rows;
    CopyHistoryText historyText;
    const auto phase = [&](OutputTransactionStep& step, OutputTransactionPhase to) {
        step.phase = to;
        step.updatedAt = services_.now();
        journal.phase = to;
    };
    for (std::size_t index = 0; index < plan.items.size(); ++index) {
        const CopyItem& item = plan.items[index];
        OutputTransactionStep& step = journal.steps[index];
        const fs::path source = SafeProjectPath::resolve(item.source, root);
        const fs::path destination = SafeProjectPath::resolve(item.destinationName, selected);
        std::error_code error;
        if (!fs::is_regular_file(fs::symlink_status(source, error)) || ::access(source.c_str(), R_OK) != 0)
            throw OLError::unsafe("コピー元を読めません: " + item.source);

        PreparedFile prepared = ahead.take(index);
        if (prepared.hashFailure) std::rethrow_exception(prepared.hashFailure);
        const std::string digest = prepared.digest;
        step.sha256 = digest;
        phase(step, OutputTransactionPhase::copying);
        save();

        if (present(destination)) {
            prepared.copy.reset();  // never placed: its temporary goes
            const std::string present = FileHasher::sha256(*services_.files, destination, *services_.access);
            const auto asset = std::find_if(project.assets.begin(), project.assets.end(),
                                            [&](const AssetRecord& a) { return a.id == item.assetID; });
            const bool recorded =
                present == digest && asset != project.assets.end() &&
                std::any_of(asset->outputRecords.begin(), asset->outputRecords.end(), [&](const OutputRecord& r) {
                    return r.outputRelativePath == step.destinationRelativePath && r.sha256 == digest;
                });
            if (!recorded) throw OLError::conflict(kDestinationTaken + item.destinationName);
            // An earlier keep-copy placed and recorded this very file: the
            // step is done, carried by that generation's record.
            step.phase = OutputTransactionPhase::historyConfirmed;
            step.updatedAt = services_.now();
            step.detail = LocalOperationJournal::kAdoptedDetail;
            snapshotNow();
            save();
            continue;
        }

        if (prepared.copyFailure) std::rethrow_exception(prepared.copyFailure);
        std::string copied;
        if (prepared.copy) {
            // Named once the copying step is durable; the copied step is
            // published once the name is.
            auto copy = std::make_shared<SecureProjectFiles::UnplacedCopy>(std::move(*prepared.copy));
            prepared.copy.reset();
            copied = copy->digest();
            syncs.defer([copy] { copy->place(); });
        } else {
            // The destination was there when the copy would have been made ahead.
            syncs.settle();
            copied = SecureProjectFiles::copyExclusive(*services_.files, item.source, step.stagingRelativePath, root,
                                                       root);
        }
        phase(step, OutputTransactionPhase::copied);
        save();
        if (copied != digest) throw OLError::conflict(kSourceChanged);
        phase(step, OutputTransactionPhase::verified);
        save();
        phase(step, OutputTransactionPhase::placing);
        save();
        syncs.settle();
        SecureProjectFiles::moveExclusive(*services_.files, step.stagingRelativePath, step.destinationRelativePath,
                                          root);
        phase(step, OutputTransactionPhase::placed);
        save();

        const platform::Date placedAt = services_.now();
        Json row = Json::object();
        row["asset_id"] = item.assetID.text();
        row["source"] = item.source;
        row["destination"] = step.destinationRelativePath;
        row["sha256"] = digest;
        row["status"] = "completed";
        row["completed_at"] = platform::formatIso8601(placedAt);
        rows.push_back(std::move(row));
        phase(step, OutputTransactionPhase::historyPending);
        save();

        const auto asset = std::find_if(project.assets.begin(), project.assets.end(),
                                        [&](const AssetRecord& a) { return a.id == item.assetID; });
        if (asset != project.assets.end())
            asset->outputRecords.push_back(OutputRecord{plan.generationID, step.destinationRelativePath, digest,
                                                        placedAt, item.source, endsWithXmp(item.destinationName),
                                                        std::nullopt, std::nullopt});
        const fs::path historyFile = records / kHistoryFile;
        HistoryWrite history = composeHistory(services_, rows, plan, historyFile, historyText);
        publish(AtomicRecordWriter::prepare(*services_.files, history.bytes, historyFile, history.under, true));
        historyText.noteWritten(std::move(history.bytes));
        phase(step, OutputTransactionPhase::historyConfirmed);
        snapshotNow();
        save();
    }

    // 9. Every step handled; the store closes the journal once the project is persisted.
    journal.phase = OutputTransactionPhase::historyConfirmed;
    journal.completed = false;
    snapshotNow();
    save();
    syncs.settle();
    std::error_code ignored;  // a staging folder left behind holds nothing and harms nothing
    fs::remove(root / stagingRelative, ignored);
    // The folder of every staging folder goes too once nothing else is in it
    // (a remove of a folder that holds anything fails and leaves it).
    fs::remove((root / stagingRelative).parent_path(), ignored);
}

}  // namespace selvarin
