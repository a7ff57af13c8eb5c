// What the help centre's page "このアプリと更新" says about the running build:
// its version and build, how it was distributed and where updates come from,
// built once from the release information the install put beside the program
// (share/app.selvarin.Selvarin/Info.json, the keys of an application bundle's information
// dictionary) and the channel the build is for. The distributor's links are
// offered only when the distribution settings are complete and consistent,
// and every link passes a strict https check. Plain values and pure functions;
// any thread.
//
// On Linux the signing team "SelvarinDeveloperTeam" is the OpenPGP fingerprint
// (40 upper-case hexadecimal digits) of the key that signs the release
// downloads: a website download of a Linux program is checked against its
// signature, and the fingerprint names that key without doubt. The update
// method of the website channel stays "signed-download" (a download signed by
// that key); the store channel is Flathub, the store of Linux desktop
// programs: update method "flathub", its application ID
// ("SelvarinAppStoreID") is the program's reverse-DNS identifier, and its
// update link is that application's Flathub page.
#pragma once

#include "model/RawTextEnum.h"
#include "platform/Json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin {

namespace SelvarinDistribution {

enum class Channel { localDevelopment, website, flathub };

// "ローカル開発候補", "サイト版", "Flathub版".
std::string_view shownName(Channel channel);

}  // namespace SelvarinDistribution

template <>
struct RawTextEnum<SelvarinDistribution::Channel> {
    static constexpr std::array<std::pair<SelvarinDistribution::Channel, std::string_view>, 3> cases{{
        {SelvarinDistribution::Channel::localDevelopment, "local-development"},
        {SelvarinDistribution::Channel::website, "website"},
        {SelvarinDistribution::Channel::flathub, "flathub"},
    }};
};

struct ReleaseInformation {
    static constexpr const char* kUnverified = "未確認";
    static constexpr const char* kInfoFile = "Info.json";
    static constexpr std::size_t kMaxInfoBytes = 65536;
    static constexpr std::size_t kMaxLinkBytes = 2048;
    static constexpr const char* kFlathubPagePrefix = "https://flathub.org/apps/";
    // The maker's own identifiers of development builds, refused as a release's identifier.
    static constexpr const char* kDevelopmentIdentifiers[2] = {"app.selvarin.selvarin.devel", "app.selvarin.devel"};

    SelvarinDistribution::Channel channel = SelvarinDistribution::Channel::localDevelopment;
    std::string version = kUnverified;
    std::string build = kUnverified;
    bool prepared = false;    // the build marks itself as one prepared for distribution only
    bool configured = false;  // the distribution settings are complete and consistent
    std::optional<std::string> support;  // only when configured
    std::optional<std::string> update;   // only when configured

    // From the information dictionary `info` (a JSON object; anything else
    // counts as empty, and a key of another type as absent) for `channel`.
    // Never fails.
    ReleaseInformation(const platform::Json& info, SelvarinDistribution::Channel channel);

    // `text` as a link when it is a plain https address of a public host that
    // no parser would rewrite: printable ASCII without "\", "%" or "@", lower-case
    // host of real labels with a letter in the last, no user, port, query or
    // fragment, no "." or ".." in the path, at most 2,048 bytes. None otherwise.
    static std::optional<std::string> https(std::string_view text);

    // What the channel and the settings mean for updates, for the user.
    std::string_view status() const;

    friend bool operator==(const ReleaseInformation&, const ReleaseInformation&) = default;
};

// The information dictionary of the installed program: Info.json in the
// resources folder, read as a help guide is (no link, a regular file of at
// most 64 KiB that does not change while read). An empty object when there is
// none, it cannot be read or it is not a JSON object. Touches the disk.
platform::Json readReleaseInformationDictionary(const std::optional<std::filesystem::path>& resources);

}  // namespace selvarin
