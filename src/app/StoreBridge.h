// The one way the store's change notification reaches the Qt views: it
// subscribes to the store and to the window's shell session beside it and
// turns each coalesced notification (once per main-loop turn, with the union
// of the change bits; the session's own bit for its changes) into the signal
// `changed`. Main thread only; must not outlive either.
#pragma once

#include "store/core/StoreObservation.h"

#include <QObject>

#include <cstdint>

namespace selvarin {
class ShellSession;
}

namespace selvarin::app {

class StoreBridge final : public QObject {
    Q_OBJECT
public:
    StoreBridge(StoreObservation& observation, ShellSession& session, QObject* parent = nullptr);
    ~StoreBridge() override;
    StoreBridge(const StoreBridge&) = delete;
    StoreBridge& operator=(const StoreBridge&) = delete;

Q_SIGNALS:
    void changed(quint32 changes);

private:
    StoreObservation& observation_;
    ShellSession& session_;
    std::uint64_t subscription_ = 0;
    std::uint64_t sessionSubscription_ = 0;
};

}  // namespace selvarin::app
