// The refusal of a chosen backup keeps the check's own failure as its cause,
// so its case stays what the check said.
#include "storage/backup/BackupRefusals.h"

#include "platform/FileSystem.h"
#include "storage/failures/StorageFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace selvarin {
namespace {

TEST(BackupRefusals, KeepTheChecksFailureAndItsCaseAsTheCause) {
    testing::TempFolder folder;
    std::ofstream(folder.path() / "catalog-manifest.json") << "not json";
    const std::exception_ptr refused = BackupRefusals::catalogPackage(
        platform::realFileSystem(), folder.path(), std::make_exception_ptr(StorageFailure::conflict()));
    try {
        std::rethrow_exception(refused);
    } catch (const std::exception& outer) {
        EXPECT_EQ(std::string(outer.what()),
                  std::string(BackupRefusals::kDamagedCatalog) + "\n" + BackupRefusals::kNothingChanged);
        try {
            std::rethrow_if_nested(outer);
            ADD_FAILURE() << "the cause is gone";
        } catch (const StorageFailure& cause) {
            EXPECT_EQ(cause.which(), StorageFailure::Case::conflict);
        }
    }
}

}  // namespace
}  // namespace selvarin
