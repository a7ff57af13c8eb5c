/*
 * Wraps the cache's two preview calls as closures for a preparation run. Each shares ownership of
 * the cache, store and budget, so these live as long as either closure does.
 */
#include "imaging/ComparisonPreparationProviders.h"

namespace selvarin::imaging {

ComparisonPreparationProviders cachePreparationProviders(std::shared_ptr<ImageCache> cache,
                                                         std::shared_ptr<PreparedPreviewStore> store,
                                                         std::shared_ptr<PreparedPreviewBudget> budget) {
    using Kind = ComparisonPreviewPreparationResult::Kind;
    ComparisonPreparationProviders out;
    out.reuse = [cache, store, budget](const std::filesystem::path& url, const ComparisonPreparationRun::Cancelled& cancelled) {
        auto result = cache->cachedComparisonPreview(url, cancelled, store.get(), budget.get());
        // An empty result settles nothing: the shot is still open and may yet go to the provider,
        // which settles it there.
        if (budget && result && result->kind != Kind::ready) budget->settle();
        return result;
    };
    out.provider = [cache, store, budget](const std::filesystem::path& url,
                                          const ComparisonPreparationRun::Cancelled& cancelled) {
        // The store is dereferenced here, so it must not be null; the budget may be.
        auto result = cache->prepareComparisonPreview(url, cancelled, *store, budget.get());
        if (budget && result.kind != Kind::ready) budget->settle();
        return result;
    };
    return out;
}

}  // namespace selvarin::imaging
