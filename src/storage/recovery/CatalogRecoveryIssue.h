// The refusal of record recovery and of the record guards: a complete Japanese
// reason and, where one exists, a file the user may check for recovery. Its
// message is the reason followed by the fixed advice pointing to the recovery
// command; the candidate is never part of the message. A plain value.
#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <optional>
#include <string>

namespace selvarin {

class CatalogRecoveryIssue : public Error {
public:
    CatalogRecoveryIssue(std::string reason, std::optional<std::filesystem::path> candidate = std::nullopt,
                         bool migrationCopiesOnly = false);

    const std::string& reason() const noexcept { return reason_; }
    const std::optional<std::filesystem::path>& candidate() const noexcept { return candidate_; }
    // The only leftovers found are the copies a legacy record migration took
    // of older records before it was cut short: those records still lie in
    // their older place, from which the migration can be offered again.
    bool migrationCopiesOnly() const noexcept { return migrationCopiesOnly_; }

    // Appended to every reason; begins with a space.
    static const char* const kAdvice;

private:
    std::string reason_;
    std::optional<std::filesystem::path> candidate_;
    bool migrationCopiesOnly_ = false;
};

}  // namespace selvarin
