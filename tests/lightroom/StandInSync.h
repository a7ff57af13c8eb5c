// The tests' stand-in for a sync tool that keeps the mailbox on this
// computer and its copy on the Lightroom computer the same, as a
// photographer's cloud or peer-to-peer sync does, with the habits that
// trouble a link: it looks at a folder now and then (a scan) and carries
// what changed since its last look to the other side only `delay` seconds
// later, the files of one look in an order of its own (not the order they
// were written), each written under a temporary name and renamed into place
// or, `inPlace`, truncated and written over where it stands; and what went
// missing on one side it removes on the other. Each file goes one way: the
// plug-in's receipts and records from the Lightroom side, everything else
// from Selvarin's. The Lightroom side is looked at through the journal of
// its file system (LuaPlugin::scans: every moment of its writes) as well as
// as it stands. Deterministic: the order comes from a seeded generator, and
// time is the test's.
#pragma once

#include "lightroom/LuaPlugin.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace selvarin::lightroom::testing {

class StandInSync {
public:
    struct Options {
        double delay = 12;     // seconds from a look to the carrying
        bool inPlace = false;  // files written over where they stand
        unsigned seed = 1;
    };

    // The mailbox folder on this computer and its copy on the other one
    // (made when the first file arrives).
    StandInSync(std::filesystem::path selvarinSide, std::filesystem::path lightroomSide, Options options);

    // True for a file the plug-in writes.
    static bool pluginFile(const std::string& name);

    // A look at Selvarin's folder at `at`.
    void scanSelvarin(double at);
    // A look at the Lightroom side's folder at `at`, as it stands.
    void scanLightroom(double at);
    // The journaled looks at the Lightroom side (each lists the files it knew), all at `at`.
    void scanLightroom(const std::vector<FolderScan>& journal, double at);

    // Carries every change due by `at`, look by look in the order they were
    // made, the files of one look in the sync's own order; `between` runs
    // after each file written or removed (and, written in place, also while
    // it stands empty), told the file.
    void deliver(double at, const std::function<void(const std::filesystem::path&)>& between = {});

    // Changes not carried yet.
    std::size_t pending() const { return changes_.size(); }

private:
    struct Change {
        double due = 0;
        std::filesystem::path target;
        std::optional<std::string> bytes;  // none: remove
        std::size_t look = 0;              // the look that saw it
    };
    // One direction: what the last looks saw of its files.
    struct Direction {
        std::filesystem::path to;
        std::map<std::string, std::string> seen;
    };

    void look(Direction& direction, const FolderScan& files, bool whole, double at);
    void carry(const Change& change, const std::function<void(const std::filesystem::path&)>& between);
    static FolderScan read(const std::filesystem::path& folder, bool pluginFiles);

    std::filesystem::path selvarinSide_;
    std::filesystem::path lightroomSide_;
    Options options_;
    Direction toLightroom_;
    Direction toSelvarin_;
    std::vector<Change> changes_;
    std::size_t looks_ = 0;
    std::mt19937 random_;
};

}  // namespace selvarin::lightroom::testing
