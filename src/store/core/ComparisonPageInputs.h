// What the comparison pages are made of. The pages of a project depend on its
// files (their order, shot, kind, capture time and path) and its groups, never
// on a decision; the store keeps its pages across a commit that leaves these
// alone, which is every decision, and builds them again after any other edit.
#pragma once

#include "model/ProjectRecord.h"

namespace selvarin {

// Whether `a` and `b` give the same comparison pages for every page size and
// reference photo. Linear in the files and the groups' members.
bool sameComparisonPageInputs(const ProjectRecord& a, const ProjectRecord& b);

// Whether every file of `a` has the original name of the file at its place in
// `b` (the files of both in the same order). The names order equally dated
// files (the photo that stands for a group, for one) without changing a page.
bool sameOriginalNames(const ProjectRecord& a, const ProjectRecord& b);

}  // namespace selvarin
