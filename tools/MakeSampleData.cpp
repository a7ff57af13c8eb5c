// selvarin_make_sample_data DIR: writes the sample project the application
// ships ("SampleData" among its resources) into DIR: a small shoot of RAW+JPEG
// pairs and JPEGs from two bodies, in bursts, landscape and portrait, with a
// few damaged files, all made by our own photo writers. Run by the build.
#include "SampleShoot.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    try {
        selvarin::bench::SampleShootOptions options;
        options.shots = 18;
        options.width = 1200;
        options.height = 800;
        options.threads = 2;
        options.rawPixels = true;
        const auto result = selvarin::bench::makeSampleShoot(argv[1], options);
        std::printf("sample project in %s: %zu JPEG, %zu ARW, %zu unreadable files\n", argv[1], result.jpegs.size(),
                    result.raws.size(), result.unreadable.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write the sample project: %s\n", e.what());
        return 1;
    }
}
