/*
 * Plays the plugin's side of a mailbox folder in which two programs exchange small tab-separated
 * files. It reads the hand-over in current.txt, follows its token to the decision document, checks
 * that the document is complete, and answers with status files that repeat the token and the
 * document's counts. applyCurrent() runs that whole exchange, while the separate write methods let
 * a caller produce single answers or odd states. Time is passed in as seconds, so the stamps are
 * the caller's to choose.
 */
#include "lightroom/FakeLightroomPlugin.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace selvarin::lightroom::testing {
namespace {

// Nothing means the file could not be opened; an empty file gives an empty string, and callers
// have to refuse that themselves.
std::optional<std::string> slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::string piece;
    std::istringstream stream(line);
    while (std::getline(stream, piece, '\t')) out.push_back(piece);
    // getline yields no piece after a final tab, so the empty last field is added here: "a\tb\t"
    // gives "a", "b" and "". Without it the field counts checked by the readers would be one
    // short. An empty line gives no fields.
    if (!line.empty() && line.back() == '\t') out.emplace_back();
    return out;
}

// Takes upper-case digits only, the form escape() writes; -1 marks anything else.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two valid digits after it is kept as it stands, so "100%" passes through
        // unchanged. "%2F" becomes 2 * 16 + 15 = 47, a slash.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += '\t';
        line += fields[i];
    }
    return line + "\n";
}

}  // namespace

std::string FakeLightroomPlugin::stamp(double seconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
    return buffer;
}

std::string FakeLightroomPlugin::escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // isalnum is undefined for negative values, which a plain char may have for bytes above
        // 127. Text is escaped byte by byte, so an "é" in UTF-8 becomes "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += c;
        } else {
            // Room for '%', two digits and the closing zero.
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", byte);
            out += buffer;
        }
    }
    return out;
}

// Writes under a hidden name and then renames within the same folder, so a reader polling the
// mailbox sees the previous file or the whole new one. The inner block closes the stream first;
// renaming earlier could publish a file whose last bytes are still buffered.
void FakeLightroomPlugin::writeFile(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path temporary = mailbox_ / (".plugin-" + name);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::filesystem::rename(temporary, mailbox_ / name);
}

std::optional<FakeLightroomPlugin::Handover> FakeLightroomPlugin::readCurrent() const {
    const auto text = slurp(mailbox_ / "current.txt");
    // The size is fixed: 72 characters in the two fields, a tab and the final newline. Anything
    // else counts as no hand-over.
    if (!text || text->size() != 74 || text->back() != '\n') return std::nullopt;
    const auto fields = splitTabs(text->substr(0, text->size() - 1));
    if (fields.size() != 2) return std::nullopt;
    return Handover{fields[0], fields[1]};
}

// Returns nothing for a document that is missing, cut off or has a line of unknown kind or field
// count. A number field that does not start with a number makes std::stoll throw instead.
std::optional<FakeLightroomPlugin::Document> FakeLightroomPlugin::readDocument(const std::string& token) const {
    const auto text = slurp(mailbox_ / (token + ".tsv"));
    if (!text || text->empty() || text->back() != '\n') return std::nullopt;
    std::istringstream lines(*text);
    std::string line;
    Document document;
    // No number of photos equals -1, so a document without a COUNT line fails the last check.
    std::int64_t count = -1;
    bool ended = false;
    while (std::getline(lines, line)) {
        const auto f = splitTabs(line);
        if (f.empty()) return std::nullopt;
        if (f[0] == "SELVARIN_LIGHTROOM") {
            if (f.size() != 2 || f[1] != "2") return std::nullopt;
        } else if (f[0] == "PROJECT" && f.size() == 4) {
            document.projectID = f[1];
            document.revision = std::stoll(f[2]);
        } else if (f[0] == "OPTIONS" && f.size() == 4) {
            document.options = {f[1], f[2], f[3]};
        } else if (f[0] == "COUNT" && f.size() == 2) {
            count = std::stoll(f[1]);
        } else if (f[0] == "PHOTO" && f.size() == 8) {
            // The path is the one field that is unescaped. The eighth field counts toward the
            // line's shape but is not kept.
            document.photos.push_back(Photo{unescape(f[1]), std::stoll(f[2]), f[3], f[4], f[5], f[6]});
            if (f[4] == "keep") ++document.keep;
            if (f[4] == "reject") ++document.reject;
            if (f[4] == "hold") ++document.hold;
            if (f[4] == "unreviewed") ++document.unreviewed;
        } else if (f[0] == "END" && f.size() == 2) {
            // END repeats the number from COUNT and so has to come after it; earlier it would be
            // compared with -1.
            if (std::stoll(f[1]) != count) return std::nullopt;
            ended = true;
        } else {
            return std::nullopt;
        }
    }
    // Three figures must agree: COUNT, END and the PHOTO lines read. With COUNT 3, END 3 and two
    // photos the document is refused.
    if (!ended || count != static_cast<std::int64_t>(document.photos.size())) return std::nullopt;
    return document;
}

