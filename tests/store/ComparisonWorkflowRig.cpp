#include "store/ComparisonWorkflowRig.h"

#include "platform/JsonTree.h"

namespace selvarin::testing {

std::optional<LocalViewResume> WorkflowRig::storedView() {
    const auto value = preferences->value(LocalViewResumeStore::defaultsKey(project().projectID));
    if (!value || !value->ifData()) return std::nullopt;
    const auto& data = *value->ifData();
    return LocalViewResume::fromJson(platform::JsonReader(platform::parseJson(std::string(data.begin(), data.end())),
                                                          platform::JsonCoding::platformDefault()));
}

}  // namespace selvarin::testing
