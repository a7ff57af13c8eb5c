/*
 * Names the manual export's file, words its status, checks the chosen place and writes the
 * document. destination comes before write: it returns the link-resolved path that write is meant
 * to receive, and the extension and photo folder are checked there only. write returns normally
 * only once the bytes read back from the file equal those given.
 */
#include "lightroom/LightroomDecisionExport.h"

#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace selvarin::lightroom::LightroomDecisionExport {

namespace fs = std::filesystem;

std::string proposedFileName(const platform::Uuid& projectID) {
    return "Selvarin-Lightroom-" + projectID.text().substr(0, 8) + ".tsv";
}

std::string runningStatus(std::size_t photos) { return "全" + std::to_string(photos) + "枚の所在を確認中…"; }

std::string doneStatus(std::size_t photos, const fs::path& file) {
    return "全" + std::to_string(photos) + "枚の選別記録を書き出しました：" + file.string();
}

fs::path destination(const fs::path& file, const fs::path& photoRoot) {
    selvarin::LightroomLinkExport::validateLocalDestination(file);
    std::string extension = file.extension().string();
    // Taking each character as unsigned char matters, since std::tolower is undefined for negative
    // values other than EOF, which bytes of a non-ASCII name can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // extension() keeps its dot, so "list.TSV" gives ".tsv" and passes, while "list.tsv.txt" gives
    // ".txt" and is refused.
    if (extension != std::string(".") + kExtension) throw LightroomLinkFailure::unsafeDestination();
    const std::string resolved = pathtext::resolvingSymlinks(file);
    const std::string root = pathtext::resolvingSymlinks(photoRoot);
    if (pathtext::covers(root, resolved)) throw LightroomLinkFailure::unsafeDestination();
    return resolved;
}

void write(platform::FileSystem& files, std::string_view bytes, const fs::path& file) {
    try {
        AtomicRecordWriter::write(files, bytes, file, file.parent_path(), false);
        // O_NONBLOCK keeps the open from waiting for a writer should a FIFO stand at the name by
        // now.
        const UniqueFd written = pathwalk::openFile(files, file.string(), O_RDONLY | O_NONBLOCK);
        if (pathwalk::readBounded(files, written.get(), bytes.size(), bytes.size()) != bytes) {
            throw StorageFailure::interrupted();
        }
    } catch (const platform::PosixError& error) {
        if (error.code() == ELOOP) throw AccessFailure::invalidPath();
        throw;
    }
}

}  // namespace selvarin::lightroom::LightroomDecisionExport
