// The checks that the store's project-changing operations run before they
// change anything, and which operation runs which. The staged-decision check
// leaves its text in the status line; the busy checks end an operation
// silently. Plain values; the store runs them on the main thread.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace selvarin {

// In the order they are run.
enum class ActionGuard : std::uint8_t {
    stagedDecisions,     // explicit choices are staged and not yet saved
    inspectionOpen,      // an inspection session is open
    comparisonFinished,  // the comparison is marked finished
    fileOperation,       // a file operation runs
    finishCheck,         // the finish check is showing
    noProject,           // no project is open
    noCurrentGroup,      // no group of the open project is current
};

class ActionGuards {
public:
    constexpr ActionGuards() = default;
    constexpr ActionGuards(std::initializer_list<ActionGuard> guards) {
        for (const ActionGuard guard : guards) bits_ |= bit(guard);
    }
    constexpr bool contains(ActionGuard guard) const { return (bits_ & bit(guard)) != 0; }

    // Which operation runs which checks.
    static constexpr ActionGuards setReview() {
        return {ActionGuard::stagedDecisions, ActionGuard::fileOperation, ActionGuard::finishCheck,
                ActionGuard::noProject};
    }
    static constexpr ActionGuards restartSelection() {
        return {ActionGuard::stagedDecisions, ActionGuard::inspectionOpen, ActionGuard::fileOperation,
                ActionGuard::finishCheck, ActionGuard::noProject};
    }
    static constexpr ActionGuards finishCurrentGroup() {
        return {ActionGuard::stagedDecisions, ActionGuard::inspectionOpen, ActionGuard::fileOperation,
                ActionGuard::finishCheck, ActionGuard::noProject, ActionGuard::noCurrentGroup};
    }
    static constexpr ActionGuards fastChoice() {
        return {ActionGuard::stagedDecisions, ActionGuard::comparisonFinished, ActionGuard::fileOperation,
                ActionGuard::finishCheck, ActionGuard::noProject, ActionGuard::noCurrentGroup};
    }
    // Navigation, regrouping and the comparison view edits.
    static constexpr ActionGuards stagedOnly() { return {ActionGuard::stagedDecisions}; }

    static constexpr const char* kStagedDecisionsText =
        "未確定の採否があります。Enterで保存して次へ／Escで未確定の選択を取り消せます";
    static constexpr const char* kStagedDecisionsUnconfirmedText =
        "保存済みの結果を確認してください。Escで未確定の表示だけを取り消し、同じ案件を開き直せます";

private:
    static constexpr std::uint8_t bit(ActionGuard guard) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(guard));
    }
    std::uint8_t bits_ = 0;
};

}  // namespace selvarin
