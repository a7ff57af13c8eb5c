// The review summary of one project, computed in one pass from its record and
// immutable afterwards; the store keeps the open project's catalog until the
// project changes. For now it holds the file that stands for each shot; the
// counts and group lists of the review are added with the review screens.
// A plain value: it owns copies of the records it lists.
#pragma once

#include "model/AssetRecord.h"
#include "model/ProjectRecord.h"
#include "platform/Uuid.h"

#include <map>

namespace selvarin {

struct ProjectReviewCatalog {
    // Shot ID → the file that stands for the shot: a RAW ("arw") file over a
    // JPEG ("jpg", "jpeg") over anything else; among equals the earliest in
    // the project's file order.
    std::map<platform::Uuid, AssetRecord> representatives;

    explicit ProjectReviewCatalog(const ProjectRecord& project);
};

}  // namespace selvarin
