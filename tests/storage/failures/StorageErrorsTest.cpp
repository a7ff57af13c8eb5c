/*
 * Pins down what callers and users see of the failure types: the exact text of what(), equality by
 * case, and the translation done by StorageFailure::mapped. The message table compares literals,
 * so rewording a failure means changing its row here too. The mapping tests wrap an error in an
 * exception_ptr, pass it through mapped and catch the result by type, which shows both errors that
 * become a StorageFailure and errors that come back as they were.
 */
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "storage/failures/ExternalCopyFailure.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

namespace selvarin {
namespace {

TEST(StorageErrors, EveryCaseDescribesItselfWithItsMessage) {
    // Both texts are copied into strings while the table is built. what() points into the
    // exception object, and a temporary such as AtomicPublicationUncertain(nullptr) is gone before
    // the loop below runs.
    struct Row {
        std::string message;
        std::string expected;
    };
    const Row rows[] = {
        {AccessFailure::authorization().what(),
         "この場所へのアクセスを確認できません。案件フォルダを選び直してください。履歴と判定は保持しています。"},
        {AccessFailure::identity().what(), "保存された案件と異なるフォルダです。元の案件フォルダを選択してください。"},
        {AccessFailure::readOnly().what(), "このフォルダには書き込めません。ローカルの判定は保持しています。"},
        {AccessFailure::invalidPath().what(), "許可した案件の外部、またはリンクを参照するパスを拒否しました。"},
        {StorageFailure::disconnected().what(),
         "外部データ保存先が未接続です。接続してから再試行してください。別の場所へは保存していません。"},
        {StorageFailure::bookmark().what(),
         "保存先のブックマーク・許可を解決できません。通常のフォルダ選択で同じ保存先を選び直してください。"},
        {StorageFailure::readOnly().what(),
         "外部データ保存先に書き込めません。アクセス権・読み取り専用状態を確認してください。既存記録は保持しています。"},
        {StorageFailure::capacity().what(), "外部データ保存先の空き容量が不足しています。既存記録は保持しています。"},
        {StorageFailure::identity().what(),
         "保存先または写真フォルダの識別が一致しません。別の写真へ記録を適用せず停止しました。"},
        {StorageFailure::conflict().what(),
         "保存先に同じ案件の異なる記録があります。自動上書きせず停止しました。元の保存先と記録を保持しています。"},
        {StorageFailure::interrupted().what(), "保存先の切替を完了できませんでした。元の参照先とバックアップを保持しています。"},
        {StorageFailure::unconfirmed().what(),
         "保存結果を確定できません。記録は保持しています。別の変更で上書きせず、同じ案件を開き直して保存された内容を確認してください。"},
        {StorageFailure::unsafeLocation().what(),
         "クラウドや同期対象のデスクトップ・書類は保存先にできません。このコンピュータ内の別フォルダを選んでください。"},
        {AtomicPublicationUncertain(nullptr).what(),
         "記録を置換した後の保存確認に失敗しました。保存結果を確定できません。記録を保持し、案件を開き直して確認してください。"},
        {ExternalCopyFailure::cancelled().what(),
         "採用コピーを中断しました。検証済みのコピーと記録を保持しています。同じ出力先で再開できます。"},
        {SelvarinAgentFailure::invalid().what(), "不正な連携命令です。コードや任意のファイル操作は受け付けません。"},
        {SelvarinAgentFailure::save().what(), "保存を確認できません。成功として扱いません。"},
        {SelvarinAgentFailure::analysisIncomplete("未チェックのグループが残っています").what(), "未チェックのグループが残っています"},
        {SelvarinAgentFailure::expired().what(), "命令が受信前に期限切れになりました。保存・終了は実行していません。"},
        {SelvarinAgentFailure::stale().what(), "案件・世代・接続が変わりました。最新の状態を取得してください。"},
        {SelvarinAgentFailure::disabled().what(), "ChatGPT連携が停止中です。アプリで連携フォルダと接続を確認してください。"},
        {SelvarinAgentFailure::busy().what(),
         "解析・未確定の提案・単独チェック・ファイル操作が進行中です。完了後に再実行してください。"},
        {SelvarinAgentFailure::conflict().what(),
         "同じ操作IDの内容が異なるか、間に別の操作があります。上書き・取消は行いません。"},
        {SelvarinAgentFailure::interrupted().what(),
         "前回の操作が中断しました。状態を確認してから新しい操作IDで依頼してください。"},
        {SelvarinAgentFailure::locked().what(), "別のSelvarinがこの連携先を使用中です。"},
        {SelvarinAgentFailure::folder().what(), "このコンピュータ内の連携フォルダを初回に選んでください。"},
        {LightroomLinkFailure::unsafeDestination().what(),
         "クラウド・同期対象の可能性がある場所や写真原本には保存できません。ホームフォルダ配下など、このコンピュータ内の保存先を選んでください。"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.message, row.expected);
}

TEST(StorageErrors, FailuresCompareByCase) {
    EXPECT_EQ(AccessFailure::identity(), AccessFailure(AccessFailure::Case::identity));
    EXPECT_FALSE(AccessFailure::identity() == AccessFailure::readOnly());
    EXPECT_EQ(StorageFailure::capacity(), StorageFailure::capacity());
    EXPECT_FALSE(StorageFailure::capacity() == StorageFailure::readOnly());
    // The case alone decides equality: two analysisIncomplete failures with the different messages
    // "a" and "b" are still equal.
    EXPECT_EQ(SelvarinAgentFailure::analysisIncomplete("a"), SelvarinAgentFailure::analysisIncomplete("b"));
    EXPECT_FALSE(SelvarinAgentFailure::busy() == SelvarinAgentFailure::stale());
}

// Rethrows the mapped error so that its type and case can be checked.
template <class E>
E mappedAs(std::exception_ptr input) {
    // mapped returns an exception_ptr, so the error has to be rethrown before its type can be
    // seen. If it is not an E, it passes this catch, leaves the test body and fails the test.
    try {
        std::rethrow_exception(StorageFailure::mapped(input));
    } catch (const E& error) {
        return error;
    }
}

TEST(StorageErrors, MappedTurnsSystemErrorsIntoTheStorageVocabulary) {
    using platform::PosixError;
    struct Row {
        int code;
        StorageFailure::Case expected;
    };
    // Three different errno values, EPERM, EACCES and EROFS, share the case readOnly, while ENOSPC
    // has capacity to itself. The code is printed on failure because the case alone would not tell
    // which row broke.
    for (const Row row : {Row{ENOSPC, StorageFailure::Case::capacity}, Row{EPERM, StorageFailure::Case::readOnly},
                          Row{EACCES, StorageFailure::Case::readOnly}, Row{EROFS, StorageFailure::Case::readOnly}}) {
        EXPECT_EQ(mappedAs<StorageFailure>(std::make_exception_ptr(PosixError(row.code, "write"))).which(),
                  row.expected)
            << row.code;
    }
    // The wrapper decides here, not the errno inside it: an EIO from fsync within
    // AtomicPublicationUncertain becomes unconfirmed, because the new record may already be in
    // place.
    EXPECT_EQ(mappedAs<StorageFailure>(std::make_exception_ptr(
                  AtomicPublicationUncertain(std::make_exception_ptr(PosixError(EIO, "fsync")))))
                  .which(),
              StorageFailure::Case::unconfirmed);
    // An error that is already a StorageFailure keeps its case, so mapping it again loses nothing.
    EXPECT_EQ(mappedAs<StorageFailure>(std::make_exception_ptr(StorageFailure::conflict())).which(),
              StorageFailure::Case::conflict);
}

TEST(StorageErrors, MappedLeavesOtherErrorsUnchanged) {
    // ENOENT has no storage case, so the PosixError comes back with its code. Not every PosixError
    // is translated, and a caller of mapped must still expect other types.
    EXPECT_EQ(mappedAs<platform::PosixError>(std::make_exception_ptr(platform::PosixError(ENOENT, "open"))).code(),
              ENOENT);
    EXPECT_EQ(mappedAs<AccessFailure>(std::make_exception_ptr(AccessFailure::invalidPath())).which(),
              AccessFailure::Case::invalidPath);
    EXPECT_STREQ(mappedAs<std::runtime_error>(std::make_exception_ptr(std::runtime_error("other"))).what(), "other");
}

}  // namespace
}  // namespace selvarin
