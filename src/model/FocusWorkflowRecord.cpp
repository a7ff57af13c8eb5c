#include "model/FocusWorkflowRecord.h"

#include "model/RecordJson.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

platform::Json InspectionBatch::toJson(const platform::JsonCoding& coding) const {
    return platform::Json{{"id", id.text()},
                          {"shotIDs", json::encode(shotIDs, coding)},
                          {"completed", completed},
                          {"draftReject", json::encode(draftReject, coding)}};
}

InspectionBatch InspectionBatch::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    InspectionBatch out;
    out.id = reader.get<platform::Uuid>("id");
    out.shotIDs = reader.get<std::vector<platform::Uuid>>("shotIDs");
    out.completed = reader.get<bool>("completed");
    out.draftReject = reader.get<std::set<platform::Uuid>>("draftReject");
    return out;
}

namespace {

constexpr auto inspectionSessionFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("batches", records.batches...);
    visit("currentBatchID", records.currentBatchID...);
    visit("selectedShotID", records.selectedShotID...);
    visit("completed", records.completed...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(InspectionSession, inspectionSessionFields)

platform::Date InspectionRecord::wholeSecondNow() {
    return platform::Date::fromSecondsSince1970(std::floor(platform::Date::now().secondsSince1970()));
}

platform::Json InspectionRecord::toJson(const platform::JsonCoding& coding) const {
    return platform::Json{{"shotID", shotID.text()},
                          {"fingerprint", fingerprint},
                          {"status", json::encode(status, coding)},
                          {"date", platform::encodeDate(date, coding)},
                          {"magnification", magnification},
                          {"quality", quality},
                          {"center", center.toJson(coding)},
                          {"originalDrawn", originalDrawn},
                          {"source", source}};
}

InspectionRecord InspectionRecord::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    InspectionRecord out;
    out.shotID = reader.get<platform::Uuid>("shotID");
    out.fingerprint = reader.get<std::string>("fingerprint");
    out.status = reader.get<InspectionStatus>("status");
    out.date = reader.get<platform::Date>("date");
    out.magnification = reader.get<double>("magnification");
    out.quality = reader.get<std::string>("quality");
    out.center = reader.get<NormalizedPoint>("center");
    out.originalDrawn = reader.get<bool>("originalDrawn");
    out.source = reader.get<std::string>("source");
    return out;
}

platform::Json FocusWorkflowRecord::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["schemaVersion"] = schemaVersion;
    out["singletonReview"] = singletonReview;
    out["comparisonPolicy"] = comparisonPolicy;
    out["singletonBatchSize"] = singletonBatchSize;
    out["destination"] = json::encode(destination, coding);
    out["shape"] = json::encode(shape, coding);
    out["dockSide"] = json::encode(dockSide, coding);
    out["dockFraction"] = dockFraction;
    out["comparisonPresentation"] = json::encode(comparisonPresentation, coding);
    out["singletonDefaultRejects"] = singletonDefaultRejects;
    json::putOptional(out, "inspectionSession", inspectionSession, coding);
    out["records"] = json::encode(records, coding);
    out["positions"] = json::encode(positions, coding);
    return out;
}

FocusWorkflowRecord FocusWorkflowRecord::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    FocusWorkflowRecord w;
    w.schemaVersion = reader.getOptional<std::int64_t>("schemaVersion").value_or(1);
    w.singletonReview = reader.getOptional<bool>("singletonReview").value_or(false);
    w.comparisonPolicy = reader.getOptional<std::int64_t>("comparisonPolicy").value_or(0);
    if (w.comparisonPolicy < 0 || w.comparisonPolicy > 12) w.comparisonPolicy = 0;
    w.singletonBatchSize = reader.getOptional<std::int64_t>("singletonBatchSize").value_or(6);
    if (w.singletonBatchSize != 2 && w.singletonBatchSize != 4 && w.singletonBatchSize != 6 &&
        w.singletonBatchSize != 8)
        w.singletonBatchSize = 6;
    w.destination = reader.getOptional<LoupeDestination>("destination").value_or(LoupeDestination::docked);
    w.shape = reader.getOptional<ViewportShape>("shape").value_or(ViewportShape::adaptiveRectangle);
    w.dockSide = reader.getOptional<DockSide>("dockSide").value_or(DockSide::automatic);
    w.dockFraction = reader.getOptional<double>("dockFraction").value_or(0.33);
    if (!std::isfinite(w.dockFraction)) w.dockFraction = 0.33;
    else w.dockFraction = std::max(std::min(w.dockFraction, 0.6), 0.2);
    w.comparisonPresentation = reader.getOptional<ComparisonPresentation>("comparisonPresentation")
                                   .value_or(ComparisonPresentation::detailLoupe);
    w.singletonDefaultRejects = reader.getOptional<bool>("singletonDefaultRejects").value_or(true);
    w.inspectionSession = reader.getOptional<InspectionSession>("inspectionSession");
    if (auto r = reader.optional("records")) w.records = platform::decodeUuidMap<InspectionRecord>(*r);
    if (auto r = reader.optional("positions")) w.positions = platform::decodeUuidMap<IndependentLoupePosition>(*r);
    return w;
}

}  // namespace selvarin
