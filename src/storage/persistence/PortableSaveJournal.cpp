#include "storage/persistence/PortableSaveJournal.h"

#include "platform/JsonReader.h"
#include "platform/JsonTree.h"

namespace selvarin {

using platform::Json;

const char* phaseWord(PortableSaveJournal::Phase phase) {
    switch (phase) {
        case PortableSaveJournal::Phase::staged: return "staged";
        case PortableSaveJournal::Phase::installing: return "installing";
        case PortableSaveJournal::Phase::projectInstalled: return "projectInstalled";
        case PortableSaveJournal::Phase::completed: return "completed";
    }
    return "staged";
}

Json PortableSaveJournal::toJson() const {
    Json out = Json::object();
    out["schemaVersion"] = schemaVersion;
    out["transactionID"] = transactionID.text();
    out["projectID"] = projectID.text();
    if (expectedRevision) out["expectedRevision"] = *expectedRevision;
    out["targetRevision"] = targetRevision;
    out["phase"] = phaseWord(phase);
    out["stagingDirectory"] = stagingDirectory;
    Json hashes = Json::object();
    for (const auto& [name, digest] : fileSHA256) hashes[name] = digest;
    out["fileSHA256"] = std::move(hashes);
    out["updatedAt"] = platform::encodeDate(updatedAt, platform::JsonCoding::iso8601());
    return out;
}

PortableSaveJournal PortableSaveJournal::fromJson(const Json& json) {
    const platform::JsonReader reader(json, platform::JsonCoding::iso8601());
    reader.requireObject();
    PortableSaveJournal journal;
    journal.schemaVersion = reader.get<std::int64_t>("schemaVersion");
    journal.transactionID = reader.get<platform::Uuid>("transactionID");
    journal.projectID = reader.get<platform::Uuid>("projectID");
    journal.expectedRevision = reader.getOptional<std::int64_t>("expectedRevision");
    journal.targetRevision = reader.get<std::int64_t>("targetRevision");
    const auto phaseReader = reader.required("phase");
    const std::string word = phaseReader.asString();
    if (word == "staged") journal.phase = Phase::staged;
    else if (word == "installing") journal.phase = Phase::installing;
    else if (word == "projectInstalled") journal.phase = Phase::projectInstalled;
    else if (word == "completed") journal.phase = Phase::completed;
    else phaseReader.fail("unknown phase " + word);
    journal.stagingDirectory = reader.get<std::string>("stagingDirectory");
    const auto hashes = reader.required("fileSHA256");
    hashes.requireObject();
    for (auto it = hashes.json().begin(); it != hashes.json().end(); ++it) {
        if (!it.value().is_string()) hashes.required(it.key()).fail("a digest is text");
        journal.fileSHA256[it.key()] = it.value().get<std::string>();
    }
    journal.updatedAt = reader.get<platform::Date>("updatedAt");
    return journal;
}

}  // namespace selvarin
