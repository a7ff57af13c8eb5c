// The alerts over the main window, each shown while the root view model says
// so and closed when it no longer does: the error alert (its text follows
// the model's), the alert of a recent project that cannot be reached (with
// choose again, retry and cancel) and the confirmation of a regrouping. The
// answers go to the model. Main thread only.
#pragma once

#include "platform/Uuid.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>

namespace selvarin {
class RootViewModel;
}

namespace selvarin::ui {

class WindowAlerts final : public QObject {
public:
    // `model` and `owner` (whose window the alerts stand over) must outlive
    // the alerts; `acknowledged` runs after the error alert was closed.
    WindowAlerts(RootViewModel& model, QWidget& owner, std::function<void()> acknowledged)
        : QObject(&owner), model_(model), owner_(owner), acknowledged_(std::move(acknowledged)) {}

    // Shows, updates or closes each alert as the model says now.
    void refresh();

private:
    RootViewModel& model_;
    QWidget& owner_;
    std::function<void()> acknowledged_;
    QPointer<QMessageBox> errorBox_;
    QPointer<QMessageBox> regroupBox_;
    QPointer<QMessageBox> recentBox_;  // an unreachable recent project
    platform::Uuid recentAlertID_;     // the alert it asks
};

}  // namespace selvarin::ui
