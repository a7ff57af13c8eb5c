// The record decoders, one chosen by the first byte: decode, encode, decode
// again must give the same record.
#include "FuzzSupport.h"

#include "model/CullingShortcutConfiguration.h"
#include "model/FastUndoEntry.h"
#include "model/FocusWorkflowRecord.h"
#include "model/LocalViewResume.h"
#include "model/OrganizationPlan.h"
#include "model/OutputPlan.h"
#include "model/OutputRecord.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectSettings.h"
#include "model/ProjectV12Record.h"
#include "model/RecoverySnapshot.h"

using namespace selvarin;

// Splits each input into a selector byte and a record body, so one fuzz target covers twelve
// decoders and each run exercises a single one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The selector is read from data[0], and size - 1 would wrap around for an empty input; a
    // one-byte input goes on with an empty body.
    if (size == 0) return 0;
    const std::string_view bytes = fuzz::text(data + 1, size - 1);
    // The divisor must equal the number of cases, as there is no default: byte 123 gives 123 % 12
    // = 3, ProjectExtensionRecord. Raising it to 13 would remap saved inputs, with byte 12 moving
    // from case 0 to case 12.
    switch (data[0] % 12) {
    case 0: fuzz::recordRoundTrip<ProjectRecord>(bytes); break;
    case 1: fuzz::recordRoundTrip<ProjectSettings>(bytes); break;
    case 2: fuzz::recordRoundTrip<ProjectV12Record>(bytes); break;
    case 3: fuzz::recordRoundTrip<ProjectExtensionRecord>(bytes); break;
    case 4: fuzz::recordRoundTrip<FocusWorkflowRecord>(bytes); break;
    case 5: fuzz::recordRoundTrip<LocalViewResume>(bytes); break;
    case 6: fuzz::recordRoundTrip<FastUndoEntry>(bytes); break;
    case 7: fuzz::recordRoundTrip<RecoverySnapshot>(bytes); break;
    case 8: fuzz::recordRoundTrip<OutputPlan>(bytes); break;
    case 9: fuzz::recordRoundTrip<OrganizationPlan>(bytes); break;
    case 10: fuzz::recordRoundTrip<OutputRecord>(bytes); break;
    case 11: fuzz::recordRoundTrip<CullingShortcutConfiguration>(bytes); break;
    }
    return 0;
}
