/*
 * Relays change bits from the store and the shell session into one Qt signal.
 */
#include "app/StoreBridge.h"

#include "workspace/shell/ShellSession.h"

namespace selvarin::app {

StoreBridge::StoreBridge(StoreObservation& observation, ShellSession& session, QObject* parent)
    : QObject(parent), observation_(observation), session_(session) {
    subscription_ = observation_.subscribe([this](StoreChanges changes) { Q_EMIT changed(changes); });
    sessionSubscription_ = session_.subscribe([this](std::uint32_t changes) { Q_EMIT changed(changes); });
}

StoreBridge::~StoreBridge() {
    // Both callbacks capture `this`, so they are withdrawn before the object goes, the later
    // subscription first.
    session_.unsubscribe(sessionSubscription_);
    observation_.unsubscribe(subscription_);
}

}  // namespace selvarin::app
