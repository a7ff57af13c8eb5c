// The Lightroom plug-in's receipts, read back from the mailbox folder at every
// poll: the input is split into the seven files the poll reads (missing,
// empty or of any bytes; the marks \x01P, \x01S, \x01T, \x01R, \x01C and \x01N
// stand for this project's ID, the session, the token, the revision, the
// catalog and the present time, so that lines can agree with the project),
// and the delivery and progress receipts are judged against a project of
// four photos. Oracle: the read never fails, keeps a file only when it is
// the very bytes written and below the size limit; a file's fields are
// given only for one UTF-8 line ended by LF without CR, and put together
// again they are that line; an accepted delivery receipt agrees count for
// count with the project (and changes no more than the photos it counts),
// an accepted progress line counts no more than the project's photos.
#include "FuzzSupport.h"

#include "lightroom/LightroomDeliveryReceipt.h"
#include "lightroom/LightroomSyncProgress.h"
#include "lightroom/LightroomSyncReceipts.h"
#include "lightroom/LightroomDecisionCounts.h"
#include "platform/UnicodeText.h"

using namespace selvarin;
using namespace selvarin::lightroom;
namespace fs = std::filesystem;

namespace {

struct Fixture {
    ProjectRecord project;
    platform::Uuid session = platform::Uuid::random();
    platform::Uuid token = platform::Uuid::random();
    std::string catalog = "/home/user/Pictures/Lightroom/Catalog 2024.lrcat";
    platform::Date now = platform::Date::fromSecondsSince1970(1735689600);

    Fixture() : project(ProjectRecord::makeNew("/photos/shoot", platform::Date::fromSecondsSince1970(1735600000))) {
        project.revision = 7;
        const ReviewState states[] = {ReviewState::keep, ReviewState::reject, ReviewState::unreviewed, ReviewState::keep};
        for (const ReviewState state : states) {
            AssetRecord asset;
            asset.id = platform::Uuid::random();
            asset.shotID = asset.id;
            asset.originalName = asset.currentRelativePath = asset.originalRelativePath = asset.id.text() + ".ARW";
            asset.review = state;
            project.assets.push_back(asset);
        }
    }

    std::string expand(std::string_view text) const {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\x01' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            switch (text[++i]) {
            case 'P': out += project.projectID.text(); break;
            case 'S': out += session.text(); break;
            case 'T': out += token.text(); break;
            case 'R': out += std::to_string(project.revision); break;
            case 'C': out += catalog; break;
            case 'N': out += std::to_string(static_cast<long long>(now.secondsSinceReferenceDate())); break;
            default: out += '\x01'; out += text[i]; break;
            }
        }
        return out;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Fixture fixture;
    if (size == 0) return 0;
    const fs::path mailbox = fuzz::scratchFolder() / "mailbox";
    std::error_code ignored;
    fs::remove_all(mailbox, ignored);
    fs::create_directories(mailbox);

    // The first byte says which files exist; the rest is split at \x1e into their contents.
    std::string_view rest = fuzz::text(data + 1, size - 1);
    std::map<std::string, std::string> written;
    for (std::size_t i = 0; i < LightroomSyncReceipts::kFileNames.size(); ++i) {
        const std::size_t cut = rest.find('\x1e');
        const std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (((data[0] >> i) & 1) == 0) continue;
        const std::string bytes = fixture.expand(part);
        const char* name = LightroomSyncReceipts::kFileNames[i];
        std::ofstream out(mailbox / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        written[name] = bytes;
    }

    const LightroomSyncReceipts receipts = LightroomSyncReceipts::read(platform::realFileSystem(), mailbox);
    for (const auto& [name, bytes] : receipts.files) {
        const auto found = written.find(name);
        if (found == written.end() || found->second != bytes) fuzz::finding("a receipt read is not the file written");
        if (bytes.size() >= LightroomSyncReceipts::kSizeLimit) fuzz::finding("a receipt read past the size limit");
        if (const auto fields = receipts.fields(name)) {
            std::string line;
            for (std::size_t k = 0; k < fields->size(); ++k) line += (k == 0 ? "" : "\t") + (*fields)[k];
            if (line + "\n" != bytes) fuzz::finding("a receipt's fields are not its one line");
            if (!platform::isValidUtf8(bytes)) fuzz::finding("fields of a receipt that is not UTF-8");
        }
    }
    const LightroomDecisionCounts counts = LightroomDecisionCounts::of(fixture.project);
    if (const auto delivery = LightroomDeliveryReceipt::read(receipts, fixture.project, fixture.session, fixture.token,
                                                             fixture.catalog, fixture.now)) {
        if (delivery->photos != counts.photos || delivery->keep != counts.keep || delivery->reject != counts.reject ||
            delivery->unreviewed != counts.unreviewed || delivery->hold != counts.hold ||
            delivery->changed > delivery->baseCount || delivery->baseCount > delivery->photos) {
            fuzz::finding("a delivery receipt accepted that does not agree with the project");
        }
    }
    if (const auto progress = LightroomSyncProgress::read(receipts, fixture.project, fixture.session, fixture.token,
                                                          fixture.now)) {
        if (progress->processed > progress->total || progress->total > counts.photos || progress->processed < 0)
            fuzz::finding("a progress line accepted that counts past the project");
        progress->assessment();
    }
    return 0;
}
