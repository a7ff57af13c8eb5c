// The plug-in's side of the mailbox, played by the tests: it reads
// "current.txt" and the decision document the application published and
// writes the receipts a Lightroom Classic plug-in writes, in their own line
// formats. It is written from the formats alone and shares no code with the
// link, so that a fault in the link's own reading or writing shows up here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::lightroom::testing {

// What one full hand-over of the plug-in reports.
struct PluginReport {
    int version = 11;  // the plug-in's version number
    std::string catalog = "/home/photographer/Lightroom/Catalog.lrcat";
    std::int64_t preserved = 0;  // existing flags and stars kept
    std::int64_t changed = 0;    // photos whose edit information changed
};

class FakeLightroomPlugin {
public:
    struct Handover {
        std::string session;
        std::string token;
    };

    struct Photo {
        std::string path;  // unescaped
        std::int64_t size = 0;
        std::string modified;
        std::string decision;
        std::string flag;
        std::string rating;
    };

    struct Document {
        std::string projectID;
        std::int64_t revision = 0;
        std::vector<std::string> options;  // mode, preserve or overwrite, add or existing
        std::vector<Photo> photos;
        std::int64_t keep = 0, reject = 0, hold = 0, unreviewed = 0;
    };

    using Report = PluginReport;

    explicit FakeLightroomPlugin(std::filesystem::path mailbox) : mailbox_(std::move(mailbox)) {}

    const std::filesystem::path& mailbox() const { return mailbox_; }

    // "current.txt" as the plug-in reads it; none when it is not two IDs.
    std::optional<Handover> readCurrent() const;
    // The decision file of `token`; none when it is missing or not a
    // complete document (its COUNT, PHOTO and END lines agree).
    std::optional<Document> readDocument(const std::string& token) const;

    // Plays a whole hand-over at `seconds` (since 2001-01-01): reads the
    // pointer and the document, then writes the runtime state "running",
    // the acknowledgement "applied", the collections and (from version 11 on)
    // the delivery receipt. Returns the document it applied.
    Document applyCurrent(double seconds, const Report& report = {});

    void writeRuntime(double seconds, const std::string& state, int version, const std::string& catalog,
                      const std::string& projectID, const std::string& token) const;
    void writeProgress(double seconds, const Document& document, const Handover& handover, const std::string& phase,
                       std::int64_t processed, std::int64_t total) const;
    void writeAcknowledgement(double seconds, const std::string& token, const std::string& status,
                              std::int64_t received, std::int64_t preserved, const std::string& message = "-") const;
    void writeCollections(double seconds, const Document& document, const std::string& token) const;
    void writeDelivery(double seconds, const Document& document, const Handover& handover, const Report& report) const;
    void writeVerified(const std::string& token) const;

    // Writes `bytes` under `name` in one rename, as the plug-in writes every file.
    void writeFile(const std::string& name, const std::string& bytes) const;

    // "%.3f" of the plug-in's clock.
    static std::string stamp(double seconds);
    // Percent-escapes every byte but letters, digits and "-._~" (and "/").
    static std::string escape(const std::string& text);

private:
    std::filesystem::path mailbox_;
};

}  // namespace selvarin::lightroom::testing
