// The text of the copy history "コピー履歴.json" as one run rewrites it after
// every placed file. The generations of other runs are rendered once, when
// the file is first read, and again only when the file no longer holds the
// bytes the run wrote last; each of the run's rows is rendered once. The text
// is byte for byte what the platform JSON writer gives for the whole history
// (pretty, sorted keys, slashes escaped). One run's, on that run's thread.
#pragma once

#include "platform/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class CopyHistoryText {
public:
    // The bytes composed and written last, none before the first write. While
    // the file still holds them, the other generations here are still the file's.
    const std::optional<std::string>& last() const { return last_; }

    // Takes the generations of the file as read, but the one named
    // `generationID`, as the other runs' generations.
    void takeOthers(const platform::Json& generations, const std::string& generationID);

    // The history's text: the other generations in their order, then the
    // generation `generationID` of `mode` with `rows`, updated at `updatedAt`.
    // Throws platform::JsonEncodingError.
    std::string compose(const std::vector<platform::Json>& rows, const std::string& generationID,
                        const std::string& mode, const std::string& updatedAt);

    // Notes the bytes now in the file: composed here and written whole.
    void noteWritten(std::string bytes) { last_ = std::move(bytes); }

private:
    std::vector<std::string> generations_;  // the others' texts, then this run's last
    bool composed_ = false;                  // whether generations_ ends with this run's
    std::vector<platform::Json> rows_;
    std::vector<std::string> rowTexts_;
    std::optional<std::string> last_;
};

}  // namespace selvarin
