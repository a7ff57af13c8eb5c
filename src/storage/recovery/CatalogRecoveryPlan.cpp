#include "storage/recovery/CatalogRecoveryPlan.h"

#include "platform/JsonReader.h"
#include "platform/JsonTree.h"

namespace selvarin {

using platform::Json;
using platform::JsonReader;

Json CatalogRecoveryPlan::toJson() const {
    const auto coding = platform::JsonCoding::iso8601();
    Json out = Json::object();
    out["version"] = version;
    out["id"] = id.text();
    out["project"] = project.toJson(coding);
    out["binding"] = binding.toJson(coding);
    Json list = Json::array();
    for (const auto& entry : entries)
        list.push_back(Json{{"target", entry.target}, {"stage", entry.stage}, {"sha256", entry.sha256}});
    out["entries"] = std::move(list);
    Json priorObject = Json::object();
    for (const auto& [target, digest] : prior) priorObject[target] = digest;
    out["prior"] = std::move(priorObject);
    out["backup"] = backup;
    if (outputJournal) out["outputJournal"] = outputJournal->toJson(coding);
    return out;
}

CatalogRecoveryPlan CatalogRecoveryPlan::fromJson(const Json& json) {
    const JsonReader reader(json, platform::JsonCoding::iso8601());
    reader.requireObject();
    CatalogRecoveryPlan plan;
    plan.version = reader.get<std::int64_t>("version");
    plan.id = reader.get<platform::Uuid>("id");
    plan.project = reader.get<ProjectRecord>("project");
    plan.binding = reader.get<StorageBinding>("binding");
    const JsonReader list = reader.required("entries");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const JsonReader entry = list.element(i);
        plan.entries.push_back(CatalogRecoveryEntry{entry.get<std::string>("target"), entry.get<std::string>("stage"),
                                                    entry.get<std::string>("sha256")});
    }
    const JsonReader prior = reader.required("prior");
    prior.requireObject();
    for (auto it = prior.json().begin(); it != prior.json().end(); ++it)
        plan.prior[it.key()] = prior.get<std::string>(it.key());
    plan.backup = reader.get<std::string>("backup");
    plan.outputJournal = reader.getOptional<ExternalCopyJournal>("outputJournal");
    return plan;
}

namespace CatalogRecovery {

std::string encode(const Json& value) {
    return platform::writeJson(value, platform::JsonWriteOptions::platformDefault());
}

}  // namespace CatalogRecovery
}  // namespace selvarin
