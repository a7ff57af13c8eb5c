// selvarin_make_sample_shoot DIR N: writes a sample shoot of N shots into DIR
// (scripts/make-sample-shoot builds and runs it).
#include "SampleShoot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

// Checks the command line, has makeSampleShoot write the files and prints how many of each kind it
// reports. The exit code is 0 on success, 2 for bad arguments and 1 for other exceptions.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIR N\n", argv[0]);
        return 2;
    }
    try {
        selvarin::bench::SampleShootOptions options;
        std::size_t used = 0;
        options.shots = std::stoi(argv[2], &used);
        // stoi stops at the first character that is no digit: "12x" gives 12 with used at 2, while
        // the text is 3 long.
        if (used != std::strlen(argv[2]) || options.shots < 1 || options.shots > 100000) throw std::invalid_argument("N");
        // hardware_concurrency may return 0 when the count is unknown, which becomes 1 here; 16
        // cores give 4.
        options.threads = static_cast<int>(std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
        const auto result = selvarin::bench::makeSampleShoot(argv[1], options);
        std::printf("sample shoot in %s: %zu JPEG, %zu ARW, %zu unreadable files\n", argv[1], result.jpegs.size(),
                    result.raws.size(), result.unreadable.size());
        return 0;
    } catch (const std::invalid_argument&) {
        std::fprintf(stderr, "N must be a whole number from 1 to 100000\n");
        return 2;
    } catch (const std::out_of_range&) {
        std::fprintf(stderr, "N must be a whole number from 1 to 100000\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write the sample shoot: %s\n", e.what());
        return 1;
    }
}
