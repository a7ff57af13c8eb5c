#include "model/StorageBinding.h"

#include "platform/JsonTree.h"

namespace selvarin {

platform::Json StorageBinding::toJson(const platform::JsonCoding&) const {
    return platform::Json{{"version", version},
                          {"projectID", projectID.text()},
                          {"photoRootIdentity", photoRootIdentity},
                          {"fingerprint", fingerprint}};
}

StorageBinding StorageBinding::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    return {reader.get<std::int64_t>("version"), reader.get<platform::Uuid>("projectID"),
            reader.get<std::string>("photoRootIdentity"), reader.get<std::string>("fingerprint")};
}

}  // namespace selvarin
