// What the getting-started guide reads of the application each time it is
// drawn, and the way its guided actions begin: whether a project is open,
// whether choices wait for Enter, whether the exposure is being dragged,
// each action's answer and the data folder set up (from the help desk), and
// the Lightroom link's title. The data folder choice is refused, with its
// reason, in a build that cannot switch the data folder. Main thread only.
#pragma once

#include "workspace/sheets/GettingStartedAction.h"
#include "workspace/sheets/GettingStartedGuideModel.h"

#include <functional>
#include <optional>
#include <string>

namespace selvarin {

class LoupeDisplay;
class StoreCore;

// The help desk as the guide sees it; the window's way to the store's help
// desk fills it, answering "no" to everything while it has no desk.
class GettingStartedDesk {
public:
    virtual ~GettingStartedDesk() = default;
    virtual bool canBeginGettingStarted(GettingStartedAction action) const = 0;
    // Begins `action`; `close` hides the guide once the action is accepted.
    virtual void beginGettingStarted(GettingStartedAction action, const std::function<void()>& close) = 0;
    // The data folder can be switched in this build.
    virtual bool storageSwitchOffered() const = 0;
    virtual bool externalStorageConfigured() const = 0;
    virtual std::string externalStorageDisplayPath() const = 0;
};

class GettingStartedGuideSource {
public:
    static constexpr const char* kStorageSwitchUnavailable =
        "記録の保存先の切り替えは、この版ではまだ使えません。記録はこのコンピュータ内に自動保存しています。";

    // Every reference must outlive the source; `lightroomTitle` gives the
    // title of the Lightroom link's assessment now.
    GettingStartedGuideSource(const StoreCore& core, const LoupeDisplay& loupe, GettingStartedDesk& desk,
                              std::function<std::string()> lightroomTitle)
        : core_(core), loupe_(loupe), desk_(desk), lightroomTitle_(std::move(lightroomTitle)) {}

    GettingStartedGuideInputs inputs() const;
    // Why `action` cannot be started in this build at all; none: it can.
    std::optional<std::string> unavailable(GettingStartedAction action) const;
    void begin(GettingStartedAction action, const std::function<void()>& close) { desk_.beginGettingStarted(action, close); }

private:
    const StoreCore& core_;
    const LoupeDisplay& loupe_;
    GettingStartedDesk& desk_;
    std::function<std::string()> lightroomTitle_;
};

}  // namespace selvarin
