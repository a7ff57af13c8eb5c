/*
 * Turns a project record or a list of undo entries into portable JSON text, so that saved and open
 * states can be compared whole.
 */
#include "store/DecisionFixtures.h"

#include "platform/JsonTree.h"

namespace selvarin::testing {

std::string DecisionFixture::bytes(ProjectRecord project) {
    // The parameter is a copy, so the caller's record keeps its revision.
    project.revision = 0;
    project.updatedAt = platform::Date::fromSecondsSince1970(0);
    return PersistenceService::portableBytes(project.toJson(PersistenceService::coding()));
}

std::string DecisionFixture::bytes(const std::vector<FastUndoEntry>& entries) {
    platform::Json list = platform::Json::array();
    for (const auto& entry : entries) list.push_back(entry.toJson(PersistenceService::coding()));
    return PersistenceService::portableBytes(list);
}

}  // namespace selvarin::testing
