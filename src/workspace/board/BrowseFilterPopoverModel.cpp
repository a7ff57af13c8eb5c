// The browse filter popover's rules and favourites.
#include "workspace/board/BrowseFilterPopoverModel.h"

#include "model/CaptureClock.h"
#include "model/FaceReviewFilter.h"
#include "model/OverviewBoardFilter.h"
#include "model/PhotoBrowseFilter.h"
#include "model/TextCase.h"
#include "store/browse/BrowseSettings.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace selvarin {

namespace {

template <class E>
std::vector<std::string> rawTexts() {
    std::vector<std::string> out;
    for (const auto& [value, raw] : RawTextEnum<E>::cases) out.emplace_back(raw);
    return out;
}

}  // namespace

BrowseFilterPopoverModel::BrowseFilterPopoverModel(BrowseSettings& settings, Binding value,
                                                   std::function<const std::vector<AssetRecord>&()> assets,
                                                   std::function<std::int64_t()> visibleCount,
                                                   std::function<platform::Date()> now)
    : settings_(settings),
      value_(std::move(value)),
      assets_(std::move(assets)),
      visibleCount_(std::move(visibleCount)),
      now_(std::move(now)) {}

bool BrowseFilterPopoverModel::active() const {
    const BrowsePresetValue current = value();
    if (current.metadata.isActive()) return true;
    return current.scope == BrowseScope::faces && (current.pendingOnly || current.reason != "全写真");
}

std::string BrowseFilterPopoverModel::countText() const {
    return std::to_string(visibleCount_()) + " / " + std::to_string(assets_().size()) + " ファイル";
}

std::vector<std::string> BrowseFilterPopoverModel::categoryOptions() { return rawTexts<OverviewBoardFilter>(); }
std::vector<std::string> BrowseFilterPopoverModel::reasonOptions() { return rawTexts<FaceReviewFilter>(); }
std::vector<std::string> BrowseFilterPopoverModel::mediaOptions() { return rawTexts<BrowseMedia>(); }
std::vector<std::string> BrowseFilterPopoverModel::reviewOptions() { return rawTexts<BrowseReview>(); }

std::vector<BrowseFilterPopoverModel::Choice> BrowseFilterPopoverModel::choices(
    std::vector<std::string> texts, const std::optional<std::string>& current) const {
    if (current) texts.push_back(*current);
    // Plain code-point order: UTF-8 bytes compare in the same order.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    std::vector<Choice> out{Choice{kAll, std::nullopt}};
    for (auto& text : texts) out.push_back(Choice{text.empty() ? std::string(kNoRecord) : text, text});
    return out;
}

std::vector<BrowseFilterPopoverModel::Choice> BrowseFilterPopoverModel::cameraChoices() const {
    return choices(PhotoBrowseFilter::cameras(assets_()), value().metadata.camera);
}

std::vector<BrowseFilterPopoverModel::Choice> BrowseFilterPopoverModel::serialChoices() const {
    return choices(PhotoBrowseFilter::serials(assets_()), value().metadata.serial);
}

void BrowseFilterPopoverModel::edit(const std::function<void(BrowsePresetValue&)>& change) {
    BrowsePresetValue next = value();
    change(next);
    value_.set(next);
}

void BrowseFilterPopoverModel::setCategory(const std::string& category) {
    edit([&](BrowsePresetValue& v) { v.category = category; });
}
void BrowseFilterPopoverModel::setReason(const std::string& reason) {
    edit([&](BrowsePresetValue& v) { v.reason = reason; });
}
void BrowseFilterPopoverModel::setPendingOnly(bool on) {
    edit([&](BrowsePresetValue& v) { v.pendingOnly = on; });
}
void BrowseFilterPopoverModel::setSearch(const std::string& text) {
    edit([&](BrowsePresetValue& v) { v.metadata.search = text; });
}
void BrowseFilterPopoverModel::setCamera(const std::optional<std::string>& camera) {
    edit([&](BrowsePresetValue& v) { v.metadata.camera = camera; });
}
void BrowseFilterPopoverModel::setSerial(const std::optional<std::string>& serial) {
    edit([&](BrowsePresetValue& v) { v.metadata.serial = serial; });
}
void BrowseFilterPopoverModel::setMedia(BrowseMedia media) {
    edit([&](BrowsePresetValue& v) { v.metadata.media = media; });
}
void BrowseFilterPopoverModel::setReview(BrowseReview review) {
    edit([&](BrowsePresetValue& v) { v.metadata.review = review; });
}

