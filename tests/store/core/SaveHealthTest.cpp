/*
 * Checks how a status line's words are sorted into a health state, and which states count as
 * alarms or as work in progress.
 */
#include "store/core/SaveHealth.h"

#include <gtest/gtest.h>

#include <string>

namespace selvarin {
namespace {

struct Case {
    std::string text;
    SaveHealth expected;
};

TEST(SaveHealth, theFirstWordInOrderDecides) {
    // Several texts hold words of two states, and the stronger one must win: the second row has
    // both 未確認 and 失敗 and is unconfirmed, not failed. The row with a trailing space shows that
    // 保存済み counts only at the very end of the text.
    const Case cases[] = {
        {"保存結果未確認／記録を保持して停止しています", SaveHealth::unconfirmed},
        {"未確認の保存が失敗しました", SaveHealth::unconfirmed},
        {"ローカル保存失敗／変更前を維持", SaveHealth::failed},
        {"保存失敗／操作前の状態を維持しています", SaveHealth::failed},
        {"表示・編集位置の保存失敗／未保存の表示があります", SaveHealth::failed},
        {"ローカル保存済み／案件フォルダ未反映", SaveHealth::partial},
        {"未保存の変更があります", SaveHealth::pending},
        {"保存結果の確認待ち", SaveHealth::pending},
        {"案件フォルダ保存済み／閲覧位置の保存待ち", SaveHealth::pending},
        {"保存中…", SaveHealth::saving},
        {"案件フォルダ保存済み", SaveHealth::saved},
        {"外部データ保存先に保存済み", SaveHealth::saved},
        {"案件フォルダ保存済み ", SaveHealth::unknown},
        {"案件を開きました", SaveHealth::unknown},
        {"", SaveHealth::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(classifySaveHealth(c.text), c.expected) << c.text;
}

TEST(SaveHealth, groupsFollowTheOrderOfTheStates) {
    EXPECT_TRUE(isAlarm(SaveHealth::failed));
    EXPECT_TRUE(isAlarm(SaveHealth::unconfirmed));
    // partial belongs with work in progress, not with the alarms.
    EXPECT_FALSE(isAlarm(SaveHealth::partial));
    EXPECT_TRUE(isInProgress(SaveHealth::partial));
    EXPECT_TRUE(isInProgress(SaveHealth::pending));
    EXPECT_TRUE(isInProgress(SaveHealth::saving));
    EXPECT_FALSE(isInProgress(SaveHealth::saved));
    EXPECT_FALSE(isInProgress(SaveHealth::unknown));
    EXPECT_EQ(caseName(SaveHealth::partial), "partial");
}

}  // namespace
}  // namespace selvarin
