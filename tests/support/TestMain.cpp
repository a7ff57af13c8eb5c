// Test entry: every test process gets its own SELVARIN_HOME so that no test
// touches the real home folder, and Qt runs on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "selvarin-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 2;
    setenv("SELVARIN_HOME", pattern.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return result;
}
