// The agent link through its folder: the input lays out the link folder's
// "requests" and "responses" (files with any names and bytes, links, folders
// and named pipes), and the receiver's transport finds the requests to
// answer and reads and decodes each. Oracle: the scan hands over only
// "<UUID>.json" names in ascending order that have no answer, never more
// than its limit; each is read within the request limit and decoded, or
// refused with the program's own error whose text is UTF-8 (it becomes the
// answer); nothing outside the link folder is read through a link.
#include "FuzzSupport.h"

#include "agent/SelvarinAgentRequest.h"
#include "agent/SelvarinTransportInbox.h"
#include "platform/Uuid.h"
#include "storage/files/SelvarinAgentFiles.h"

#include <sys/stat.h>

#include <algorithm>

using namespace selvarin;
namespace fs = std::filesystem;

namespace {

// Reads the input as entries: a kind byte, a name (its length byte first)
// and the content (a length byte first).
struct Reader {
    std::string_view rest;
    std::optional<std::string_view> take(std::size_t count) {
        if (rest.size() < count) return std::nullopt;
        const std::string_view taken = rest.substr(0, count);
        rest.remove_prefix(count);
        return taken;
    }
    std::optional<std::string_view> counted() {
        const auto length = take(1);
        if (!length) return std::nullopt;
        return take(static_cast<unsigned char>((*length)[0]));
    }
};

bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path root = fuzz::scratchFolder() / "link";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root / "requests");
    fs::create_directories(root / "responses");
    // A file outside the link folder that only a followed link could reach.
    static const std::string outsideBytes = "outside " + platform::Uuid::random().text();
    const fs::path outside = fuzz::scratchFolder() / "outside.json";
    {
        std::ofstream out(outside, std::ios::binary | std::ios::trunc);
        out << outsideBytes;
    }

    // Half the entries are named as requests are, so that the scan has something to find.
    Reader input{fuzz::text(data, size)};
    while (auto kind = input.take(1)) {
        const auto name = input.counted();
        const auto content = input.counted();
        if (!name || !content) break;
        const auto k = static_cast<unsigned char>((*kind)[0]);
        std::string entry(*name);
        if ((k & 0x80) != 0) entry = platform::Uuid::random().text() + ((k & 0x40) != 0 ? ".json" : ".JSON");
        if (!plainName(entry)) continue;
        const fs::path folder = root / ((k & 0x20) != 0 ? "responses" : "requests");
        const fs::path path = folder / entry;
        switch (k % 4) {
        case 0: {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(content->data(), static_cast<std::streamsize>(content->size()));
            break;
        }
        case 1: fs::create_symlink(outside, path, ignored); break;
        case 2: fs::create_directory(path, ignored); break;
        case 3: ::mkfifo(path.c_str(), 0600); break;
        }
    }

    platform::FileSystem& files = platform::realFileSystem();
    SelvarinTransportIO::Scan scan;
    try {
        scan = SelvarinTransportIO::scanRequests(files, root);
    } catch (const Error& error) {
        fuzz::refusalIsUtf8(error);
        return 0;
    }
    if (scan.files.size() > SelvarinTransportIO::kMaxRequestsPerPoll) fuzz::finding("more requests than a poll takes");
    if (!std::is_sorted(scan.files.begin(), scan.files.end())) fuzz::finding("requests not in ascending order");
    for (const fs::path& file : scan.files) {
        const std::string name = file.filename().string();
        if (file.parent_path() != root / "requests") fuzz::finding("a request outside the requests folder");
        if (!name.ends_with(".json") || !platform::Uuid::parse(name.substr(0, name.size() - 5)))
            fuzz::finding("a request not named by a UUID");
        if (fs::exists(fs::symlink_status(root / "responses" / name))) fuzz::finding("a request that has its answer");
        try {
            const std::string bytes = SelvarinAgentFiles::read(files, file, SelvarinAgentRequest::kMaxBytes, false);
            if (bytes.size() > SelvarinAgentRequest::kMaxBytes) fuzz::finding("a request read past its limit");
            if (bytes == outsideBytes) fuzz::finding("a request read through a link");
            SelvarinAgentRequest::decode(bytes);
        } catch (const Error& error) {
            fuzz::refusalIsUtf8(error);
        }
    }
    return 0;
}
