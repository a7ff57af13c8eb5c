// Displays, a main window and output windows that a test arranges by hand:
// screens come and go, the main window moves between them, the application
// loses and regains activation, and each output window remembers where it
// was placed and what it showed.
#pragma once

#include "store/display/LoupeDisplayController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::testing {

struct FakeOutputLog {
    int opened = 0;
    int closed = 0;
    int grids = 0;  // loupe grids put into a window
    std::vector<LoupeScreenFrame> placed;
};

class FakeLoupeScreens final : public LoupeScreenSystem {
public:
    std::vector<LoupeScreen> displays;
    bool mainWindow = true;
    std::optional<std::string> mainScreen;
    bool active = true;
    FakeOutputLog log;
    // The display an open output window stands on follows the frame it was placed on, unless set here.
    std::optional<std::string> windowScreenOverride;
    bool overrideWindowScreen = false;

    // A display of that identity, 1920 × 1080 at `x`.
    static LoupeScreen display(std::optional<std::string> number, double x, std::string name = "") {
        return LoupeScreen{number, name.empty() ? number.value_or("?") : name, LoupeScreenFrame{x, 0, 1920, 1080}};
    }

    std::vector<LoupeScreen> screens() const override { return displays; }
    bool hasMainWindow() const override { return mainWindow; }
    std::optional<std::string> mainWindowScreen() const override { return mainScreen; }
    bool applicationActive() const override { return active; }
    std::unique_ptr<LoupeOutputWindow> makeOutputWindow(const LoupeScreenFrame& frame) override;

    // The display whose frame holds `frame`'s origin.
    std::optional<std::string> displayAt(const LoupeScreenFrame& frame) const;
};

}  // namespace selvarin::testing
