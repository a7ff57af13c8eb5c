// The help guides, read from the resources folder (which a user or a
// damaged install may have changed): the input is a guide file, read as the
// help centre reads it, parsed into blocks, its links rewritten and its
// inline Markdown read for the window. Oracle: a guide loads or becomes the
// fixed notice, never more than its size limit and only as UTF-8; the
// blocks are numbered from 0 in order, one line each; the rewritten text of
// every block holds no link but the help's own (the link pattern finds no
// other, and neither does the window's reading of it); rewriting that text
// again keeps the help's links.
#include "FuzzSupport.h"

#include "help/HelpInlineText.h"
#include "help/HelpLibrary.h"
#include "help/HelpTopics.h"
#include "platform/UnicodeText.h"

using namespace selvarin;
namespace fs = std::filesystem;

namespace {

void checkLinks(std::string_view text) {
    const std::string rewritten = HelpLibrary::internalLinks(text);
    for (const MarkdownLinkMatch& match : findMarkdownLinks(rewritten)) {
        if (!HelpLibrary::topicFor(match.target)) fuzz::finding("a rewritten text keeps a link out of the help");
    }
    for (const HelpTextRun& run : HelpInlineText::blockRuns(text)) {
        if (run.link && !HelpLibrary::topicFor(*run.link)) fuzz::finding("the window shows a link out of the help");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text(data, size);
    const fs::path resources = fuzz::scratchFolder() / "resources";
    const HelpTopic topic = HelpTopic::start;
    {
        std::error_code ignored;
        fs::create_directories(resources / HelpLibrary::kGuidesFolder, ignored);
        std::ofstream out(resources / HelpLibrary::kGuidesFolder / HelpLibrary::guideFileName(topic),
                          std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const HelpDocument document = HelpLibrary(resources).load(topic);
    if (!document.unavailable && (size > HelpLibrary::kMaxGuideBytes || !platform::isValidUtf8(text)))
        fuzz::finding("a guide over its limit or not UTF-8 was loaded");
    if (document.unavailable && document != HelpLibrary::unavailableDocument(topic))
        fuzz::finding("an unavailable guide is not the fixed notice");

    const std::vector<HelpBlock> blocks = HelpLibrary::blocks(text);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].id != static_cast<int>(i)) fuzz::finding("blocks not numbered from 0 in order");
        if (blocks[i].text.find('\n') != std::string::npos) fuzz::finding("a block of more than one line");
        checkLinks(blocks[i].text);
    }
    checkLinks(text);
    const std::string once = HelpLibrary::internalLinks(text);
    const std::string twice = HelpLibrary::internalLinks(once);
    for (const MarkdownLinkMatch& match : findMarkdownLinks(twice)) {
        if (!HelpLibrary::topicFor(match.target)) fuzz::finding("rewriting twice leaves a link out of the help");
    }
    return 0;
}
