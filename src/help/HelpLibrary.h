// The help guides: one small-Markdown file per help topic in the resources'
// "Guides" folder, read safely and parsed into one block per line, with the
// links between guides rewritten into the help centre's internal scheme and
// read back to their topic. A guide that cannot be read safely becomes a fixed
// two-block notice; nothing here fails, writes or keeps state. A library value
// may be used from any thread (its file system must allow that).
#pragma once

#include "model/HelpTopic.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

// One displayed line of a guide.
struct HelpBlock {
    enum class Kind { title, heading, subheading, paragraph, bullet };

    int id = 0;  // position among the document's kept lines, from 0
    Kind kind = Kind::paragraph;
    std::string text;  // the line without its block prefix; inline Markdown kept as written

    friend bool operator==(const HelpBlock&, const HelpBlock&) = default;
};

// One loaded guide. `unavailable` only for the notice that replaces a guide
// that could not be read; its topic is still the one asked for.
struct HelpDocument {
    HelpTopic topic = HelpTopic::start;
    std::vector<HelpBlock> blocks;
    bool unavailable = false;

    friend bool operator==(const HelpDocument&, const HelpDocument&) = default;
};

class HelpLibrary {
public:
    static constexpr std::size_t kMaxGuideBytes = 131072;
    static constexpr const char* kGuidesFolder = "Guides";
    static constexpr const char* kGuideExtension = ".md";
    static constexpr const char* kInternalLinkPrefix = "selvarin-help://guide/";
    static constexpr const char* kUnavailableHeading = "ガイドを読み込めませんでした";
    static constexpr const char* kUnavailableParagraph =
        "アプリに同梱されたガイドが見つからないか、内容を確認できません。配布パッケージを確認してください。"
        "写真・選別記録は変更していません。";

    // `resources`: the application's resources folder (none when it has
    // none). `files` must outlive the library.
    explicit HelpLibrary(std::optional<std::filesystem::path> resources,
                         platform::FileSystem& files = platform::realFileSystem());

    const std::optional<std::filesystem::path>& resources() const noexcept { return resources_; }

    // Reads `topic`'s guide afresh and parses it. Refuses a resources folder
    // reached through a link, a "Guides" folder or guide that is a link or not
    // of its kind, a guide over kMaxGuideBytes, changed while read, not UTF-8
    // or empty: any of these gives unavailableDocument(topic). Never throws.
    // Touches the disk (one folder and one file, both closed on every path).
    HelpDocument load(HelpTopic topic) const;

    // "FIRST-STEPS.md" for `start`.
    static std::string guideFileName(HelpTopic topic);

    // One block per line that is not blank once trimmed of horizontal space;
    // "### ", "## ", "# " and "- " (tested in that order) make a subheading,
    // heading, title or bullet, anything else a paragraph of the whole line.
    // Lines end at LF, CR, VT, FF, NEL, LS and PS. Pure.
    static std::vector<HelpBlock> blocks(std::string_view text);

    // Each Markdown link "[label](target)" whose target is another guide's
    // file name ("SAVE-AND-RECOVERY.md") becomes
    // "[label](selvarin-help://guide/SAVE-AND-RECOVERY)"; any other link is
    // reduced to its label, so a guide never links outside the help. Pure.
    static std::string internalLinks(std::string_view text);

    // The topic of an internal link exactly as internalLinks writes it; none
    // for anything else (a trailing "/", a query, a fragment, another case). Pure.
    static std::optional<HelpTopic> topicFor(std::string_view url);

    // The notice shown in place of a guide that could not be read.
    static HelpDocument unavailableDocument(HelpTopic topic);

private:
    std::optional<std::string> readGuide(HelpTopic topic) const;

    std::optional<std::filesystem::path> resources_;
    platform::FileSystem* files_;
};

// One match of the link pattern "\[([^\]]+)\]\(([^)]+)\)" in a text: byte
// offsets of the whole match, the label and the target.
struct MarkdownLinkMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view label;
    std::string_view target;
};

// Every non-overlapping match, leftmost first, as a regular-expression search
// of that pattern finds them; linear in the text's length. Pure.
std::vector<MarkdownLinkMatch> findMarkdownLinks(std::string_view text);

}  // namespace selvarin
