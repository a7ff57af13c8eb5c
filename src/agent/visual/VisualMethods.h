// The agent methods of AI visual culling, as the two method families the
// receiver hands them to once their routing checks have passed: the
// comparison and observation methods ("visual_queue", "visual_compare",
// "visual_detail", "visual_result", "visual_observe", "visual_apply") and the
// cull session methods ("visual_session_begin", "_status", "_stage",
// "_finish"). Contact sheets and crops are drawn on the render queue, off the
// main thread, on copies of the project; everything else runs on the main
// thread within its request.
#pragma once

#include "agent/AgentMethodFamilies.h"
#include "agent/visual/VisualInspectionReport.h"
#include "platform/Date.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"
#include "platform/WorkItem.h"

#include <functional>
#include <memory>

namespace selvarin {

namespace imaging {
class ImageCache;
}

// Where contact sheets and crops are drawn: off the main thread, one job
// after another or several at once. async() is called on the main thread.
class VisualRenderQueue {
public:
    virtual ~VisualRenderQueue() = default;
    // `work` reports its own failures.
    virtual void async(platform::Work work) = 0;
};

// The application's: two workers at low priority ("Selvarin.visual-render").
class OperationRenderQueue final : public VisualRenderQueue {
public:
    OperationRenderQueue() : queue_("Selvarin.visual-render", 2) {}
    void async(platform::Work work) override {
        queue_.add([work = std::move(work)](const platform::Operation&) { work(); }, platform::OperationPriority::low);
    }

private:
    platform::OperationQueue queue_;
};

struct VisualMethodServices {
    VisualStorageServices storage;                   // the report and session files
    std::shared_ptr<imaging::ImageCache> images;     // the shared decoder
    std::shared_ptr<VisualRenderQueue> renders;      // none: an OperationRenderQueue
    platform::MainQueue* mainQueue = nullptr;        // where rendered images come back
    std::function<platform::Date()> now;             // the wall clock
};

// Sets the default render queue when none is given; throws
// std::invalid_argument when another service is missing.
void requireVisualServices(VisualMethodServices& services);

// The families over `services`. Throw std::invalid_argument when a service is missing.
std::shared_ptr<AgentMethodFamily> makeVisualComparisonMethods(VisualMethodServices services);
std::shared_ptr<AgentMethodFamily> makeVisualSessionMethods(VisualMethodServices services);

// Puts both families into `families` (the visual comparison and the session
// methods then run instead of being refused as invalid).
void provideVisualCulling(AgentMethodFamilies& families, VisualMethodServices services);

namespace VisualMethodTexts {
inline constexpr const char* kDeliveryFailed = "画像取得が完了しませんでした。再取得・比較が必要です";
inline constexpr const char* kTemplateReason = "未確認：この写真の全体を目で見て比較してください";
inline constexpr const char* kInspectionSaved = "AIの確認履歴を保存しました。採否・編集は変更していません";
inline constexpr const char* kApplyNeedsLooks =
    "全体の個別確認と原寸拡大の確認理由が必要です。画像取得だけでは選別を保存できません";
inline constexpr const char* kSessionSaved =
    "全グループの比較を完了。採用・不採用を一括保存しました。要確認は未判定のままです";
}  // namespace VisualMethodTexts

}  // namespace selvarin
