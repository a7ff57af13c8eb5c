// The image cache's two halves of a preparation run over one prepared-preview
// store: the reuse check (nothing decoded) and the preparation of a photo not
// found prepared, both sized by the run's budget when one is given (none: at
// the display size). A shot either settles without a file of the run (a
// failure, a lack of room) is settled in the budget too, so that the shares
// left for the other shots stay right. Safe to call from the run's threads.
#pragma once

#include "imaging/ComparisonPreparationRun.h"
#include "imaging/ImageCache.h"
#include "imaging/PreparedPreviewBudget.h"

#include <memory>

namespace selvarin::imaging {

struct ComparisonPreparationProviders {
    ComparisonPreparationRun::ReuseProvider reuse;
    ComparisonPreparationRun::Provider provider;
};

ComparisonPreparationProviders cachePreparationProviders(std::shared_ptr<ImageCache> cache,
                                                         std::shared_ptr<PreparedPreviewStore> store,
                                                         std::shared_ptr<PreparedPreviewBudget> budget);

}  // namespace selvarin::imaging
