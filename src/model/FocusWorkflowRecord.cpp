/*
 * Converts the focus workflow and its inspection session to JSON and back. Writing takes one of
 * two ways: toJson gives the whole record, focusWorkflowFrame the same table of keys with the long
 * lists left empty. Reading is lenient about missing keys: fromJson starts from defaults, lays the
 * keys present over them and then pulls three numbers back into range.
 */
#include "model/FocusWorkflowRecord.h"

#include "model/FocusWorkflowFrame.h"
#include "model/RecordJson.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

namespace {

constexpr auto inspectionBatchFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("shotIDs", records.shotIDs...);
    visit("completed", records.completed...);
    visit("draftReject", records.draftReject...);
};

constexpr auto inspectionSessionFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("batches", records.batches...);
    visit("currentBatchID", records.currentBatchID...);
    visit("selectedShotID", records.selectedShotID...);
    visit("completed", records.completed...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(InspectionBatch, inspectionBatchFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(InspectionSession, inspectionSessionFields)

platform::Date InspectionRecord::wholeSecondNow() {
    // The floor drops the fraction, 12.7 becoming 12, so the value survives a date coding that
    // stores whole seconds.
    return platform::Date::fromSecondsSince1970(std::floor(platform::Date::now().secondsSince1970()));
}

namespace {

constexpr auto inspectionRecordFields = [](auto&& visit, auto&... records) {
    visit("shotID", records.shotID...);
    visit("fingerprint", records.fingerprint...);
    visit("status", records.status...);
    visit("date", records.date...);
    visit("magnification", records.magnification...);
    visit("quality", records.quality...);
    visit("center", records.center...);
    visit("originalDrawn", records.originalDrawn...);
    visit("source", records.source...);
};

// Every key may be missing: the field keeps its default.
constexpr auto workflowFields = [](auto&& visit, auto&... records) {
    visit("schemaVersion", records.schemaVersion...);
    visit("singletonReview", records.singletonReview...);
    visit("comparisonPolicy", records.comparisonPolicy...);
    visit("singletonBatchSize", records.singletonBatchSize...);
    visit("destination", records.destination...);
    visit("shape", records.shape...);
    visit("dockSide", records.dockSide...);
    visit("dockFraction", records.dockFraction...);
    visit("comparisonPresentation", records.comparisonPresentation...);
    visit("singletonDefaultRejects", records.singletonDefaultRejects...);
    visit("inspectionSession", records.inspectionSession...);
    visit("records", records.records...);
    visit("positions", records.positions...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(InspectionRecord, inspectionRecordFields)

platform::Json FocusWorkflowRecord::toJson(const platform::JsonCoding& coding) const {
    return json::encodeFields(workflowFields, *this, coding);
}

platform::Json focusWorkflowFrame(const FocusWorkflowRecord& workflow, const platform::JsonCoding& coding) {
    // Without a session there are no batches to empty, and only the records are replaced.
    if (!workflow.inspectionSession)
        return json::encodeFrame(workflowFields, workflow, coding, {{"records", platform::Json::array()}});
    // The session's own frame is made first and then put in place of the whole session below,
    // which is how a list one level down gets emptied.
    platform::Json session = json::encodeFrame(inspectionSessionFields, *workflow.inspectionSession, coding,
                                               {{"batches", platform::Json::array()}});
    return json::encodeFrame(workflowFields, workflow, coding,
                             {{"records", platform::Json::array()}, {"inspectionSession", std::move(session)}});
}

FocusWorkflowRecord FocusWorkflowRecord::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    FocusWorkflowRecord w;
    // Missing keys leave the defaults of w in place. The repairs follow because they test what was
    // read: a comparisonPolicy of 13 or -1 becomes 0.
    json::readFieldsIfPresent(reader, workflowFields, w);
    // Out-of-range numbers are repaired, never reported.
    if (w.comparisonPolicy < 0 || w.comparisonPolicy > 12) w.comparisonPolicy = 0;
    // Only 2, 4, 6 and 8 are kept; 3 or 10 becomes 6, not the nearest size.
    if (w.singletonBatchSize != 2 && w.singletonBatchSize != 4 && w.singletonBatchSize != 6 &&
        w.singletonBatchSize != 8)
        w.singletonBatchSize = 6;
    // The finite test has to come first: NaN would pass through min and max unchanged, and
    // positive infinity would end up as 0.6. Finite values are clamped, so 0.9 gives 0.6 and 0.1
    // gives 0.2.
    if (!std::isfinite(w.dockFraction)) w.dockFraction = 0.33;
    else w.dockFraction = std::max(std::min(w.dockFraction, 0.6), 0.2);
    return w;
}

}  // namespace selvarin
