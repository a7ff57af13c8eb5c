#include "app/StoreBridge.h"

#include "store/core/StoreCore.h"
#include "workspace/shell/ShellSession.h"

namespace selvarin::app {

StoreBridge::StoreBridge(StoreCore& core, ShellSession& session, QObject* parent)
    : QObject(parent), core_(core), session_(session) {
    subscription_ = core_.subscribe([this](StoreChanges changes) { Q_EMIT changed(changes); });
    sessionSubscription_ = session_.subscribe([this](std::uint32_t changes) { Q_EMIT changed(changes); });
}

StoreBridge::~StoreBridge() {
    session_.unsubscribe(sessionSubscription_);
    core_.unsubscribe(subscription_);
}

}  // namespace selvarin::app
