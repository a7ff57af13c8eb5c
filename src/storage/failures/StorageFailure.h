// The failure of the external data folder or of a save whose result cannot be
// confirmed. Values compare by case. `mapped` turns system errors into this
// vocabulary so a full or write-protected disk reads the same everywhere.
#pragma once

#include "platform/Error.h"

#include <exception>
#include <string>

namespace selvarin {

class StorageFailure : public Error {
public:
    enum class Case {
        disconnected,
        bookmark,
        readOnly,
        capacity,
        identity,
        conflict,
        interrupted,
        unconfirmed,
        unsafeLocation,
    };

    explicit StorageFailure(Case which);

    static StorageFailure disconnected() { return StorageFailure(Case::disconnected); }
    static StorageFailure bookmark() { return StorageFailure(Case::bookmark); }
    static StorageFailure readOnly() { return StorageFailure(Case::readOnly); }
    static StorageFailure capacity() { return StorageFailure(Case::capacity); }
    static StorageFailure identity() { return StorageFailure(Case::identity); }
    static StorageFailure conflict() { return StorageFailure(Case::conflict); }
    static StorageFailure interrupted() { return StorageFailure(Case::interrupted); }
    static StorageFailure unconfirmed() { return StorageFailure(Case::unconfirmed); }
    static StorageFailure unsafeLocation() { return StorageFailure(Case::unsafeLocation); }

    Case which() const noexcept { return case_; }
    static const char* messageFor(Case which) noexcept;

    // The storage failure a caught error stands for: a StorageFailure stays
    // itself, AtomicPublicationUncertain becomes `unconfirmed`, ENOSPC becomes
    // `capacity`, EPERM/EACCES/EROFS become `readOnly`; anything else is
    // returned unchanged. Never null for a non-null input.
    static std::exception_ptr mapped(const std::exception_ptr& error);

    // The text of a lack of space where no external data folder is in use.
    static constexpr const char* kLocalCapacityMessage = "保存先の空き容量が不足しています。既存記録は保持しています。";

    // The user text of a failed save's error: a lack of space (as `mapped`
    // sees it) names the external data folder only when one is in use;
    // anything else reads as the error's own text.
    static std::string userText(const std::exception_ptr& error, bool external);

    friend bool operator==(const StorageFailure& a, const StorageFailure& b) noexcept {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

}  // namespace selvarin
