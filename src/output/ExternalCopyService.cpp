#include "output/ExternalCopyService.h"

#include "model/OLError.h"
#include "model/TextCase.h"
#include "output/OrderedSyncs.h"
#include "output/PreparedInOrder.h"
#include "platform/FileIdentity.h"
#include "platform/PosixError.h"
#include "platform/PosixFileSystem.h"
#include "platform/UnicodeText.h"
#include "platform/UniqueFd.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/ExternalCopyFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/AtomicRecordWriterPending.h"
#include "storage/files/FileHasher.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/files/SecureProjectFiles.h"
#include "storage/persistence/StaleRecordTemporaries.h"
#include "storage/persistence/StateMigration.h"
#include "storage/recovery/CatalogRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace selvarin {

namespace fs = std::filesystem;

namespace {

// How many files are hashed and copied ahead of the run's turn, and by how
// many workers: each file ahead holds a verified temporary copy in the
// destination folder until its turn.
constexpr std::size_t kFilesAhead = 3;
constexpr int kCopyWorkers = 2;

bool present(const fs::path& path) {
    std::error_code ignored;
    const auto type = fs::symlink_status(path, ignored).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

bool endsWithXmp(const std::string& name) {
    const std::string lower = text::lowercased(name);
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".xmp") == 0;
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path without the extension of its last component.
std::string withoutExtension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// The first asset of `id` in `project` (const or not), or null.
template <class Project>
auto firstAsset(Project& project, const platform::Uuid& id) -> decltype(&project.assets.front()) {
    const auto found = std::find_if(project.assets.begin(), project.assets.end(),
                                    [&](const AssetRecord& asset) { return asset.id == id; });
    return found == project.assets.end() ? nullptr : &*found;
}

bool sameBinding(const StorageBinding& a, const StorageBinding& b) {
    return a.version == b.version && a.projectID == b.projectID && a.photoRootIdentity == b.photoRootIdentity &&
           a.fingerprint == b.fingerprint;
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ExternalCopyFailure& failure) {
        return failure == ExternalCopyFailure::cancelled();
    } catch (...) {
        return false;
    }
}

// The volume part of a storage identity ("<volume>:<file>").
std::string volumeOf(const std::string& identity) {
    const auto colon = identity.rfind(':');
    return colon == std::string::npos ? identity : identity.substr(0, colon);
}

bool lostDevice(int code) {
    return code == EIO || code == ENODEV || code == ENXIO || code == ESTALE || code == ENOTCONN || code == ENOENT;
}

// Whether the destination went away: nothing at its path, another volume
// there (the disk was unmounted and the mount point shows through), or a
// folder that answers with a device error. A folder replaced on the same
// volume, or a link put in its place, is not a loss but another folder.
// Reads the disk with the system's own calls.
bool destinationGone(const ExternalCopyDestination& destination) {
    const fs::path root = destination.root();
    struct stat status {};
    if (::lstat(root.c_str(), &status) != 0) return true;
    if (!S_ISDIR(status.st_mode)) return false;
    std::string identity;
    try {
        identity = platform::storageIdentity(root);
    } catch (const platform::PosixError& error) {
        return lostDevice(error.code());
    }
    if (identity != destination.identity()) return volumeOf(identity) != volumeOf(destination.identity());
    UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return lostDevice(errno);
    std::vector<std::string> names;
    if (platform::realFileSystem().listDirectory(folder.get(), names) != 0) return lostDevice(errno);
    return false;
}

std::vector<std::string> listFolder(platform::FileSystem& files, const fs::path& folder) {
    UniqueFd fd(files.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) throw platform::PosixError::fromErrno("open " + folder.string());
    std::vector<std::string> names;
    if (files.listDirectory(fd.get(), names) != 0) throw platform::PosixError::fromErrno("list " + folder.string());
    return names;
}

// The journal ID a file name of the folder stands for: the first
// "."-separated piece of a ".json" name, when it is a UUID.
std::optional<platform::Uuid> journalID(const std::string& name) {
    if (!name.ends_with(".json")) return std::nullopt;
    std::size_t from = 0;
    while (from < name.size() && name[from] == '.') ++from;
    const auto dot = name.find('.', from);
    return platform::Uuid::parse(name.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
}

// The project a journal file's bytes name, read without decoding them: its
// "projectID", also from a file cut short or otherwise not JSON, where the
// key's text is still there (every "projectID" of a journal is its project's).
std::optional<platform::Uuid> namedProject(platform::FileSystem& files, const fs::path& file) {
    std::string bytes;
    try {
        bytes = StateMigration::checkedRead(files, file);
    } catch (const std::exception&) {
        return std::nullopt;  // unreadable: it names no project
    }
    if (const auto raw = CatalogRecovery::rootAndID(bytes); raw.projectID) return platform::Uuid::parse(*raw.projectID);
    constexpr std::string_view key = "\"projectID\":\"";
    const auto at = bytes.find(key);
    if (at == std::string::npos || bytes.size() < at + key.size() + 36) return std::nullopt;
    return platform::Uuid::parse(std::string_view(bytes).substr(at + key.size(), 36));
}

// One file made ready ahead of its turn: the source's digest and, while the
// destination name is free and the step not placed, the copy written, synced
// and read back under the step's own temporary name.
struct PreparedFile {
    std::string digest;
    std::exception_ptr hashFailure;  // no digest; nothing else was tried
    std::optional<SecureProjectFiles::UnplacedCopy> copy;
    std::exception_ptr copyFailure;  // no copy; its temporary is gone
};

// Removes what a killed run left under the step's own temporary name: a copy
// that never got its name. Touches the disk; a name that is not there is fine.
void removeLeftover(platform::FileSystem& files, const std::string& name, const std::string& temporary,
                    const fs::path& destinationRoot) {
    const SecureProjectFiles::Parent parent = SecureProjectFiles::parent(files, name, destinationRoot);
    UniqueFd folder(parent.descriptor);
    if (files.unlinkat(folder.get(), temporary.c_str(), 0) != 0 && errno != ENOENT)
        throw platform::PosixError::fromErrno("unlinkat " + temporary);
}

}  // namespace

std::string ExternalCopyService::encoder(const ExternalCopyJournal& journal) {
    return encodeExternalCopyJournal(journal);
}

platform::Date ExternalCopyService::now() const { return services_.now ? services_.now() : platform::Date::now(); }

ExternalCopyService::JournalFile ExternalCopyService::journalFile(const ExternalCopyJournal& journal,
                                                                  std::size_t bytes) const {
    const auto reserve = bytes > std::numeric_limits<std::uint64_t>::max() / 3
                             ? std::numeric_limits<std::uint64_t>::max()
                             : static_cast<std::uint64_t>(bytes) * 3;
    JournalFile out;
    out.data = SafeProjectPath::resolve("Data", services_.locations->externalRoot(true, reserve));
    CatalogRecovery::requireNoPending(journal.projectID, out.data);
    out.file = SafeProjectPath::resolve(std::string(kFolder) + "/" + journal.id.text() + ".json", out.data);
    return out;
}

void ExternalCopyService::save(const ExternalCopyJournal& journal) const {
    const std::string bytes = encoder(journal);
    const JournalFile target = journalFile(journal, bytes.size());
    AtomicRecordWriter::write(*services_.files, bytes, target.file, target.data, true);
    if (services_.journalSaved) services_.journalSaved(journal);
}

void ExternalCopyService::removeStaleTemporaries() const noexcept {
    try {
        const fs::path data = SafeProjectPath::resolve("Data", services_.locations->externalRoot(false, 0));
        StaleRecordTemporaries::remove(*services_.files, SafeProjectPath::resolve(kFolder, data));
    } catch (...) {
        // No data folder to reach: nothing of it to tidy now; the next refresh tries again.
    }
}

ExternalCopyJournalListing ExternalCopyService::journals(const platform::Uuid& projectID) const {
    platform::FileSystem& files = *services_.files;
    const fs::path data = SafeProjectPath::resolve("Data", services_.locations->externalRoot(false, 0));
    const fs::path folder = SafeProjectPath::resolve(kFolder, data);
    ExternalCopyJournalListing listing;
    if (!present(folder)) return listing;

    std::set<platform::Uuid> ids;
    for (const std::string& name : listFolder(files, folder))
        if (const auto id = journalID(name)) ids.insert(*id);

    for (const platform::Uuid& id : ids) {
        const std::string name = std::string(kFolder) + "/" + id.text();
        const fs::path current = SafeProjectPath::resolve(name + ".json", data);
        const fs::path previous = SafeProjectPath::resolve(name + ".previous.json", data);
        if (!present(current)) {
            std::optional<ExternalCopyJournal> older;
            try {
                older = decodeExternalCopyJournal(StateMigration::checkedRead(files, previous));
            } catch (const std::exception&) {
                // Judged below by the project it names.
            }
            if (older && older->projectID != projectID) continue;
            const auto named = older ? std::optional(older->projectID) : namedProject(files, previous);
            CatalogRecoveryIssue issue(kCurrentMissing, previous);
            if (named && *named != projectID) {
                listing.otherProjectsIssues.push_back(std::move(issue));
                continue;
            }
            throw issue;
        }
        try {
            const std::string bytes = StateMigration::checkedRead(files, current);
            if (CatalogRecovery::unknown(bytes)) throw StorageFailure::conflict();
            ExternalCopyJournal journal = decodeExternalCopyJournal(bytes);
            if (journal.version != 1 || journal.id != id) throw StorageFailure::identity();
            if (journal.projectID == projectID) listing.journals.push_back(std::move(journal));
        } catch (const std::exception&) {
            const auto named = namedProject(files, current);
            const bool other = named && *named != projectID;
            CatalogRecoveryIssue issue =
                CatalogRecovery::damaged(files, current, "", other ? named : std::optional(projectID),
                                         std::current_exception());
            if (!other) throw issue;
            listing.otherProjectsIssues.push_back(std::move(issue));
        }
    }
    std::stable_sort(listing.journals.begin(), listing.journals.end(),
                     [](const ExternalCopyJournal& a, const ExternalCopyJournal& b) { return b.updatedAt < a.updatedAt; });
    return listing;
}

std::int64_t ExternalCopyService::requiredBytes(const std::vector<CopyItem>& items) {
    std::int64_t total = 0;
    for (const auto& item : items)
        if (item.byteSize < 0 || __builtin_add_overflow(total, item.byteSize, &total)) throw StorageFailure::capacity();
    return total;
}

void ExternalCopyService::validateItems(const std::vector<CopyItem>& items, const ProjectRecord& project) {
    if (items.empty()) throw OLError::unsafe(kNothingKept);
    const fs::path root(project.projectRootPath);
    std::unordered_set<std::string> keys;
    for (const auto& item : items) {
        const std::string& name = item.destinationName;
        if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos ||
            name.size() > 240 || lastComponent(name) != name)
            throw AccessFailure::invalidPath();
        if (!keys.insert(text::lowercased(platform::normalizeNfc(name))).second) throw AccessFailure::invalidPath();

        const AssetRecord* asset = firstAsset(project, item.assetID);
        if (!asset || asset->review != ReviewState::keep) throw ExternalCopyFailure::selectionChanged();
        const bool photo = item.source == asset->currentRelativePath;
        const bool sidecar = item.source == withoutExtension(asset->currentRelativePath) + ".xmp" && endsWithXmp(name);
        if (!photo && !sidecar) throw AccessFailure::invalidPath();

        const fs::path source = SafeProjectPath::resolve(item.source, root);
        struct stat status {};
        if (::lstat(source.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            static_cast<std::int64_t>(status.st_size) != item.byteSize)
            throw StorageFailure::identity();
    }
}

bool ExternalCopyService::independent(const fs::path& source, const fs::path& copy) {
    return platform::accessIdentity(source) != platform::accessIdentity(copy);
}

bool ExternalCopyService::recorded(const ExternalCopyStep& step, const ExternalCopyJournal& journal,
                                   const ProjectRecord& project) {
    if (!step.placed || !step.sha256) return false;
    const AssetRecord* asset = firstAsset(project, step.item.assetID);
    if (!asset) return false;
    return std::any_of(asset->outputRecords.begin(), asset->outputRecords.end(), [&](const OutputRecord& record) {
        return record.generationID == journal.id && record.outputRelativePath == step.item.destinationName &&
               record.sha256 == *step.sha256 && record.externalDestinationIdentity &&
               *record.externalDestinationIdentity == journal.destinationIdentity;
    });
}

void ExternalCopyService::complete(ExternalCopyJournal& journal, const ProjectRecord& persisted, platform::Date now) {
    if (journal.phase != ExternalCopyPhase::awaitingRecord || persisted.projectID != journal.projectID)
        throw StorageFailure::conflict();
    for (const auto& step : journal.steps)
        if (!recorded(step, journal, persisted)) throw StorageFailure::conflict();
    journal.phase = ExternalCopyPhase::completed;
    journal.updatedAt = now;
}

ExternalCopyJournal ExternalCopyService::plan(const OutputPlan& plan, const ProjectRecord& project,
                                              const ExternalCopyDestination& destination) const {
    if (!services_.locations->externalConfigured()) throw OLError::staleRevision();
    if (!plan.projectID || *plan.projectID != project.projectID || !plan.revision ||
        *plan.revision != project.revision)
        throw OLError::staleRevision();
    requiredBytes(plan.items);
    destination.validate(project, 0);
    validateItems(plan.items, project);

    // A name already taken holds either the copy an earlier run made of this
    // item here, which is adopted, or a file this keep-copy did not make.
    std::vector<ExternalCopyStep> steps;
    std::vector<CopyItem> toCopy;
    for (const auto& item : plan.items) {
        ExternalCopyStep step{item, std::nullopt, false};
        if (present(SafeProjectPath::resolve(item.destinationName, destination.root()))) {
            const AssetRecord* asset = firstAsset(project, item.assetID);
            const auto earlier =
                std::find_if(asset->outputRecords.rbegin(), asset->outputRecords.rend(), [&](const OutputRecord& r) {
                    return r.outputRelativePath == item.destinationName && r.externalDestinationIdentity &&
                           *r.externalDestinationIdentity == destination.identity();
                });
            if (earlier == asset->outputRecords.rend())
                throw OLError::conflict(kDestinationTaken + item.destinationName);
            step.sha256 = earlier->sha256;
        } else {
            toCopy.push_back(item);
        }
        steps.push_back(std::move(step));
    }
    destination.validate(project, requiredBytes(toCopy));

    ExternalCopyJournal journal;
    journal.version = 1;
    journal.id = plan.generationID;
    journal.projectID = project.projectID;
    journal.revision = project.revision;
    journal.destinationPath = destination.root().string();
    journal.destinationIdentity = destination.identity();
    journal.sourceBinding = services_.locations->binding(project);
    journal.steps = std::move(steps);
    journal.phase = ExternalCopyPhase::planned;
    journal.updatedAt = now();
    save(journal);
    return journal;
}

void ExternalCopyService::execute(ExternalCopyJournal& journal, ProjectRecord& project,
                                  const ExternalCopyDestination& destination, const Cancelled& cancelled,
                                  const Progress& progress) const {
    // A completed journal is final: it is refused without being written again.
    if (journal.phase == ExternalCopyPhase::completed) throw StorageFailure::identity();
    try {
        run(journal, project, destination, cancelled, progress);
    } catch (const std::exception&) {
        std::exception_ptr failure = std::current_exception();
        if (!isCancellation(failure) && destinationGone(destination))
            failure = std::make_exception_ptr(ExternalCopyFailure::destinationLost());
        journal.phase = isCancellation(failure) ? ExternalCopyPhase::cancelled : ExternalCopyPhase::failed;
        journal.detail = describeError(StorageFailure::mapped(failure));
        journal.updatedAt = now();
        try {
            save(journal);
        } catch (const std::exception&) {
            // The failure that ended the run is the one to report; the last
            // journal saved still tells how far it got.
        }
        std::rethrow_exception(failure);
    }
}

void ExternalCopyService::run(ExternalCopyJournal& journal, ProjectRecord& project,
                              const ExternalCopyDestination& destination, const Cancelled& cancelled,
                              const Progress& progress) const {
    platform::FileSystem& files = *services_.files;
    ProjectResourceResolver& resolver = *services_.folders.resolver;
    const fs::path photoRoot(project.projectRootPath);
    const fs::path destinationRoot = destination.root();

    // 1-3. The journal is this project's and this destination's, the photo
    // folder is the one it was planned against, and every item still holds.
    if (journal.version != 1 || journal.projectID != project.projectID ||
        journal.destinationIdentity != destination.identity() ||
        journal.destinationPath != destinationRoot.string())
        throw StorageFailure::identity();
    if (!sameBinding(services_.locations->binding(project), journal.sourceBinding)) throw StorageFailure::identity();
    std::vector<CopyItem> items;
    items.reserve(journal.steps.size());
    for (const auto& step : journal.steps) items.push_back(step.item);
    validateItems(items, project);
    services_.locations->validateIdentity(*resolver.context(photoRoot, false), project);

    // 4. Room for the files this run will copy.
    std::vector<CopyItem> toCopy;
    for (const auto& step : journal.steps)
        if (!step.placed && !present(SafeProjectPath::resolve(step.item.destinationName, destinationRoot)))
            toCopy.push_back(step.item);
    destination.validate(project, requiredBytes(toCopy));

    // The journal is saved at every step. Each save's temporary is written
    // and synced while the folder sync of the save before is under way, and
    // is published only once every earlier step is durable; a copy gets its
    // name only once the journal that holds its digest is durable. The
    // journal in hand takes a change only once its save is published, so the
    // failure's own save never records a step as further than it got.
    OrderedSyncs syncs("Selvarin.external-copy-sync");
    const auto save = [&](const std::function<void(ExternalCopyJournal&)>& change) {
        ExternalCopyJournal next = journal;
        change(next);
        next.updatedAt = now();
        const std::string bytes = encoder(next);
        const JournalFile target = journalFile(next, bytes.size());
        auto pending = std::make_shared<AtomicRecordWriter::PendingRecord>(
            AtomicRecordWriter::prepare(files, bytes, target.file, target.data, true));
        syncs.settle();
        pending->publish();
        journal = std::move(next);
        syncs.defer([pending] { pending->syncFolder(); });
        if (services_.journalSaved) services_.journalSaved(journal);
    };

    const auto isCancelled = [&] { return cancelled && cancelled(); };
    std::vector<std::string> temporaries;
    std::vector<char> placedAtStart;
    for (std::size_t i = 0; i < journal.steps.size(); ++i) {
        temporaries.push_back(SecureProjectFiles::ownTemporaryName(journal.id.text() + "-" + std::to_string(i)));
        placedAtStart.push_back(journal.steps[i].placed ? 1 : 0);
    }
    PreparedInOrder<PreparedFile> ahead(
        "Selvarin.external-copy-ahead", items.size(), kFilesAhead, kCopyWorkers,
        [&](std::size_t index, const std::function<bool()>& stopped) {
            PreparedFile prepared;
            const CopyItem& item = items[index];
            try {
                prepared.digest =
                    FileHasher::sha256(files, SafeProjectPath::resolve(item.source, photoRoot), resolver);
            } catch (...) {
                prepared.hashFailure = std::current_exception();
                return prepared;
            }
            try {
                // A name already taken, or a step already placed, is for the run to judge at its turn.
                if (placedAtStart[index] ||
                    present(SafeProjectPath::resolve(item.destinationName, destinationRoot)))
                    return prepared;
                removeLeftover(files, item.destinationName, temporaries[index], destinationRoot);
                prepared.copy.emplace(SecureProjectFiles::copyUnplaced(
                    files, item.source, item.destinationName, photoRoot, destinationRoot,
                    [&] { return stopped() || isCancelled(); }, temporaries[index]));
            } catch (...) {
                prepared.copy.reset();
                prepared.copyFailure = std::current_exception();
            }
            return prepared;
        });

    // 5. Every step in order.
    const auto total = static_cast<std::int64_t>(journal.steps.size());
    for (std::size_t index = 0; index < journal.steps.size(); ++index) {
        const ExternalCopyStep step = journal.steps[index];  // as it stood before this turn
        const CopyItem& item = step.item;
        if (isCancelled()) throw ExternalCopyFailure::cancelled();
        destination.validate(project, 0);
        const fs::path source = SafeProjectPath::resolve(item.source, photoRoot);
        const fs::path target = SafeProjectPath::resolve(item.destinationName, destinationRoot);
        PreparedFile prepared = ahead.take(index);
        if (prepared.hashFailure) std::rethrow_exception(prepared.hashFailure);
        const std::string digest = prepared.digest;
        if (step.sha256 && *step.sha256 != digest) throw StorageFailure::identity();

        if (present(target)) {
            prepared.copy.reset();  // never placed: its temporary goes
            syncs.settle();         // the name may be the one this run just placed
            if (!step.sha256) throw StorageFailure::conflict();
            if (destination.sha256(target) != digest) throw StorageFailure::conflict();
            if (!independent(source, target)) throw StorageFailure::conflict();
        } else {
            if (step.placed) throw StorageFailure::conflict();
            if (prepared.copyFailure) std::rethrow_exception(prepared.copyFailure);
            if (!prepared.copy) {
                // The name was taken when the copy would have been made ahead, and is free again.
                syncs.settle();
                removeLeftover(files, item.destinationName, temporaries[index], destinationRoot);
                prepared.copy.emplace(SecureProjectFiles::copyUnplaced(files, item.source, item.destinationName,
                                                                       photoRoot, destinationRoot, isCancelled,
                                                                       temporaries[index]));
            }
            if (isCancelled()) throw ExternalCopyFailure::cancelled();
            if (prepared.copy->digest() != digest ||
                !independent(source, destinationRoot / temporaries[index]))
                throw StorageFailure::identity();
            save([&](ExternalCopyJournal& next) {
                next.steps[index].sha256 = digest;
                next.phase = ExternalCopyPhase::copying;
                next.detail.reset();
            });
            // Named once the journal holding its digest is durable.
            auto copy = std::make_shared<SecureProjectFiles::UnplacedCopy>(std::move(*prepared.copy));
            prepared.copy.reset();
            syncs.defer([copy] {
                try {
                    copy->place();
                } catch (const platform::PosixError& error) {
                    if (error.code() == EEXIST) throw StorageFailure::conflict();  // another file took the name
                    throw;
                }
            });
        }

        save([&](ExternalCopyJournal& next) {
            next.steps[index].sha256 = digest;
            next.steps[index].placed = true;
            next.phase = ExternalCopyPhase::verified;
        });

        if (AssetRecord* asset = firstAsset(project, item.assetID)) {
            const std::string root = destinationRoot.string();
            const bool held = std::any_of(asset->outputRecords.begin(), asset->outputRecords.end(),
                                          [&](const OutputRecord& record) {
                                              return record.generationID == journal.id &&
                                                     record.outputRelativePath == item.destinationName &&
                                                     record.externalDestinationIdentity == destination.identity();
                                          });
            if (!held)
                asset->outputRecords.push_back(OutputRecord{journal.id, item.destinationName, digest, now(),
                                                            item.source, endsWithXmp(item.destinationName), root,
                                                            destination.identity()});
        }
        if (progress) progress(static_cast<std::int64_t>(index) + 1, total);
    }

    // 6-7. No photo changed, appeared or vanished during the run.
    syncs.settle();
    if (!sameBinding(services_.locations->binding(project), journal.sourceBinding)) throw StorageFailure::identity();
    save([](ExternalCopyJournal& next) { next.phase = ExternalCopyPhase::awaitingRecord; });
    syncs.settle();
}

OutputPlan ExternalCopyService::resumePlan(const ExternalCopyJournal& journal, const ProjectRecord& project,
                                           const std::optional<platform::Uuid>& contextGeneration) {
    if (journal.projectID != project.projectID || journal.phase == ExternalCopyPhase::completed)
        throw StorageFailure::identity();
    OutputPlan plan;
    plan.generationID = journal.id;
    plan.createdAt = journal.updatedAt;
    plan.mode = project.settings.outputMode;
    for (const auto& step : journal.steps) plan.items.push_back(step.item);
    plan.projectID = project.projectID;
    plan.revision = project.revision;
    plan.contextGeneration = contextGeneration;
    return plan;
}

void ExternalCopyService::requireItems(const OutputPlan& plan) {
    if (plan.items.empty()) throw OLError::unsafe(kNothingKeptToPrepare);
}

}  // namespace selvarin