// Throws when there is no usable hand-over or document, before any answer is written. Otherwise
// the answers follow in a fixed order, and the caller gets the document to compare with.
FakeLightroomPlugin::Document FakeLightroomPlugin::applyCurrent(double seconds, const Report& report) {
    const auto handover = readCurrent();
    if (!handover) throw std::runtime_error("no hand-over in current.txt");
    const auto document = readDocument(handover->token);
    if (!document) throw std::runtime_error("no complete decision document for " + handover->token);
    const auto photos = static_cast<std::int64_t>(document->photos.size());
    writeRuntime(seconds, "running", report.version, report.catalog, document->projectID, handover->token);
    writeAcknowledgement(seconds, handover->token, "applied", photos, report.preserved);
    writeCollections(seconds, *document, handover->token);
    // Versions up to 10 leave this answer out, so a caller can play an older plugin by lowering
    // the report's version.
    if (report.version > 10) writeDelivery(seconds, *document, *handover, report);
    // Comes last, so once this file is there the other answers to the same token are in place.
    writeVerified(handover->token);
    return *document;
}

void FakeLightroomPlugin::writeRuntime(double seconds, const std::string& state, int version,
                                       const std::string& catalog, const std::string& projectID,
                                       const std::string& token) const {
    writeFile("runtime-state.tsv", joined({"SELVARIN_RUNTIME_STATE", "1", std::to_string(version), "plugin-fake",
                                           stamp(seconds), state, catalog, projectID, token}));
}

// Not part of applyCurrent(); a caller uses it to show a run under way. The first stamp lies 5
// seconds before the second, so at 100 the file says 95.000 and 100.000.
void FakeLightroomPlugin::writeProgress(double seconds, const Document& document, const Handover& handover,
                                        const std::string& phase, std::int64_t processed, std::int64_t total) const {
    writeFile("sync-progress.tsv",
              joined({"SELVARIN_SYNC_PROGRESS", "1", document.projectID, std::to_string(document.revision),
                      handover.session, handover.token, phase, std::to_string(processed), std::to_string(total),
                      stamp(seconds - 5), stamp(seconds), "0", "0", "0"}));
}

void FakeLightroomPlugin::writeAcknowledgement(double seconds, const std::string& token, const std::string& status,
                                               std::int64_t received, std::int64_t preserved,
                                               const std::string& message) const {
    writeFile("ack.tsv", joined({"SELVARIN_AUTO_ACK", "1", token, stamp(seconds), status, std::to_string(received),
                                 std::to_string(preserved), message}));
}

// Passes on just the keep and unreviewed counts; reject and hold appear in the delivery answer.
void FakeLightroomPlugin::writeCollections(double seconds, const Document& document, const std::string& token) const {
    writeFile("collections-ack.tsv",
              joined({"SELVARIN_COLLECTIONS_ACK", "2", document.projectID, token, stamp(seconds), "applied",
                      std::to_string(document.keep), std::to_string(document.unreviewed), "101", "102", "103", "-",
                      std::to_string(document.revision)}));
}

// The photo total fills four fields, so this answer describes a run in which no photo was left
// out. The catalog is escaped here, whereas writeRuntime() writes it as given, and the two stamps
// are one second apart.
void FakeLightroomPlugin::writeDelivery(double seconds, const Document& document, const Handover& handover,
                                        const Report& report) const {
    const auto photos = static_cast<std::int64_t>(document.photos.size());
    writeFile("delivery-ack.tsv", joined({"SELVARIN_DELIVERY_ACK",
                                          "1",
                                          document.projectID,
                                          std::to_string(document.revision),
                                          handover.session,
                                          handover.token,
                                          stamp(seconds - 1),
                                          escape(report.catalog),
                                          std::to_string(photos),
                                          std::to_string(photos),
                                          std::to_string(document.keep),
                                          std::to_string(document.reject),
                                          std::to_string(document.unreviewed),
                                          std::to_string(document.hold),
                                          std::to_string(photos),
                                          "0",
                                          "0",
                                          std::to_string(report.preserved),
                                          std::to_string(photos),
                                          std::to_string(report.changed),
                                          "0",
                                          std::string(64, 'a'),
                                          "0",
                                          stamp(seconds)}));
}

// The token is in the name as well as the content, so answers to different hand-overs lie side by
// side instead of replacing each other.
void FakeLightroomPlugin::writeVerified(const std::string& token) const {
    writeFile("verified-" + token + ".tsv", "VERIFIED\t" + token + "\n");
}

}  // namespace selvarin::lightroom::testing