void BrowseFilterPopoverModel::setFromEnabled(bool on) {
    std::optional<platform::Date> date;
    if (on) {
        std::optional<platform::Date> earliest;
        for (const AssetRecord& asset : assets_())
            if (const auto d = CaptureClock::date(asset.captureTime); d && (!earliest || *d < *earliest)) earliest = d;
        date = roundedStart(earliest.value_or(now_()));
    }
    edit([&](BrowsePresetValue& v) { v.metadata.from = date; });
}

void BrowseFilterPopoverModel::setThroughEnabled(bool on) {
    std::optional<platform::Date> date;
    if (on) {
        std::optional<platform::Date> latest;
        for (const AssetRecord& asset : assets_())
            if (const auto d = CaptureClock::date(asset.captureTime); d && (!latest || *d > *latest)) latest = d;
        date = roundedEnd(latest.value_or(now_()));
    }
    edit([&](BrowsePresetValue& v) { v.metadata.through = date; });
}

void BrowseFilterPopoverModel::setFrom(platform::Date date) {
    edit([&](BrowsePresetValue& v) { v.metadata.from = roundedStart(date); });
}
void BrowseFilterPopoverModel::setThrough(platform::Date date) {
    edit([&](BrowsePresetValue& v) { v.metadata.through = roundedEnd(date); });
}
void BrowseFilterPopoverModel::setIncludeUnknownTime(bool on) {
    edit([&](BrowsePresetValue& v) { v.metadata.includeUnknownTime = on; });
}

bool BrowseFilterPopoverModel::showsUnknownTime() const {
    const auto& metadata = value().metadata;
    return metadata.from.has_value() || metadata.through.has_value();
}

bool BrowseFilterPopoverModel::showsInvalidWarning() const { return !value().metadata.isValid(); }

void BrowseFilterPopoverModel::reset() {
    BrowsePresetValue next;
    next.scope = value().scope;
    value_.set(next);
}

std::vector<BrowsePreset> BrowseFilterPopoverModel::favorites() const {
    return settings_.browseFavorites().presets(value().scope);
}

void BrowseFilterPopoverModel::apply(const BrowsePreset& preset) { value_.set(preset.value); }

bool BrowseFilterPopoverModel::remove(const platform::Uuid& id) { return settings_.removeBrowseFavorite(id); }

bool BrowseFilterPopoverModel::canSave(const std::string& name) const {
    if (text::trimmedWhiteSpace(name).empty()) return false;
    const BrowsePresetValue current = value();
    return current.metadata.isValid() && current.hasKnownChoices();
}

bool BrowseFilterPopoverModel::save(const std::string& name) {
    if (!canSave(name)) return false;
    return settings_.saveBrowseFavorite(name, value());
}

std::string BrowseFilterPopoverModel::messageLine() const {
    const std::string& message = settings_.browseFavorites().message();
    return message.empty() ? std::string(kHint) : message;
}

platform::Date BrowseFilterPopoverModel::roundedStart(platform::Date date) {
    return platform::Date::fromSecondsSinceReferenceDate(std::floor(date.secondsSinceReferenceDate() / 60) * 60);
}

platform::Date BrowseFilterPopoverModel::roundedEnd(platform::Date date) {
    return platform::Date::fromSecondsSinceReferenceDate(std::floor(date.secondsSinceReferenceDate() / 60) * 60 +
                                                         59.999);
}

}  // namespace selvarin
