// One running instance of the application for the link's end-to-end tests:
// an open project and the link's real mailbox over a link folder the test
// chose, publishing hand-overs as the sync driver does and judging what the
// plug-in answered with one poll step and the evaluation, the arrivals of
// the plug-in's receipts followed from poll to poll as the store follows them.
#pragma once

#include "lightroom/LightroomAutoMailbox.h"
#include "lightroom/LightroomFixtures.h"
#include "lightroom/LightroomLinkExport.h"
#include "lightroom/LightroomPeriodicIO.h"
#include "lightroom/LightroomSyncInspector.h"
#include "platform/InMemoryPreferenceStore.h"

#include <filesystem>
#include <optional>
#include <string>

namespace selvarin::lightroom::testing {

class LinkedInstance {
public:
    LinkedInstance(const std::filesystem::path& link, const ProjectRecord& project) : project_(project) {
        preferences_.setValue(LightroomAutoMailbox::kFolderBookmarkKey, FakeBookmarks::bookmarkOf(link));
    }

    LightroomAutoMailbox& mailbox() { return box_; }
    ProjectRecord& project() { return project_; }
    const platform::Uuid& session() const { return session_; }
    const std::optional<platform::Uuid>& token() const { return token_; }
    // The decision document of the last hand-over.
    const std::string& document() const { return document_; }

    // Builds the decision document and publishes it as a new hand-over at
    // `now`, then offers the project again, as the sync driver does.
    void handOver(const LightroomLinkSettings& settings = {}, const platform::Date& now = kNow) {
        const std::filesystem::path root = box_.root();
        box_.writeControl(session_, now, std::nullopt, root);
        std::string document = LightroomLinkExport::document(files_, project_, settings);
        const platform::Uuid token = platform::Uuid::random();
        box_.publish(document, session_, token, root);
        box_.writeControl(session_, now, project_.projectID, root);
        token_ = token;
        document_ = std::move(document);
    }

    // The control line with no project offered, as a hold or a hand-over in preparation writes it.
    void pause(const platform::Date& now = kNow) { box_.writeControl(session_, now, std::nullopt, box_.root()); }

    // One poll step offering the project at `now` and the evaluation of what it read.
    LightroomSyncAssessment pollAndEvaluate(const platform::Date& now = kNow) {
        const LightroomSyncReceipts read = LightroomPeriodicIO::poll(box_, session_, project_.projectID, now,
                                                                     arrivals_.lag(now));
        receipts_ = arrivals_.record(read, now);
        return evaluate(now);
    }

    // The evaluation at `now` of what the last poll read.
    LightroomSyncAssessment evaluate(const platform::Date& now) const {
        return LightroomSyncInspector::evaluate(receipts_,
                                                {&project_, session_, token_, true, true, false, {}, now, &arrivals_});
    }

private:
    platform::FileSystem& files_ = platform::realFileSystem();
    platform::InMemoryPreferenceStore preferences_;
    FakeBookmarks bookmarks_;
    LightroomAutoMailbox box_{{files_, preferences_, bookmarks_}};
    ProjectRecord project_;
    platform::Uuid session_ = platform::Uuid::random();
    std::optional<platform::Uuid> token_;
    std::string document_;
    LightroomSyncReceipts receipts_;
    LightroomReceiptArrivals arrivals_;
};

}  // namespace selvarin::lightroom::testing
