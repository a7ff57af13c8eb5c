// The agent link's switch and the choice of its folder: the link's published
// state (on, the folder's path, the receiver, the access lease of the folder),
// the preferences that remember the folder and the switch, and the three
// operations the user's controls and the launch call. The store's agent slice
// owns one and publishes its state; the receiver is made here. Failures end
// in the link's status line (starting) or the application's error message
// (choosing); nothing is thrown. Main thread only.
#pragma once

#include "agent/AgentApplication.h"
#include "agent/SelvarinAutomationService.h"
#include "platform/Bookmark.h"
#include "storage/access/ProjectAccessLease.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

class AgentLinkSwitch {
public:
    static constexpr const char* kFolderBookmarkKey = "Selvarin.agent.folderBookmark.v1";
    static constexpr const char* kFolderPathKey = "Selvarin.agent.folderPath.v1";
    static constexpr const char* kEnabledKey = "Selvarin.agent.enabled.v1";
    static constexpr const char* kProjectIDKey = "Selvarin.agent.projectID.v1";
    static constexpr const char* kAutoConnectKey = "Selvarin.agent.autoConnect.v2";

    // The status line while the link is off (also the store's start value) and while it runs.
    static constexpr const char* kOffStatus = "ChatGPT連携オフ";
    static constexpr const char* kOnStatus = "ChatGPT連携中（案件をチャットから切替できます）";
    static constexpr const char* kChooserTitle = "ChatGPTと連携する、このコンピュータ内のフォルダ";
    static constexpr const char* kChooserMessage =
        "写真フォルダとは別の、このコンピュータ内の専用フォルダを選んでください。初回設定後はマウスを使わず解析・保存できます。";

    // Asks the user for a folder with a title and a message (folders only,
    // new folders allowed); `chosen` is called later on the main thread with
    // the folder, or with none when the user cancelled.
    using FolderChooser = std::function<void(const std::string& title, const std::string& message,
                                             std::function<void(std::optional<std::filesystem::path>)> chosen)>;

    // Reads the remembered folder's path for display; starts nothing.
    // `link`, `bookmarks` and what they point to must outlive the switch.
    AgentLinkSwitch(std::weak_ptr<AgentApplication> application, AgentLinkServices link,
                    const platform::BookmarkService& bookmarks, FolderChooser chooser);
    // Drops a receiver still held without stopping it (the application stops
    // it at quit, once its records are flushed); its lock is released.
    ~AgentLinkSwitch() = default;
    AgentLinkSwitch(const AgentLinkSwitch&) = delete;
    AgentLinkSwitch& operator=(const AgentLinkSwitch&) = delete;

    bool agentEnabled() const noexcept { return agentEnabled_; }
    const std::string& agentFolderPath() const noexcept { return agentFolderPath_; }
    const std::shared_ptr<SelvarinAutomationService>& automationService() const noexcept { return receiver_; }
    const std::shared_ptr<ProjectAccessLease>& agentLease() const noexcept { return lease_; }
    // The stored switch for connecting at launch; true when missing or not a Boolean.
    bool agentAutoConnect() const;

    // Starts (or restarts) the link on the remembered folder. `restore`: the
    // call at launch, which leaves everything as it is when a folder is
    // remembered and connecting at launch is off. Touches the disk.
    void startAgentConnection(bool restore);
    // Asks the user for the link folder, then uses it (useChosenFolder).
    void chooseAgentFolder();
    // Remembers `folder` as the link folder and restarts the link on it. A
    // refused folder (a synced or shared place, a path with a link, the open
    // photo folder or a folder inside it) or a bookmark that cannot be made
    // sets the error message and changes nothing. Touches the disk.
    void useChosenFolder(const std::filesystem::path& folder);
    // Stops the link and remembers that it is off.
    void stopAgentConnection();

private:
    void failStart(const std::exception_ptr& error);
    void dropReceiver();

    std::weak_ptr<AgentApplication> application_;
    AgentLinkServices link_;
    const platform::BookmarkService* bookmarks_;
    FolderChooser chooser_;
    bool agentEnabled_ = false;
    std::string agentFolderPath_;
    std::shared_ptr<SelvarinAutomationService> receiver_;
    std::shared_ptr<ProjectAccessLease> lease_;
    // Tells a folder chooser's late answer whether the switch is still there.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace selvarin
