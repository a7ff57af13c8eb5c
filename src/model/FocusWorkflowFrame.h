// The workflow record's JSON with its long parts written apart: the pages of
// the inspection session as an empty array and the verdicts by shot as an
// empty list. A writer that holds those parts encoded splices them in.
#pragma once

#include "model/FocusWorkflowRecord.h"

namespace selvarin {

platform::Json focusWorkflowFrame(const FocusWorkflowRecord& workflow, const platform::JsonCoding& coding);

}  // namespace selvarin
