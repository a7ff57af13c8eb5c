#include "model/OutputTransactionJournal.h"

#include "model/RecordCoding.h"
#include "model/RecordJson.h"

namespace selvarin {

using platform::Json;
using platform::JsonCoding;
using platform::JsonReader;

Json OutputTransactionStep::toJson(const JsonCoding& coding) const {
    Json out = Json::object();
    out["assetID"] = assetID.text();
    out["sourceRelativePath"] = sourceRelativePath;
    out["stagingRelativePath"] = stagingRelativePath;
    out["destinationRelativePath"] = destinationRelativePath;
    out["expectedBytes"] = expectedBytes;
    json::putOptional(out, "sha256", sha256, coding);
    out["phase"] = json::encode(phase, coding);
    out["updatedAt"] = platform::encodeDate(updatedAt, coding);
    json::putOptional(out, "detail", detail, coding);
    return out;
}

OutputTransactionStep OutputTransactionStep::fromJson(const JsonReader& reader) {
    reader.requireObject();
    OutputTransactionStep step;
    step.assetID = reader.get<platform::Uuid>("assetID");
    step.sourceRelativePath = reader.get<std::string>("sourceRelativePath");
    step.stagingRelativePath = reader.get<std::string>("stagingRelativePath");
    step.destinationRelativePath = reader.get<std::string>("destinationRelativePath");
    step.expectedBytes = reader.get<std::int64_t>("expectedBytes");
    step.sha256 = reader.getOptional<std::string>("sha256");
    step.phase = reader.get<OutputTransactionPhase>("phase");
    step.updatedAt = reader.get<platform::Date>("updatedAt");
    step.detail = reader.getOptional<std::string>("detail");
    return step;
}

Json OutputTransactionJournal::toJson(const JsonCoding& coding) const {
    Json out = headerJson(coding);
    out["steps"] = json::encode(steps, coding);
    out["projectSnapshot"] = projectSnapshot.toJson(coding);
    return out;
}

Json OutputTransactionJournal::headerJson(const JsonCoding& coding) const {
    Json out = Json::object();
    out["schemaVersion"] = schemaVersion;
    out["operationID"] = operationID.text();
    out["projectID"] = projectID.text();
    out["projectRootPath"] = projectRootPath;
    out["projectRevision"] = projectRevision;
    out["mode"] = mode;
    out["phase"] = json::encode(phase, coding);
    out["steps"] = nullptr;
    out["projectSnapshot"] = nullptr;
    out["completed"] = completed;
    if (noLongerTracked) out["noLongerTracked"] = true;
    out["createdAt"] = platform::encodeDate(createdAt, coding);
    out["updatedAt"] = platform::encodeDate(updatedAt, coding);
    return out;
}

OutputTransactionJournal OutputTransactionJournal::fromJson(const JsonReader& reader) {
    reader.requireObject();
    OutputTransactionJournal journal;
    journal.schemaVersion = reader.get<std::int64_t>("schemaVersion");
    journal.operationID = reader.get<platform::Uuid>("operationID");
    journal.projectID = reader.get<platform::Uuid>("projectID");
    journal.projectRootPath = reader.get<std::string>("projectRootPath");
    journal.projectRevision = reader.get<std::int64_t>("projectRevision");
    journal.mode = reader.get<std::string>("mode");
    journal.phase = reader.get<OutputTransactionPhase>("phase");
    journal.steps = reader.get<std::vector<OutputTransactionStep>>("steps");
    journal.projectSnapshot = reader.get<ProjectRecord>("projectSnapshot");
    journal.completed = reader.get<bool>("completed");
    journal.noLongerTracked = reader.getOptional<bool>("noLongerTracked").value_or(false);
    journal.createdAt = reader.get<platform::Date>("createdAt");
    journal.updatedAt = reader.get<platform::Date>("updatedAt");
    return journal;
}

std::string encodeOutputTransactionJournal(const OutputTransactionJournal& journal) {
    return encodeRecord(journal, platform::JsonWriteOptions::portable(), JsonCoding::iso8601());
}

OutputTransactionJournal decodeOutputTransactionJournal(std::string_view bytes) {
    return decodeRecord<OutputTransactionJournal>(bytes, JsonCoding::iso8601());
}

}  // namespace selvarin
