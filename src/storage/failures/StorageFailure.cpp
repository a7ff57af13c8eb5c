#include "storage/failures/StorageFailure.h"

#include "platform/PosixError.h"
#include "storage/failures/AtomicPublicationUncertain.h"

#include <cerrno>

namespace selvarin {

const char* StorageFailure::messageFor(Case which) noexcept {
    switch (which) {
    case Case::disconnected:
        return "外部データ保存先が未接続です。接続してから再試行してください。別の場所へは保存していません。";
    case Case::bookmark:
        return "保存先のブックマーク・許可を解決できません。通常のフォルダ選択で同じ保存先を選び直してください。";
    case Case::readOnly:
        return "外部データ保存先に書き込めません。アクセス権・読み取り専用状態を確認してください。既存記録は保持しています。";
    case Case::capacity:
        return "外部データ保存先の空き容量が不足しています。既存記録は保持しています。";
    case Case::identity:
        return "保存先または写真フォルダの識別が一致しません。別の写真へ記録を適用せず停止しました。";
    case Case::conflict:
        return "保存先に同じ案件の異なる記録があります。自動上書きせず停止しました。元の保存先と記録を保持しています。";
    case Case::interrupted:
        return "保存先の切替を完了できませんでした。元の参照先とバックアップを保持しています。";
    case Case::unconfirmed:
        return "保存結果を確定できません。記録は保持しています。別の変更で上書きせず、同じ案件を開き直して保存された内容を確認してください。";
    case Case::unsafeLocation:
        return "クラウドや同期対象のデスクトップ・書類は保存先にできません。このコンピュータ内の別フォルダを選んでください。";
    }
    return "";
}

StorageFailure::StorageFailure(Case which) : Error(messageFor(which)), case_(which) {}

std::exception_ptr StorageFailure::mapped(const std::exception_ptr& error) {
    if (!error) return error;
    try {
        std::rethrow_exception(error);
    } catch (const StorageFailure&) {
        return error;
    } catch (const AtomicPublicationUncertain&) {
        return std::make_exception_ptr(unconfirmed());
    } catch (const platform::PosixError& posix) {
        switch (posix.code()) {
        case ENOSPC:
            return std::make_exception_ptr(capacity());
        case EPERM:
        case EACCES:
        case EROFS:
            return std::make_exception_ptr(readOnly());
        default:
            return error;
        }
    } catch (...) {
        return error;
    }
}

std::string StorageFailure::userText(const std::exception_ptr& error, bool external) {
    if (!external && error) {
        try {
            std::rethrow_exception(mapped(error));
        } catch (const StorageFailure& failure) {
            if (failure.which() == Case::capacity) return kLocalCapacityMessage;
        } catch (...) {
            // Not a storage failure: its own text below.
        }
    }
    return describeError(error);
}

}  // namespace selvarin
