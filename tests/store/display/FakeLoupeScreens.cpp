/*
 * Records what output windows do in the log of the FakeLoupeScreens that made them, instead of
 * opening real ones. Each window keeps its last frame and visibility, and finds its display by
 * looking that frame up in the current displays, so a test moves or strands it by editing that
 * list.
 */
#include "store/display/FakeLoupeScreens.h"

namespace selvarin::testing {
namespace {

class FakeOutputWindow final : public LoupeOutputWindow {
public:
    explicit FakeOutputWindow(FakeLoupeScreens& screens) : screens_(screens) { ++screens_.log.opened; }
    ~FakeOutputWindow() override { ++screens_.log.closed; }
    void showLoupeGrid() override { ++screens_.log.grids; }
    void place(const LoupeScreenFrame& frame) override {
        frame_ = frame;
        visible_ = true;
        screens_.log.placed.push_back(frame);
    }
    void orderOut() override { visible_ = false; }
    bool isVisible() const override { return visible_; }
    std::optional<std::string> screenNumber() const override {
        // A separate flag lets the override be empty, which reports a window on no display.
        if (screens_.overrideWindowScreen) return screens_.windowScreenOverride;
        return screens_.displayAt(frame_);
    }

private:
    FakeLoupeScreens& screens_;
    LoupeScreenFrame frame_;
    bool visible_ = false;
};

}  // namespace

std::unique_ptr<LoupeOutputWindow> FakeLoupeScreens::makeOutputWindow(const LoupeScreenFrame&) {
    return std::make_unique<FakeOutputWindow>(*this);
}

std::optional<std::string> FakeLoupeScreens::displayAt(const LoupeScreenFrame& frame) const {
    // Edges are half-open: with displays at x 0 and 1920, each 1920 wide, x 1920 belongs to the
    // second.
    for (const LoupeScreen& d : displays)
        if (frame.x >= d.visibleFrame.x && frame.x < d.visibleFrame.x + d.visibleFrame.width &&
            frame.y >= d.visibleFrame.y && frame.y < d.visibleFrame.y + d.visibleFrame.height)
            return d.number;
    return std::nullopt;
}

}  // namespace selvarin::testing
