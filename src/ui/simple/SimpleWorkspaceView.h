// The simple interface's review screen put together: the friendly sidebar
// beside the header, the main area the window gives it, the selection bar
// and the friendly save status. It redraws on every change the store or the
// window's session publishes. Main thread only.
#pragma once

#include "store/core/StoreObservation.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "workspace/simple/FriendlySaveStatusModel.h"
#include "workspace/simple/FriendlySidebarModel.h"
#include "workspace/simple/SimpleSelectionBarModel.h"

#include <QWidget>

#include <cstdint>

class QVBoxLayout;

namespace selvarin {
class SimpleWorkspaceContext;
}

namespace selvarin::ui {

class FriendlySaveStatusView;
class FriendlySidebarView;
class SimpleSelectionBar;

// The store's change notification and the slices of the screen's four parts; they outlive the view.
struct SimpleWorkspaceViewSlices {
    StoreObservation& observation;
    FriendlySidebarSlices sidebar;
    SimpleWorkspaceHeaderViewSlices header;
    SimpleSelectionBarSlices bar;
    FriendlySaveStatusSlices status;

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices).
    template <class Slices>
    static SimpleWorkspaceViewSlices of(const Slices& s) {
        return {s.core, FriendlySidebarSlices::of(s), SimpleWorkspaceHeaderViewSlices::of(s),
                SimpleSelectionBarSlices::of(s), FriendlySaveStatusSlices::of(s)};
    }
};

class SimpleWorkspaceView final : public QWidget {
    Q_OBJECT
public:
    // The slices of `store` and `context` must outlive the view; `mainArea`
    // (may be null) is placed between the header and the bar.
    SimpleWorkspaceView(const SimpleWorkspaceViewSlices& store, SimpleWorkspaceContext& context, QWidget* mainArea,
                        QWidget* parent = nullptr);
    ~SimpleWorkspaceView() override;
    void refresh();

    FriendlySidebarView* sidebar() const { return sidebar_; }
    SimpleWorkspaceHeader* header() const { return header_; }
    SimpleSelectionBar* selectionBar() const { return bar_; }
    FriendlySaveStatusView* saveStatus() const { return status_; }

private:
    StoreObservation& observation_;
    SimpleWorkspaceContext& context_;
    FriendlySidebarView* sidebar_ = nullptr;
    SimpleWorkspaceHeader* header_ = nullptr;
    SimpleSelectionBar* bar_ = nullptr;
    FriendlySaveStatusView* status_ = nullptr;
    std::uint64_t storeObserver_ = 0;
    std::uint64_t sessionObserver_ = 0;
};

}  // namespace selvarin::ui
