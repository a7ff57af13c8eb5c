/*
 * Writes, finds, closes and removes the JSON journals that record the progress of keep-copy and
 * organisation operations. A keep-copy save turns the journal into text, replaces its file and
 * then tells the journalSaved hook; a run may instead split this into prepareOutput, its own
 * publish and savedOutput. Reading goes through discoverOutputTransactions, which sorts the
 * folder's files into keep-copy journals, organisation journals and unusable files. Closing and
 * removal both start from a fresh discovery, so they act on what the disk holds and not on a
 * caller's copy. The order is markOutputCompleted first, then removeCompletedOutput, which does
 * nothing while the journal on disk is still open.
 */
#include "output/LocalOperationJournal.h"

#include "model/OLError.h"
#include "model/RecordCoding.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "platform/UniqueFd.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/persistence/StateMigration.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <cerrno>
#include <system_error>
#include <unordered_map>

namespace selvarin {

namespace fs = std::filesystem;
using platform::Json;

const char* rawValue(OutputJournalIssue::Kind kind) {
    switch (kind) {
        case OutputJournalIssue::Kind::corrupted: return "corrupted";
        case OutputJournalIssue::Kind::unreadable: return "unreadable";
        case OutputJournalIssue::Kind::unsupported: return "unsupported";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; it then reads
    // as corrupted instead of running off the end of the function.
    return "corrupted";
}

namespace LocalOperationJournal {

namespace {

// Looks at the entry itself without following a link, so a dangling link counts as present. A
// lookup that fails with type none counts as absent, and no error reaches the caller.
bool present(const fs::path& path) {
    std::error_code ignored;
    return fs::symlink_status(path, ignored).type() != fs::file_type::not_found &&
           fs::symlink_status(path, ignored).type() != fs::file_type::none;
}

// The camelCase spelling wins when both are there. The result points into `object`, so it must not
// outlive it, and a member holding JSON null still gives a non-null pointer; callers check the
// type themselves.
const Json* member(const Json& object, const char* camel, const char* snake) {
    if (auto it = object.find(camel); it != object.end()) return &*it;
    if (auto it = object.find(snake); it != object.end()) return &*it;
    return nullptr;
}

// A missing member, one that is not a string and text that does not parse as a UUID all give none,
// so a damaged file can be probed without throwing.
std::optional<platform::Uuid> uuidMember(const Json& object, const char* camel, const char* snake) {
    const Json* value = member(object, camel, snake);
    if (!value || !value->is_string()) return std::nullopt;
    return platform::Uuid::parse(value->get<std::string>());
}

std::optional<std::string> textMember(const Json& object, const char* camel, const char* snake) {
    const Json* value = member(object, camel, snake);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::vector<std::string> listFolder(const OutputServices& services, const fs::path& folder) {
    // O_NOFOLLOW with O_DIRECTORY makes the open fail when the last component is a link or not a
    // folder, so a link put in the journal folder's place is not listed.
    UniqueFd fd(services.files->open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) throw platform::PosixError::fromErrno("open");
    std::vector<std::string> names;
    if (services.files->listDirectory(fd.get(), names) != 0) throw platform::PosixError::fromErrno("listDirectory");
    return names;
}

// The organisation journal in `object`, or none when the object is not one.
// Throws JsonDecodeError for an organisation journal of the wrong form.
std::optional<OrganizationJournal> organizationJournal(const Json& object, const fs::path& url) {
    const auto kind = object.find("kind");
    const auto version = object.find("schema_version");
    // A mismatch here is no error: the caller goes on to treat the object as a keep-copy journal.
    // An organisation journal with schema_version 3 therefore gives none and ends up as an
    // unsupported issue.
    if (kind == object.end() || !kind->is_string() || kind->get<std::string>() != kOrganizationKind) return std::nullopt;
    if (version == object.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1)
        return std::nullopt;
    const platform::JsonReader reader(object, platform::JsonCoding::iso8601());
    OrganizationJournal journal;
    journal.operationID = reader.get<platform::Uuid>("operation_id");
    journal.projectID = reader.get<platform::Uuid>("project_id");
    journal.revision = reader.get<std::int64_t>("revision");
    journal.completed = reader.get<bool>("completed");
    const auto rows = reader.required("steps");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Only the object form of a row is checked; its members are kept as raw JSON. One row of
        // another type throws and makes the whole journal corrupted.
        rows.element(i).requireObject();
        journal.rows.push_back(rows.element(i).json());
    }
    journal.projectSnapshot = reader.get<ProjectRecord>("project_snapshot");
    journal.url = url;
    return journal;
}

}  // namespace

// The data root is returned beside the file because the record writer takes both.
std::pair<fs::path, fs::path> journalURL(const OutputServices& services, const platform::Uuid& operationID) {
    const fs::path root = services.dataRoot();
    return {root, root / kFolder / (operationID.text() + ".json")};
}

void saveOutput(const OutputServices& services, const OutputTransactionJournal& journal) {
    // A fresh text has no earlier save to build on; a run that saves repeatedly should keep its
    // own and call the other overload.
    OutputJournalText text;
    saveOutput(services, journal, text);
}

void saveOutput(const OutputServices& services, const OutputTransactionJournal& journal, OutputJournalText& text) {
    const platform::Date stamped = services.now();
    // Encoding comes before the file is located or written, so an encoder error leaves the disk as
    // it was. The caller's journal is not changed: its updatedAt keeps the old value, and only the
    // text and the hook's copy carry `stamped`.
    const std::string bytes = text.encode(journal, stamped);
    const auto [root, url] = journalURL(services, journal.operationID);
    AtomicRecordWriter::write(*services.files, bytes, url, root, true);
    // Reached only when the write did not throw, so the hook does not hear of a failed save.
    savedOutput(services, journal, stamped);
}

AtomicRecordWriter::PendingRecord prepareOutput(const OutputServices& services, const OutputTransactionJournal& journal,
                                                OutputJournalText& text, platform::Date stamped) {
    const std::string bytes = text.encode(journal, stamped);
    const auto [root, url] = journalURL(services, journal.operationID);
    // The hook is not called here, since nothing is published yet. The caller should hand
    // savedOutput the same `stamped`, or the hook's updatedAt will differ from the file's.
    return AtomicRecordWriter::prepare(*services.files, bytes, url, root, true);
}

void savedOutput(const OutputServices& services, const OutputTransactionJournal& journal, platform::Date stamped) {
    // The hook is optional; without one the journal is not even copied.
    if (!services.journalSaved) return;
    OutputTransactionJournal copy = journal;
    copy.updatedAt = stamped;
    services.journalSaved(copy);
}

void save(const OutputServices& services, const platform::Uuid& id, const std::string& kind,
          const ProjectRecord& project, const std::vector<Json>& rows, bool completed) {
    Json object = Json::object();
    // These snake_case names and version 1 are what organizationJournal looks for. It reads the
    // file back only when `kind` equals kOrganizationKind and each row is an object, so a change
    // here needs the same change there.
    object["schema_version"] = 1;
    object["operation_id"] = id.text();
    object["project_id"] = project.projectID.text();
    object["revision"] = project.revision;
    object["kind"] = kind;
    object["completed"] = completed;
    object["steps"] = Json(rows);
    object["project_snapshot"] = project.toJson(platform::JsonCoding::iso8601());
    const std::string bytes = platform::writeJson(object, platform::JsonWriteOptions::platformDefault());
    const fs::path root = services.dataRoot();
    AtomicRecordWriter::write(*services.files, bytes, root / kFolder / (id.text() + ".json"), root, true);
}

bool stepRecorded(const OutputTransactionStep& step, const platform::Uuid& operationID, const ProjectRecord& project) {
    // A step without a digest cannot be matched to a record, so it counts as not recorded.
    if (!step.sha256) return false;
    const auto asset = std::find_if(project.assets.begin(), project.assets.end(),
                                    [&](const AssetRecord& a) { return a.id == step.assetID; });
    if (asset == project.assets.end()) return false;
    const bool adopted = step.detail && *step.detail == kAdoptedDetail;
    return std::any_of(asset->outputRecords.begin(), asset->outputRecords.end(), [&](const OutputRecord& record) {
        // Adoption relaxes only the generation. If operation B finds a file that operation A
        // recorded, the record carries A: the step matches when its detail is kAdoptedDetail and
        // fails otherwise. Destination and digest must agree in both cases.
        return (record.generationID == operationID || adopted) &&
               record.outputRelativePath == step.destinationRelativePath && record.sha256 == *step.sha256;
    });
}

void markOutputCompleted(const OutputServices& services, const platform::Uuid& operationID,
                         const ProjectRecord& project) {
    // Completed journals are included so that closing twice works: the second call finds the
    // journal again, and the phase check accepts steps already completed.
    const OutputJournalDiscovery discovery = discoverOutputTransactions(services, project.projectID, true);
    const auto found = std::find_if(discovery.journals.begin(), discovery.journals.end(),
                                    [&](const OutputTransactionJournal& j) { return j.operationID == operationID; });
    if (found == discovery.journals.end()) throw OLError::conflict(kNotFound);
    OutputTransactionJournal journal = *found;
    // All steps are checked before anything is changed, so one unconfirmed or unrecorded step
    // leaves the journal wholly open. A journal without steps passes.
    for (const auto& step : journal.steps) {
        const bool phaseDone = step.phase == OutputTransactionPhase::historyConfirmed ||
                               step.phase == OutputTransactionPhase::completed;
        if (!phaseDone || !stepRecorded(step, operationID, project)) throw OLError::conflict(kNotPersisted);
    }
    const platform::Date now = services.now();
    journal.projectSnapshot = project;
    journal.phase = OutputTransactionPhase::completed;
    journal.completed = true;
    for (auto& step : journal.steps) {
        // Steps already completed keep their earlier updatedAt; only those moved on now get the
        // new time.
        if (step.phase != OutputTransactionPhase::historyConfirmed) continue;
        step.phase = OutputTransactionPhase::completed;
        step.updatedAt = now;
    }
    saveOutput(services, journal);
}

void removeCompletedOutput(const OutputServices& services, const platform::Uuid& operationID,
                           const platform::Uuid& projectID) noexcept {
    try {
        const OutputJournalDiscovery discovery = discoverOutputTransactions(services, projectID, true);
        // Completion is read from the file on disk. An open, unusable or absent journal, or one of
        // another project, ends the call with nothing removed.
        const bool closed = std::any_of(discovery.journals.begin(), discovery.journals.end(),
                                        [&](const OutputTransactionJournal& j) {
                                            return j.operationID == operationID && j.completed;
                                        });
        if (!closed) return;
        const fs::path folder = services.dataRoot() / kFolder;
        UniqueFd fd(services.files->open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0) return;
        // The previous copy first: a journal left without it is still whole.
        const std::string name = operationID.text() + ".json";
        // Names are resolved against the opened folder, so both removals act in that same folder
        // even if its path changes meanwhile. Results are ignored: a missing previous copy must
        // not stop the journal's own removal.
        services.files->unlinkat(fd.get(), AtomicRecordWriter::previousCopyName(name).c_str(), 0);
        services.files->unlinkat(fd.get(), name.c_str(), 0);
        // Syncing the folder makes the removals last through a power loss.
        services.files->fsync(fd.get());
    } catch (...) {
        // A closed journal that stays is skipped by discovery and harms nothing.
    }
}

OutputJournalDiscovery discoverOutputTransactions(const OutputServices& services,
                                                  const std::optional<platform::Uuid>& projectID,
                                                  bool includeCompleted) {
    OutputJournalDiscovery out;
    const fs::path folder = services.dataRoot() / kFolder;
    // No folder means no operation has been journalled yet, which is an empty result and not an
    // error; listFolder would throw.
    if (!present(folder)) return out;
    const std::vector<std::string> names = listFolder(services, folder);

    for (const auto& name : names) {
        const fs::path url = (folder / name).lexically_normal();
        std::string extension = url.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The extension is compared in lower case, so "X.JSON" is read too. Previous copies also
        // end in ".json" and are left out by name, or one operation would show up twice.
        if (extension != ".json" || name.ends_with(".previous.json")) continue;

        // Filled in before the file is read, so that each failure below only adds its kind and
        // detail.
        OutputJournalIssue issue;
        issue.id = platform::Uuid::parse(url.stem().string()).value_or(platform::Uuid::random());
        issue.url = url;
        fs::path previous = url;
        // For "X.json" this leaves "X", and the next line looks for "X.previous.json" beside it.
        previous.replace_extension();
        issue.hasPreviousCandidate = present(previous.string() + ".previous.json");

        std::string bytes;
        try {
            bytes = StateMigration::checkedRead(*services.files, url);
        } catch (...) {
            // One unreadable file becomes an issue and the loop goes on, so it does not hide the
            // other journals.
            issue.kind = OutputJournalIssue::Kind::unreadable;
            issue.detail = describeError(std::current_exception());
            out.issues.push_back(std::move(issue));
            continue;
        }

        const auto corrupted = [&](std::string detail) {
            issue.kind = OutputJournalIssue::Kind::corrupted;
            issue.detail = std::move(detail);
            try {
                // Parses the bytes afresh, because the failure may have come before `object` held
                // anything. If they are a JSON object, the issue can still name its project even
                // though the journal did not decode.
                const Json again = platform::parseJson(bytes);
                if (again.is_object()) {
                    issue.projectID = uuidMember(again, "projectID", "project_id");
                    issue.projectRootPath = textMember(again, "projectRootPath", "project_root_path");
                }
            } catch (const platform::JsonDecodeError&) {
                // Not JSON: the file names no project.
            }
            out.issues.push_back(issue);
        };

        Json object;
        try {
            object = platform::parseJson(bytes);
        } catch (const platform::JsonDecodeError& error) {
            corrupted(error.what());
            continue;
        }
        if (!object.is_object()) {
            corrupted("journalのJSONルートがobjectではありません");
            continue;
        }

        try {
            // This must come before the version check below: an organisation journal has
            // schema_version 1 and would be reported there as unsupported. One that is filtered
            // out is still skipped, not tried as a keep-copy journal.
            if (auto organization = organizationJournal(object, url)) {
                if ((!projectID || organization->projectID == *projectID) &&
                    (includeCompleted || !organization->completed))
                    out.organizations.push_back(std::move(*organization));
                continue;
            }
        } catch (const platform::JsonDecodeError& error) {
            corrupted(error.what());
            continue;
        }

        const auto unsupported = [&](std::int64_t version, std::optional<platform::Uuid> project,
                                     std::optional<std::string> root) {
            issue.kind = OutputJournalIssue::Kind::unsupported;
            issue.detail = "未対応schema version " + std::to_string(version);
            issue.projectID = std::move(project);
            issue.projectRootPath = std::move(root);
            out.issues.push_back(issue);
        };
        // Another integer version is set apart before decoding, so a newer layout reads as
        // unsupported and not as corrupted. A missing or non-integer version is left to the
        // decoder.
        if (const Json* version = member(object, "schemaVersion", "schema_version");
            version && version->is_number_integer() && version->get<std::int64_t>() != 2) {
            // An unsigned value above the signed range would turn negative: 9223372036854775808 is
            // reported as 9223372036854775807 instead.
            const bool huge = version->is_number_unsigned() &&
                              version->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max());
            unsupported(huge ? std::numeric_limits<std::int64_t>::max() : version->get<std::int64_t>(),
                        uuidMember(object, "projectID", "project_id"),
                        textMember(object, "projectRootPath", "project_root_path"));
            continue;
        }

        OutputTransactionJournal journal;
        try {
            journal = OutputTransactionJournal::fromJson(platform::JsonReader(object, platform::JsonCoding::iso8601()));
        } catch (const platform::JsonDecodeError& error) {
            corrupted(error.what());
            continue;
        }
        if (journal.schemaVersion != OutputTransactionJournal::kSchemaVersion) {
            unsupported(journal.schemaVersion, journal.projectID, journal.projectRootPath);
            continue;
        }
        // A journal the user has set aside is left out with the completed ones.
        if ((!projectID || journal.projectID == *projectID) &&
            (includeCompleted || (!journal.completed && !journal.noLongerTracked)))
            out.journals.push_back(std::move(journal));
    }

    // Stable, so journals with the same updatedAt keep their listing order.
    std::stable_sort(out.journals.begin(), out.journals.end(),
                     [](const auto& a, const auto& b) { return a.updatedAt < b.updatedAt; });
    // Issues are not filtered by `projectID`: those of other projects, or naming none, are
    // returned as well, and a caller that wants one project's must compare issue.projectID itself.
    std::stable_sort(out.issues.begin(), out.issues.end(),
                     [](const auto& a, const auto& b) { return a.url.string() < b.url.string(); });
    return out;
}

}  // namespace LocalOperationJournal
}  // namespace selvarin
