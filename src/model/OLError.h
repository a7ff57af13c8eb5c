// Provisional general error used by the file layer until the records land.
#pragma once

#include "platform/Error.h"

#include <string>

namespace selvarin {

class OLError : public Error {
public:
    enum class Case { unsafe, conflict, staleRevision };

    static OLError unsafe(std::string message) { return OLError(Case::unsafe, std::move(message)); }
    static OLError conflict(std::string message) { return OLError(Case::conflict, std::move(message)); }
    static OLError staleRevision() {
        return OLError(Case::staleRevision, "案件側のrevisionが変更されています。自動上書きせず停止しました。");
    }
    Case which() const noexcept { return case_; }

private:
    OLError(Case which, std::string message) : Error(std::move(message)), case_(which) {}
    Case case_;
};

}  // namespace selvarin
