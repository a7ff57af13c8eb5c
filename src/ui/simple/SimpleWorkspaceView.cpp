#include "ui/simple/SimpleWorkspaceView.h"

#include "store/core/StoreCore.h"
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

SimpleWorkspaceView::SimpleWorkspaceView(SimpleWorkspaceContext& context, QWidget* mainArea, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName("simpleWorkspace");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    sidebar_ = new FriendlySidebarView(context, this);
    sidebar_->setFixedWidth(270);
    layout->addWidget(sidebar_);
    auto* detail = new QWidget(this);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new SimpleWorkspaceHeader(context, detail);
    column->addWidget(header_);
    if (mainArea) {
        mainArea->setParent(detail);
        column->addWidget(mainArea, 1);
    } else {
        column->addStretch(1);
    }
    bar_ = new SimpleSelectionBar(context, detail);
    column->addWidget(bar_);
    status_ = new FriendlySaveStatusView(context, detail);
    column->addWidget(status_);
    layout->addWidget(detail, 1);
    QPointer<SimpleWorkspaceView> self(this);
    storeObserver_ = context_.store().core.subscribe([self](StoreChanges) {
        if (self) self->refresh();
    });
    sessionObserver_ = context_.session().subscribe([self](std::uint32_t) {
        if (self) self->refresh();
    });
}

SimpleWorkspaceView::~SimpleWorkspaceView() {
    context_.store().core.unsubscribe(storeObserver_);
    context_.session().unsubscribe(sessionObserver_);
}

void SimpleWorkspaceView::refresh() {
    sidebar_->refresh();
    header_->refresh();
    bar_->refresh();
    status_->refresh();
}

}  // namespace selvarin::ui
