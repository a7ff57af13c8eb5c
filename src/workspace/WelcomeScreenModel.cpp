#include "workspace/WelcomeScreenModel.h"

#include "store/AppStore.h"

namespace selvarin {

void WelcomeScreenModel::openFolder(AppStore& store) { store.chooseProject(); }

void WelcomeScreenModel::trySample(AppStore& store) { store.openBundledSample(); }

}  // namespace selvarin
