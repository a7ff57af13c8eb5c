// A link that stands confirmed, written out receipt by receipt, for the
// tests of the evaluation and its readers to spoil one field at a time: an
// open project of six photos (two kept, one rejected, one held, two
// unreviewed) at revision 12, this instance's session and token, and every
// receipt of a version 11 plug-in, each written one second before now.
#pragma once

#include "lightroom/LightroomFixtures.h"
#include "lightroom/LightroomSyncInspector.h"
#include "lightroom/LightroomSyncReceipts.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace selvarin::lightroom::testing {

// The constructor copies the identifiers into the receipt fields as text, while inputs() reads the
// members at the time of the call. Changing session, token or project after construction therefore
// makes the receipts disagree with the inputs, which is one way to spoil the link; changing a
// field through operator[] is the other.
class ReceiptScene {
public:
    // The default member initialisers below have run before this body starts, so session, token
    // and catalog already hold their values here although they are declared further down.
    ReceiptScene() {
        project.projectID = platform::Uuid::random();
        project.revision = 12;
        // The count fields in the receipts below are literals and are not derived from this list.
        // Adding an asset or changing a decision means adjusting them by hand, and the same goes
        // for the revision 12.
        for (const ReviewState decision : {ReviewState::keep, ReviewState::keep, ReviewState::reject, ReviewState::hold,
                                           ReviewState::unreviewed, ReviewState::unreviewed}) {
            AssetRecord asset;
            asset.id = platform::Uuid::random();
            asset.review = decision;
            project.assets.push_back(asset);
        }
        const std::string p = project.projectID.text();
        const std::string s = session.text();
        const std::string t = token->text();
        // One second old puts the stamp well inside the freshness window, which ends before
        // fifteen seconds.
        const std::string written = secondsAgo(1);
        lines["current.txt"] = {s, t};
        lines["control.tsv"] = {"SELVARIN_AUTO_CONTROL", "1", s, written, p};
        lines["runtime-state.tsv"] = {
            "SELVARIN_RUNTIME_STATE", "1", "11", "plugin-7f", written, "running", catalog, p, t};
        lines["ack.tsv"] = {"SELVARIN_AUTO_ACK", "1", t, written, "applied", "6", "0", "-"};
        // Tests address these fields by zero-based position, so the order matters. Position 6 is a
        // stamp ten minutes old and the last one, position 23, is one second old: of the two, only
        // the last would pass as fresh.
        lines["delivery-ack.tsv"] = {"SELVARIN_DELIVERY_ACK",
                                     "1",
                                     p,
                                     "12",
                                     s,
                                     t,
                                     secondsAgo(600),
                                     catalog,
                                     "6",
                                     "6",
                                     "2",
                                     "1",
                                     "2",
                                     "1",
                                     "4",
                                     "1",
                                     "1",
                                     "0",
                                     "6",
                                     "0",
                                     "0",
                                     std::string(64, 'f'),
                                     "0",
                                     written};
        // Position 3 repeats the token and the last field repeats the project's revision, tying
        // this receipt to the same hand-over as the delivery receipt.
        lines["collections-ack.tsv"] = {
            "SELVARIN_COLLECTIONS_ACK", "2", p, t, written, "applied", "2", "2", "5", "6", "7", "-", "12"};
    }

    // A time stamp `seconds` before now, as a plug-in writes it.
    static std::string secondsAgo(double seconds) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.3f", kNow.secondsSinceReferenceDate() - seconds);
        return buffer;
    }

    // The fields of one receipt, to be spoiled by a test.
    std::vector<std::string>& operator[](const std::string& name) { return lines[name]; }
    // Takes the file out of receipts() altogether. That differs from clearing its fields, which
    // leaves a file holding a lone newline. Using operator[] on the name afterwards brings it back
    // with no fields.
    void remove(const std::string& name) { lines.erase(name); }

    // The progress line of the current hand-over.
    void progress(const std::string& phase, std::int64_t processed, std::int64_t total) {
        // The constructor writes no progress receipt, so a scene has one only after this call, and
        // a second call replaces the first. The identifiers are read now, so token must hold a
        // value.
        lines["sync-progress.tsv"] = {"SELVARIN_SYNC_PROGRESS",
                                      "1",
                                      project.projectID.text(),
                                      "12",
                                      session.text(),
                                      token->text(),
                                      phase,
                                      std::to_string(processed),
                                      std::to_string(total),
                                      secondsAgo(30),
                                      secondsAgo(1),
                                      "0",
                                      "0",
                                      "0"};
    }

    // Builds the files anew from the current fields on each call, so edits made between two calls
    // show up in the second.
    LightroomSyncReceipts receipts() const {
        LightroomSyncReceipts out;
        for (const auto& [name, fields] : lines) {
            std::string line;
            // The tab goes before each field but the first, so {"a", "b"} becomes "a", tab, "b",
            // and no tab trails before the newline.
            for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
            out.files[name] = line + "\n";
        }
        return out;
    }

    // The project is handed over by address, so the result must not outlive the scene. Setting
    // projectOpen to false passes null but leaves the receipts still naming the project.
    LightroomSyncInspector::Inputs inputs() const {
        return {projectOpen ? &project : nullptr, session, token, enabled, ready, preparing, error, kNow};
    }

    LightroomSyncAssessment evaluate() const { return LightroomSyncInspector::evaluate(receipts(), inputs()); }

    ProjectRecord project;
    platform::Uuid session = platform::Uuid::random();
    // Can be emptied to give inputs() no token, but only after construction and after any call to
    // progress(), since both dereference it.
    std::optional<platform::Uuid> token = platform::Uuid::random();
    bool projectOpen = true;
    bool enabled = true;
    bool ready = true;
    bool preparing = false;
    std::optional<std::string> error;
    std::string catalog = "/home/photographer/Pictures/Lightroom/Catalog.lrcat";

private:
    // Keyed by file name, with the fields held apart so that a test can change one without parsing
    // the line. Tabs and the newline are added in receipts().
    std::map<std::string, std::vector<std::string>> lines;
};

}  // namespace selvarin::lightroom::testing
