// The simple interface's review screen put together: the friendly sidebar
// beside the header, the main area the window gives it, the selection bar
// and the friendly save status. It redraws on every change the store or the
// window's session publishes. Main thread only.
#pragma once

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
class SimpleWorkspaceHeader;

class SimpleWorkspaceView final : public QWidget {
    Q_OBJECT
public:
    // `context` must outlive the view; `mainArea` (may be null) is placed between the header and the bar.
    SimpleWorkspaceView(SimpleWorkspaceContext& context, QWidget* mainArea, QWidget* parent = nullptr);
    ~SimpleWorkspaceView() override;
    void refresh();

    FriendlySidebarView* sidebar() const { return sidebar_; }
    SimpleWorkspaceHeader* header() const { return header_; }
    SimpleSelectionBar* selectionBar() const { return bar_; }
    FriendlySaveStatusView* saveStatus() const { return status_; }

private:
    SimpleWorkspaceContext& context_;
    FriendlySidebarView* sidebar_ = nullptr;
    SimpleWorkspaceHeader* header_ = nullptr;
    SimpleSelectionBar* bar_ = nullptr;
    FriendlySaveStatusView* status_ = nullptr;
    std::uint64_t storeObserver_ = 0;
    std::uint64_t sessionObserver_ = 0;
};

}  // namespace selvarin::ui
