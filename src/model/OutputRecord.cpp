#include "model/OutputRecord.h"

#include "model/RecordJson.h"

namespace selvarin {

platform::Json OutputRecord::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["generationID"] = generationID.text();
    out["outputRelativePath"] = outputRelativePath;
    out["sha256"] = sha256;
    out["completedAt"] = platform::encodeDate(completedAt, coding);
    json::putOptional(out, "sourceRelativePath", sourceRelativePath, coding);
    json::putOptional(out, "isSidecar", isSidecar, coding);
    json::putOptional(out, "externalDestinationPath", externalDestinationPath, coding);
    json::putOptional(out, "externalDestinationIdentity", externalDestinationIdentity, coding);
    return out;
}

OutputRecord OutputRecord::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    OutputRecord out;
    out.generationID = reader.get<platform::Uuid>("generationID");
    out.outputRelativePath = reader.get<std::string>("outputRelativePath");
    out.sha256 = reader.get<std::string>("sha256");
    out.completedAt = reader.get<platform::Date>("completedAt");
    out.sourceRelativePath = reader.getOptional<std::string>("sourceRelativePath");
    out.isSidecar = reader.getOptional<bool>("isSidecar");
    out.externalDestinationPath = reader.getOptional<std::string>("externalDestinationPath");
    out.externalDestinationIdentity = reader.getOptional<std::string>("externalDestinationIdentity");
    return out;
}

}  // namespace selvarin
