// The Lightroom link's one-line status as the simple workspace's header menu
// reads it: the link's current assessment, told to the workspace in its own
// terms. Main thread only.
#pragma once

#include "workspace/simple/SimpleWorkspaceContext.h"

namespace selvarin::lightroom {
class LightroomLink;
}

namespace selvarin::ui {

class LightroomMenuStatus final : public SimpleLightroomSeam {
public:
    // `link` must outlive this.
    explicit LightroomMenuStatus(lightroom::LightroomLink& link) : link_(link) {}
    LightroomSyncAssessment lightroomSyncAssessment() const override;

private:
    lightroom::LightroomLink& link_;
};

}  // namespace selvarin::ui
