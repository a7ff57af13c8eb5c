/*
 * Supplies the JSON conversions of a completed copy's record from one field list. The keys are the
 * stored form, so renaming one cuts off records already written.
 */
#include "model/OutputRecord.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto outputRecordFields = [](auto&& visit, auto&... records) {
    visit("generationID", records.generationID...);
    visit("outputRelativePath", records.outputRelativePath...);
    visit("sha256", records.sha256...);
    visit("completedAt", records.completedAt...);
    // From here on the members are optional.
    visit("sourceRelativePath", records.sourceRelativePath...);
    visit("isSidecar", records.isSidecar...);
    visit("externalDestinationPath", records.externalDestinationPath...);
    visit("externalDestinationIdentity", records.externalDestinationIdentity...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(OutputRecord, outputRecordFields)

}  // namespace selvarin
