#include "model/ExternalCopyJournal.h"

#include "model/RecordCoding.h"
#include "model/RecordJson.h"

namespace selvarin {

using platform::Json;
using platform::JsonCoding;
using platform::JsonReader;

Json ExternalCopyStep::toJson(const JsonCoding& coding) const {
    Json out = Json::object();
    out["item"] = item.toJson(coding);
    json::putOptional(out, "sha256", sha256, coding);
    out["placed"] = placed;
    return out;
}

ExternalCopyStep ExternalCopyStep::fromJson(const JsonReader& reader) {
    reader.requireObject();
    return {reader.get<CopyItem>("item"), reader.getOptional<std::string>("sha256"), reader.get<bool>("placed")};
}

Json ExternalCopyJournal::toJson(const JsonCoding& coding) const {
    Json out = Json::object();
    out["version"] = version;
    out["id"] = id.text();
    out["projectID"] = projectID.text();
    out["revision"] = revision;
    out["destinationPath"] = destinationPath;
    out["destinationIdentity"] = destinationIdentity;
    out["sourceBinding"] = sourceBinding.toJson(coding);
    out["steps"] = json::encode(steps, coding);
    out["phase"] = json::encode(phase, coding);
    json::putOptional(out, "detail", detail, coding);
    out["updatedAt"] = platform::encodeDate(updatedAt, coding);
    return out;
}

ExternalCopyJournal ExternalCopyJournal::fromJson(const JsonReader& reader) {
    reader.requireObject();
    ExternalCopyJournal journal;
    journal.version = reader.get<std::int64_t>("version");
    journal.id = reader.get<platform::Uuid>("id");
    journal.projectID = reader.get<platform::Uuid>("projectID");
    journal.revision = reader.get<std::int64_t>("revision");
    journal.destinationPath = reader.get<std::string>("destinationPath");
    journal.destinationIdentity = reader.get<std::string>("destinationIdentity");
    journal.sourceBinding = reader.get<StorageBinding>("sourceBinding");
    journal.steps = reader.get<std::vector<ExternalCopyStep>>("steps");
    journal.phase = reader.get<ExternalCopyPhase>("phase");
    journal.detail = reader.getOptional<std::string>("detail");
    journal.updatedAt = reader.get<platform::Date>("updatedAt");
    return journal;
}

std::string encodeExternalCopyJournal(const ExternalCopyJournal& journal) {
    return encodeRecord(journal, platform::JsonWriteOptions::platformDefault(), JsonCoding::iso8601());
}

ExternalCopyJournal decodeExternalCopyJournal(std::string_view bytes) {
    return decodeRecord<ExternalCopyJournal>(bytes, JsonCoding::iso8601());
}

}  // namespace selvarin
