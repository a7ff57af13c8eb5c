// The records the agent's visual culling and grouping repair keep in the
// application's support folder, read back at every step (and open to any
// program of this user), one chosen by the first byte: the visual cull
// session, the visual inspection report, the grouping repair plan, one
// overview record, one triage receipt and one decision batch, each in the
// date coding its file uses. Oracle: any bytes decode or are refused with
// the program's own error; what decodes survives its own encoding, byte for
// byte.
#include "FuzzSupport.h"

#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/visual/VisualCullSession.h"
#include "agent/visual/VisualInspectionReport.h"

using namespace selvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes = fuzz::text(data + 1, size - 1);
    switch (data[0] % 6) {
    case 0: fuzz::recordRoundTrip<VisualCullSession>(bytes); break;
    case 1: fuzz::recordRoundTrip<VisualInspectionReport>(bytes, platform::JsonCoding::platformDefault()); break;
    case 2: fuzz::recordRoundTrip<GroupingRepairPlan>(bytes); break;
    case 3: fuzz::recordRoundTrip<GroupingOverviewRecord>(bytes); break;
    case 4: fuzz::recordRoundTrip<GroupingTriageReceipt>(bytes); break;
    case 5: fuzz::recordRoundTrip<GroupingDecisionBatch>(bytes); break;
    }
    return 0;
}
