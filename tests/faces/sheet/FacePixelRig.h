// A project folder of small photo files for the face review's pixel tests, a
// folder access that covers it, and previews the test decides: their size
// per file, none for a file that cannot be decoded, and a hook that runs
// while a preview is made (to replace the file meanwhile, or to hold the decode).
#pragma once

#include "faces/sheet/FaceReviewPixels.h"
#include "model/AssetRecord.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace selvarin::testing {

class FacePixelRig {
public:
    struct Context final : ResourceContext {
        std::filesystem::path folder;
        std::filesystem::path root() const override { return folder; }
    };
    struct Access final : ResourceAccess {
        std::filesystem::path folder;
        std::shared_ptr<const ResourceContext> context(const std::filesystem::path&, bool) override {
            auto c = std::make_shared<Context>();
            c->folder = folder;
            return c;
        }
    };

    // A photo file of `bytes` bytes, previewed at `width` × `height` (0: it cannot be decoded).
    AssetRecord photo(const std::string& name, int width, int height, std::size_t bytes = 100) {
        fixtures::writeFileBytes(folder.path() / name, std::vector<std::uint8_t>(bytes, 7));
        sizes[name] = {width, height};
        AssetRecord asset;
        asset.id = platform::Uuid::random();
        asset.originalName = asset.currentRelativePath = name;
        return asset;
    }

    FaceReviewPixelServices services() {
        auto access = std::make_shared<Access>();
        access->folder = folder.path();
        return {access, [this](const std::filesystem::path& file, int) -> std::shared_ptr<const imaging::Image> {
                    ++decodes;
                    const std::string name = file.filename().string();
                    if (duringDecode) duringDecode(name);
                    const auto [w, h] = sizes.at(name);
                    if (w == 0) return nullptr;
                    return std::make_shared<const imaging::Image>(w, h, imaging::PixelFormat::rgb8);
                }};
    }

    TempFolder folder;
    std::map<std::string, std::pair<int, int>> sizes;  // read by the decode; set before it starts
    std::function<void(const std::string&)> duringDecode;
    std::atomic<int> decodes{0};
};

}  // namespace selvarin::testing
