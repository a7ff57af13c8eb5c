#include "ui/simple/SimpleWorkspaceView.h"

#include "ui/simple/FriendlySaveStatusView.h"
#include "ui/simple/FriendlySidebarView.h"
#include "ui/simple/SimpleSelectionBar.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/simple/SimpleWorkspaceContext.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace selvarin::ui {

SimpleWorkspaceView::SimpleWorkspaceView(const SimpleWorkspaceViewSlices& store, SimpleWorkspaceContext& context,
                                         QWidget* mainArea, QWidget* parent)
    : QWidget(parent), observation_(store.observation), context_(context) {
    setObjectName("simpleWorkspace");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    sidebar_ = new FriendlySidebarView(store.sidebar, context, this);
    sidebar_->setFixedWidth(270);
    layout->addWidget(sidebar_);
    auto* detail = new QWidget(this);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new SimpleWorkspaceHeader(store.header, context, detail);
    column->addWidget(header_);
    if (mainArea) {
        mainArea->setParent(detail);
        column->addWidget(mainArea, 1);
    } else {
        column->addStretch(1);
    }
    bar_ = new SimpleSelectionBar(store.bar, context, detail);
    column->addWidget(bar_);
    status_ = new FriendlySaveStatusView(store.status, context, detail);
    column->addWidget(status_);
    layout->addWidget(detail, 1);
    QPointer<SimpleWorkspaceView> self(this);
    storeObserver_ = observation_.subscribe([self](StoreChanges) {
        if (self) self->refresh();
    });
    sessionObserver_ = context_.session().subscribe([self](std::uint32_t) {
        if (self) self->refresh();
    });
}

SimpleWorkspaceView::~SimpleWorkspaceView() {
    observation_.unsubscribe(storeObserver_);
    context_.session().unsubscribe(sessionObserver_);
}

void SimpleWorkspaceView::refresh() {
    sidebar_->refresh();
    header_->refresh();
    bar_->refresh();
    status_->refresh();
}

}  // namespace selvarin::ui
