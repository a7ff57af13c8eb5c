/*
 * Checks how a build's settings, held in one JSON object, become a version, a build number, two
 * links and a status text, and how the help centre offers them. A ReleaseInformation is made from
 * that object and a Channel, and ReleaseInformationPage takes its lines and its update link from
 * it; SupportContact::address() is given such an object directly. The parameterised tests start
 * from websiteRelease() or flathubRelease() and alter a fresh copy, so a refusal can be traced to
 * the altered setting. The page and contact tests run against FakeHelpCentreHost, whose flags
 * stand for work in progress or a refusing browser and whose `opened` list records the addresses
 * handed over.
 */
#include "help/ReleaseInformation.h"
#include "help/ReleaseInformationPage.h"
#include "help/SupportContact.h"

#include "help/FakeHelpCentreHost.h"
#include "platform/JsonTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using SelvarinDistribution::Channel;
using platform::Json;

// The name also becomes part of the test's name, so it must be unique in its table and made of
// letters, digits or underscores, or GoogleTest rejects it. PrintTo makes a failure show this name
// instead of a dump of the struct's bytes.
struct LinkCase {
    const char* name;
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    bool accepted;
};

class HttpsRule : public ::testing::TestWithParam<LinkCase> {};

// An accepted address must come back byte for byte: nothing is trimmed, lower-cased or completed.
// The guard on the last check keeps a refused text from dereferencing an empty optional.
TEST_P(HttpsRule, AcceptsOnlyPlainPublicHttpsAddresses) {
    const std::optional<std::string> url = ReleaseInformation::https(GetParam().text);
    EXPECT_EQ(url.has_value(), GetParam().accepted);
    if (url) EXPECT_EQ(*url, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpsRule,
    ::testing::Values(
        LinkCase{"plainHost", "https://selvarin.app", true},
        LinkCase{"withPath", "https://selvarin.app/support/contact", true},
        LinkCase{"subdomainAndTrailingSlash", "https://www.selvarin.app/", true},
        LinkCase{"hyphenAndDigitsInLabels", "https://a-1.b2.app/x", true},
        LinkCase{"upperCaseInPath", "https://flathub.org/apps/app.selvarin.Selvarin", true},
        LinkCase{"upperCaseInHost", "https://Selvarin.app/", false},
        LinkCase{"port", "https://selvarin.app:443/", false},
        LinkCase{"emptyPort", "https://selvarin.app:/", false},
        LinkCase{"query", "https://selvarin.app/?a=1", false},
        LinkCase{"emptyQuery", "https://selvarin.app/?", false},
        LinkCase{"fragment", "https://selvarin.app/#top", false},
        LinkCase{"userName", "https://me@selvarin.app/", false},
        LinkCase{"trailingDotInHost", "https://selvarin.app./", false},
        LinkCase{"numericAddress", "https://192.168.1.10/", false},
        LinkCase{"lastLabelWithoutLetter", "https://selvarin.123/", false},
        LinkCase{"labelOf64Characters", "https://" + std::string(64, 'a') + ".app/", false},
        LinkCase{"labelOf63Characters", "https://" + std::string(63, 'a') + ".app/", true},
        LinkCase{"emptyLabel", "https://selvarin..app/", false},
        LinkCase{"labelStartingWithHyphen", "https://-selvarin.app/", false},
        LinkCase{"labelEndingWithHyphen", "https://selvarin-.app/", false},
        LinkCase{"underscoreInHost", "https://sel_varin.app/", false},
        LinkCase{"hostWithoutDot", "https://selvarin/", false},
        LinkCase{"parentSegment", "https://selvarin.app/a/../b", false},
        LinkCase{"dotSegment", "https://selvarin.app/./b", false},
        LinkCase{"percentEscape", "https://selvarin.app/%7Euser", false},
        LinkCase{"backslash", "https://selvarin.app\\x", false},
        LinkCase{"blank", "https://selvarin.app/a b", false},
        LinkCase{"nonAscii", "https://selvarin.app/写真", false},
        LinkCase{"controlCharacter", "https://selvarin.app/\t", false},
        LinkCase{"plainHttp", "http://selvarin.app/", false},
        LinkCase{"upperCaseScheme", "HTTPS://selvarin.app/", false},
        LinkCase{"noSlashes", "https:selvarin.app/", false},
        LinkCase{"oneSlash", "https:/selvarin.app/", false},
        LinkCase{"noHost", "https:///path", false},
        LinkCase{"notAUrl", "selvarin.app", false},
        LinkCase{"bracketedHost", "https://[::1]/", false},
        LinkCase{"angleBracket", "https://selvarin.app/<x>", false},
        LinkCase{"localhost", "https://selvarin.localhost/", false},
        LinkCase{"localTopLabel", "https://printer.local/", false},
        LinkCase{"testTopLabel", "https://selvarin.test/", false},
        LinkCase{"invalidTopLabel", "https://selvarin.invalid/", false},
        LinkCase{"exampleTopLabel", "https://selvarin.example/", false},
        LinkCase{"exampleCom", "https://example.com/", false},
        LinkCase{"belowExampleOrg", "https://www.example.org/", false},
        LinkCase{"exampleNet", "https://example.net/", false},
        LinkCase{"notAnExampleDomain", "https://myexample.com/", true},
        LinkCase{"longestText", "https://selvarin.app/" + std::string(2048 - 21, 'a'), true},
        LinkCase{"oneByteTooLong", "https://selvarin.app/" + std::string(2048 - 20, 'a'), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every setting of a website release, complete and consistent.
Json websiteRelease() {
    // Returned by value, so a test can alter its own copy without touching another's. The rest of
    // the tests rely on this object passing every check: if a rule becomes stricter, adapt it here
    // first, or the refusal cases would pass for the wrong reason.
    return Json{{"CFBundleShortVersionString", "1.2.3"},
                {"CFBundleVersion", "57"},
                {"CFBundleIdentifier", "app.selvarin.Selvarin"},
                {"SelvarinPreparedOnly", false},
                {"SelvarinDistributionChannel", "website"},
                {"SelvarinSupportURL", "https://selvarin.app/support"},
                {"SelvarinUpdateURL", "https://selvarin.app/download"},
                {"SelvarinUpdateMethod", "signed-download"},
                {"SelvarinDeveloperTeam", "0123456789ABCDEF0123456789ABCDEF01234567"}};
}

// Replaces what differs from the website release and inherits the rest, the signing key included.
// The store ID repeats CFBundleIdentifier and the update link ends in it; the refusal cases below
// show that all three have to agree.
Json flathubRelease() {
    Json info = websiteRelease();
    info["SelvarinDistributionChannel"] = "flathub";
    info["SelvarinUpdateMethod"] = "flathub";
    info["SelvarinAppStoreID"] = "app.selvarin.Selvarin";
    info["SelvarinUpdateURL"] = "https://flathub.org/apps/app.selvarin.Selvarin";
    return info;
}

// The status is compared as a whole text, so a change of wording has to be made here and in
// kWebsite further down.
TEST(ReleaseInformation, ACompleteWebsiteReleaseIsConfiguredWithBothLinks) {
    const ReleaseInformation information(websiteRelease(), Channel::website);
    EXPECT_EQ(information.version, "1.2.3");
    EXPECT_EQ(information.build, "57");
    EXPECT_FALSE(information.prepared);
    EXPECT_TRUE(information.configured);
    EXPECT_EQ(information.support, "https://selvarin.app/support");
    EXPECT_EQ(information.update, "https://selvarin.app/download");
    EXPECT_EQ(information.status(), "サイト版の更新先を開けます。この画面ではダウンロードや入替えを自動実行しません。");
}

TEST(ReleaseInformation, ACompleteFlathubReleaseIsConfigured) {
    const ReleaseInformation information(flathubRelease(), Channel::flathub);
    EXPECT_TRUE(information.configured);
    EXPECT_EQ(information.update, "https://flathub.org/apps/app.selvarin.Selvarin");
    EXPECT_EQ(information.status(), "この版の更新はFlathubを使います。サイト版のファイルを上書きしないでください。");
}

// `channel` does two jobs: it picks the baseline and is the channel handed to the constructor. The
// channel written in the JSON is separate, so `change` can make the two disagree. `status` is the
// exact text expected after the change.
struct SettingCase {
    const char* name;
    friend void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }
    Channel channel;
    std::function<void(Json&)> change;
    bool configured;
    std::string status;
};

// The expected texts for builds that are not configured, followed by the website one. kLocal
// belongs to the local development channel and kPrepared to a build whose prepared-only flag is
// true; the other refusals in the table share kNotConfigured, whichever setting caused them.
const std::string kNotConfigured = "配布元の設定を確認できません。入手元の正式な案内を確認してください。";
const std::string kPrepared = "配布準備用です。公開用の署名・配布確認が終わった版ではありません。";
const std::string kLocal = "公開販売用の配布物ではありません。更新はこの候補の案内を確認してください。";
const std::string kWebsite = "サイト版の更新先を開けます。この画面ではダウンロードや入替えを自動実行しません。";

class ReleaseSettings : public ::testing::TestWithParam<SettingCase> {};

// The change has to be applied before the constructor runs, since the checks below look at what
// was made from the settings at that moment. Local development has no baseline of its own and
// starts from the website one.
TEST_P(ReleaseSettings, DecideWhetherTheBuildIsConfigured) {
    const SettingCase& c = GetParam();
    Json info = c.channel == Channel::flathub ? flathubRelease() : websiteRelease();
    c.change(info);
    const ReleaseInformation information(info, c.channel);
    EXPECT_EQ(information.configured, c.configured);
    EXPECT_EQ(information.status(), c.status);
    // A build that is not configured offers neither link, even if one is valid by itself. In
    // "noUpdateLink" the support address is still correct, yet `support` must be empty too.
    if (!information.configured) {
        EXPECT_EQ(information.support, std::nullopt);
        EXPECT_EQ(information.update, std::nullopt);
    }
}

// "complete" and "flathubComplete" prove that the untouched baselines pass; without them, a
// refusal would say nothing about the changed setting. The prepared-only flag must be a real
// Boolean: absent or 0 is not taken as false and leaves the build unconfigured. The channel in the
// JSON must match the constructor's, letter case included. The signing key passes as 40 upper-case
// hexadecimal digits, but not in lower case, cut to its last 16, or grouped by spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseSettings,
    ::testing::Values(
        SettingCase{"complete", Channel::website, [](Json&) {}, true, kWebsite},
        SettingCase{"localDevelopmentEvenWhenComplete", Channel::localDevelopment,
                    [](Json& i) { i["SelvarinDistributionChannel"] = "local-development"; }, false, kLocal},
        SettingCase{"preparedOnlyAbsent", Channel::website, [](Json& i) { i.erase("SelvarinPreparedOnly"); }, false,
                    kNotConfigured},
        SettingCase{"preparedOnlyANumber", Channel::website, [](Json& i) { i["SelvarinPreparedOnly"] = 0; }, false,
                    kNotConfigured},
        SettingCase{"preparedOnlyTrue", Channel::website, [](Json& i) { i["SelvarinPreparedOnly"] = true; }, false,
                    kPrepared},
        SettingCase{"otherUpdateMethod", Channel::website, [](Json& i) { i["SelvarinUpdateMethod"] = "flathub"; },
                    false, kNotConfigured},
        SettingCase{"channelKeyOfAnotherChannel", Channel::website,
                    [](Json& i) { i["SelvarinDistributionChannel"] = "flathub"; }, false, kNotConfigured},
        SettingCase{"channelKeyInAnotherCase", Channel::website,
                    [](Json& i) { i["SelvarinDistributionChannel"] = "Website"; }, false, kNotConfigured},
        SettingCase{"noUpdateLink", Channel::website, [](Json& i) { i.erase("SelvarinUpdateURL"); }, false,
                    kNotConfigured},
        SettingCase{"supportLinkFailsTheCheck", Channel::website,
                    [](Json& i) { i["SelvarinSupportURL"] = "http://selvarin.app/"; }, false, kNotConfigured},
        SettingCase{"supportLinkNotAString", Channel::website, [](Json& i) { i["SelvarinSupportURL"] = 1; }, false,
                    kNotConfigured},
        SettingCase{"versionUnverified", Channel::website, [](Json& i) { i["CFBundleShortVersionString"] = "1"; },
                    false, kNotConfigured},
        SettingCase{"buildUnverified", Channel::website, [](Json& i) { i["CFBundleVersion"] = "0"; }, false,
                    kNotConfigured},
        SettingCase{"identifierOfTwoLabels", Channel::website,
                    [](Json& i) { i["CFBundleIdentifier"] = "selvarin.app"; }, false, kNotConfigured},
        SettingCase{"identifierLabelStartingWithADigit", Channel::website,
                    [](Json& i) { i["CFBundleIdentifier"] = "app.1selvarin.Selvarin"; }, false, kNotConfigured},
        SettingCase{"developmentIdentifier", Channel::website,
                    [](Json& i) { i["CFBundleIdentifier"] = "App.Selvarin.Selvarin.Devel"; }, false, kNotConfigured},
        SettingCase{"candidateIdentifier", Channel::website,
                    [](Json& i) { i["CFBundleIdentifier"] = "app.selvarin.Selvarin.candidate"; }, false,
                    kNotConfigured},
        SettingCase{"testIdentifier", Channel::website,
                    [](Json& i) { i["CFBundleIdentifier"] = "app.selvarin.Selvarin.test"; }, false, kNotConfigured},
        SettingCase{"localDevIdentifier", Channel::website,
                    [](Json& i) { i["CFBundleIdentifier"] = "app.selvarin.localdev"; }, false, kNotConfigured},
        SettingCase{"exampleIdentifier", Channel::website,
                    [](Json& i) { i["CFBundleIdentifier"] = "com.example.Selvarin"; }, false, kNotConfigured},
        SettingCase{"signingKeyInLowerCase", Channel::website,
                    [](Json& i) { i["SelvarinDeveloperTeam"] = "0123456789abcdef0123456789abcdef01234567"; }, false,
                    kNotConfigured},
        SettingCase{"signingKeyShortened", Channel::website,
                    [](Json& i) { i["SelvarinDeveloperTeam"] = "89ABCDEF01234567"; }, false, kNotConfigured},
        SettingCase{"signingKeyWithSpaces", Channel::website,
                    [](Json& i) { i["SelvarinDeveloperTeam"] = "0123 4567 89AB CDEF 0123 4567 89AB CDEF 0123 4567"; },
                    false, kNotConfigured},
        SettingCase{"flathubComplete", Channel::flathub, [](Json&) {}, true,
                    "この版の更新はFlathubを使います。サイト版のファイルを上書きしないでください。"},
        SettingCase{"flathubIDOfAnotherProgram", Channel::flathub,
                    [](Json& i) {
                        // Both values move to the other program together, so they still agree with
                        // each other. What is left to refuse is that they differ from
                        // CFBundleIdentifier; changing the ID alone would also break its match
                        // with the link.
                        i["SelvarinAppStoreID"] = "org.other.Viewer";
                        i["SelvarinUpdateURL"] = "https://flathub.org/apps/org.other.Viewer";
                    },
                    false, kNotConfigured},
        SettingCase{"flathubLinkToAnotherPage", Channel::flathub,
                    [](Json& i) { i["SelvarinUpdateURL"] = "https://flathub.org/apps/details/app.selvarin.Selvarin"; },
                    false, kNotConfigured},
        SettingCase{"flathubWithWebsiteMethod", Channel::flathub,
                    [](Json& i) { i["SelvarinUpdateMethod"] = "signed-download"; }, false, kNotConfigured},
        SettingCase{"flathubWithoutID", Channel::flathub, [](Json& i) { i.erase("SelvarinAppStoreID"); }, false,
                    kNotConfigured}),
    [](const auto& info) { return std::string(info.param.name); });

// `value` is Json and not a string so that a case can supply a wrong type, such as the number 57.
// The version and the build tests share this struct.
struct VersionCase {
    const char* name;
    friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }
    Json value;
    std::string expected;
};

class ReleaseVersion : public ::testing::TestWithParam<VersionCase> {};

// Only the version is compared, not whether the build is configured. A value that fails is
// replaced by the "未確認" placeholder and never shown as it was written.
TEST_P(ReleaseVersion, IsShownOnlyWhenItPassesItsCheck) {
    Json info = websiteRelease();
    info["CFBundleShortVersionString"] = GetParam().value;
    EXPECT_EQ(ReleaseInformation(info, Channel::website).version, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReleaseVersion,
                         ::testing::Values(VersionCase{"twoNumbers", "1.0", "1.0"},
                                           VersionCase{"fourNumbers", "2.3.4.5", "2.3.4.5"},
                                           VersionCase{"oneNumber", "1", "未確認"},
                                           VersionCase{"fiveNumbers", "1.2.3.4.5", "未確認"},
                                           VersionCase{"twoDotsInARow", "1..2", "未確認"},
                                           VersionCase{"trailingDot", "1.2.", "未確認"},
                                           VersionCase{"withWord", "1.2 beta", "未確認"},
                                           VersionCase{"longerThan32", "1." + std::string(31, '1'), "未確認"},
                                           VersionCase{"exactly32", "1." + std::string(30, '1'), "1." + std::string(30, '1')},
                                           VersionCase{"notAString", 1.2, "未確認"}),
                         [](const auto& info) { return std::string(info.param.name); });

class ReleaseBuild : public ::testing::TestWithParam<VersionCase> {};

// Works like the version test but alters CFBundleVersion, which follows rules of its own: digits
// alone, without dots.
TEST_P(ReleaseBuild, IsShownOnlyWhenItPassesItsCheck) {
    Json info = websiteRelease();
    info["CFBundleVersion"] = GetParam().value;
    EXPECT_EQ(ReleaseInformation(info, Channel::website).build, GetParam().expected);
}

// One to twelve digits pass if at least one is not zero. "007" is kept with its zeros, so the text
// is not turned into a number and back, while "0" and "000" are refused. The JSON number 57 is
// refused where the string "57" passes.
INSTANTIATE_TEST_SUITE_P(Cases, ReleaseBuild,
                         ::testing::Values(VersionCase{"plain", "57", "57"},
                                           VersionCase{"leadingZeros", "007", "007"},
                                           VersionCase{"twelveDigits", "999999999999", "999999999999"},
                                           VersionCase{"thirteenDigits", "1000000000000", "未確認"},
                                           VersionCase{"zero", "0", "未確認"},
                                           VersionCase{"zeros", "000", "未確認"},
                                           VersionCase{"signed", "+12", "未確認"},
                                           VersionCase{"empty", "", "未確認"},
                                           VersionCase{"withLetter", "12a", "未確認"},
                                           VersionCase{"aNumber", 57, "未確認"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The constructor has to accept JSON of any of these shapes, including an array and a bare string
// that have no keys to look up, and fall back to placeholders.
TEST(ReleaseInformation, NothingKnownGivesUnverifiedValuesAndNoLinks) {
    for (const Json& info : {Json::object(), Json::array(), Json("text")}) {
        const ReleaseInformation information(info, Channel::website);
        EXPECT_EQ(information.version, "未確認");
        EXPECT_EQ(information.build, "未確認");
        // A missing flag does not count as prepared. That is why the status is the general
        // kNotConfigured and not kPrepared.
        EXPECT_FALSE(information.prepared);
        EXPECT_FALSE(information.configured);
        EXPECT_EQ(information.status(), kNotConfigured);
    }
}

// The lines are built even from an empty object: the placeholder then stands in for both version
// and build, and the channel line still comes from the Channel passed in.
TEST(ReleaseInformationPage, ShowsVersionBuildAndChannel) {
    const ReleaseInformation website(websiteRelease(), Channel::website);
    EXPECT_EQ(ReleaseInformationPage::versionLine(website), "Selvarin 1.2.3（build 57）");
    EXPECT_EQ(ReleaseInformationPage::channelLine(website), "配布区分：サイト版");
    // The titles are C strings, so they need EXPECT_STREQ; EXPECT_EQ would compare the two
    // addresses instead of the characters.
    EXPECT_STREQ(ReleaseInformationPage::updateButtonTitle(website), "配布・更新ページを開く");
    const ReleaseInformation flathub(flathubRelease(), Channel::flathub);
    EXPECT_EQ(ReleaseInformationPage::channelLine(flathub), "配布区分：Flathub版");
    EXPECT_STREQ(ReleaseInformationPage::updateButtonTitle(flathub), "Flathubのページを開く");
    const ReleaseInformation local(Json::object(), Channel::localDevelopment);
    EXPECT_EQ(ReleaseInformationPage::versionLine(local), "Selvarin 未確認（build 未確認）");
    EXPECT_EQ(ReleaseInformationPage::channelLine(local), "配布区分：ローカル開発候補");
    EXPECT_FALSE(ReleaseInformationPage::showsUpdateButton(local));
}

// The two kinds of running work are raised one at a time, so each must block by itself.
// openUpdatePage() is called although the button would be off, because it has to refuse on its own
// and not rely on the caller asking canOpenUpdatePage() first.
TEST(ReleaseInformationPage, TheUpdateButtonOpensTheLinkOnlyWhenNothingRuns) {
    const ReleaseInformation information(websiteRelease(), Channel::website);
    testing::FakeHelpCentreHost host;
    host.openingProject = true;
    EXPECT_FALSE(ReleaseInformationPage::canOpenUpdatePage(host));
    ReleaseInformationPage::openUpdatePage(information, host);
    host.openingProject = false;
    host.fileOperationRunning = true;
    ReleaseInformationPage::openUpdatePage(information, host);
    // Covers both blocked calls above. The list checked after the third call then holds a single
    // address, so the earlier presses were dropped and not queued for later.
    EXPECT_TRUE(host.opened.empty());
    host.fileOperationRunning = false;
    ReleaseInformationPage::openUpdatePage(information, host);
    EXPECT_EQ(host.opened, std::vector<std::string>{"https://selvarin.app/download"});
    EXPECT_EQ(host.errorMessage, std::nullopt);
}

// The configured build makes sure there is a link to try, so the message can only come from the
// browser's refusal.
TEST(ReleaseInformationPage, ABrowserThatCannotOpenTheLinkSetsTheErrorMessage) {
    testing::FakeHelpCentreHost host;
    host.browserOpens = false;
    ReleaseInformationPage::openUpdatePage(ReleaseInformation(websiteRelease(), Channel::website), host);
    EXPECT_EQ(host.errorMessage, "配布元のページを開けませんでした。入手元の正式な案内を確認してください。");
    // Without a configured build there is no link to open.
    testing::FakeHelpCentreHost other;
    ReleaseInformationPage::openUpdatePage(ReleaseInformation(Json::object(), Channel::website), other);
    EXPECT_TRUE(other.opened.empty());
}

// The address is the build's setting in the release information, held to the
// https rule of the release links; a build without one has none.
TEST(SupportContact, TheAddressIsTheBuildsSettingWhenItPassesTheHttpsRule) {
    // Builds an object holding nothing but the support address. An address is therefore found
    // without a version, channel or signing key, whereas ReleaseInformation gives up its support
    // link as soon as another required setting fails.
    const auto with = [](Json value) {
        Json information = Json::object();
        information["SelvarinSupportURL"] = std::move(value);
        return information;
    };
    EXPECT_EQ(SupportContact::address(with("https://support.selvarin.jp/contact")),
              std::optional<std::string>("https://support.selvarin.jp/contact"));
    EXPECT_EQ(SupportContact::address(with("")), std::nullopt) << "a build from source sets none";
    EXPECT_EQ(SupportContact::address(with("http://support.selvarin.jp/contact")), std::nullopt);
    // From here on the setting has the wrong type, is absent, or sits in JSON that is not an
    // object; each must give no address rather than an error.
    EXPECT_EQ(SupportContact::address(with(7)), std::nullopt);
    EXPECT_EQ(SupportContact::address(Json::object()), std::nullopt);
    EXPECT_EQ(SupportContact::address(Json::array()), std::nullopt);
}

// The fake host starts with an address, so it has to be cleared first. Pressing without one is
// silent: nothing is opened and no error message appears, unlike a browser that refuses.
TEST(SupportContact, WithoutAnAddressTheButtonStaysOffAndOpensNothing) {
    testing::FakeHelpCentreHost host;
    host.contactAddress.reset();
    EXPECT_FALSE(SupportContactItem::canOpen(host));
    SupportContactItem::open(host);
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(host.errorMessage, std::nullopt);
}

// Walks one host through the states in order: a file operation running, a project being opened, a
// refusing browser, then a working one. Each flag is lowered before the next is raised, so a
// single cause is in force at each press.
TEST(SupportContact, OpensTheFormOnlyWhenNothingRunsAndReportsARefusedBrowser) {
    testing::FakeHelpCentreHost host;
    host.fileOperationRunning = true;
    EXPECT_FALSE(SupportContactItem::canOpen(host));
    SupportContactItem::open(host);
    host.fileOperationRunning = false;
    host.openingProject = true;
    SupportContactItem::open(host);
    EXPECT_TRUE(host.opened.empty());
    host.openingProject = false;
    host.browserOpens = false;
    SupportContactItem::open(host);
    EXPECT_EQ(host.errorMessage, "問い合わせフォームを開けませんでした。ヘルプの「困ったとき」に記載したURLをブラウザで開いてください。");
    // Pressing again tries again.
    host.browserOpens = true;
    // Cleared by hand so that the last check shows the successful press setting no message of its
    // own; it does not test whether open() removes an old one.
    host.errorMessage.reset();
    SupportContactItem::open(host);
    // The address appears twice because the fake records an attempt even when its browser refuses:
    // once for the failed press and once for the retry. The two presses made while work was
    // running left no entry.
    EXPECT_EQ(host.opened, (std::vector<std::string>{*host.contactAddress, *host.contactAddress}));
    EXPECT_EQ(host.errorMessage, std::nullopt);
}

// Goes through one path in turn: a valid file, valid JSON that is not an object, broken JSON, no
// file, and a symbolic link. All but the first give an empty object, which ReleaseInformation
// turns into an unconfigured build, so a damaged file does not stop the help centre.
TEST(ReleaseInformationFile, IsReadFromTheResourcesOrIsEmpty) {
    testing::TempFolder temp;
    const auto resources = temp.path() / "share";
    testing::writeFile(resources / "Info.json", websiteRelease().dump());
    EXPECT_EQ(readReleaseInformationDictionary(resources), websiteRelease());
    testing::writeFile(resources / "Info.json", "[1, 2]");
    EXPECT_EQ(readReleaseInformationDictionary(resources), Json::object());
    testing::writeFile(resources / "Info.json", "{damaged");
    EXPECT_EQ(readReleaseInformationDictionary(resources), Json::object());
    // Also clears the way for the link below, as create_symlink throws if the path already exists.
    std::filesystem::remove(resources / "Info.json");
    EXPECT_EQ(readReleaseInformationDictionary(resources), Json::object());
    // The link's target holds complete, valid settings. An empty result can therefore only mean
    // that the link itself was refused, not that its content was bad.
    testing::writeFile(temp.path() / "other.json", websiteRelease().dump());
    std::filesystem::create_symlink(temp.path() / "other.json", resources / "Info.json");
    EXPECT_EQ(readReleaseInformationDictionary(resources), Json::object());
    // With no resource folder at all the answer is the same empty object, so callers need no
    // separate case for it.
    EXPECT_EQ(readReleaseInformationDictionary(std::nullopt), Json::object());
}

}  // namespace
}  // namespace selvarin
