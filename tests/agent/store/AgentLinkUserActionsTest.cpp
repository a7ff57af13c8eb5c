// The user's two agent actions on the store: allowing a photo library (the
// folder question, the add with its refusals) and exporting the agent package
// (the link folder first, the folder question, the export off the main
// thread, the outcome in the status line or the error message).
#include "agent/store/AgentOpenRig.h"

#include "agent/CullingAgentPackage.h"
#include "platform/Folders.h"
#include "platform/JsonTree.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
namespace package = CullingAgentPackage;
using json = nlohmann::json;

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AgentLinkUserActions : public testing::AgentOpenRig {
protected:
    // The store's one pending folder question, answered with `folder` (none: cancelled).
    std::string answerFolderQuestion(std::optional<fs::path> folder) {
        EXPECT_EQ(base.hooks.folderRequests.size(), 1u);
        if (base.hooks.folderRequests.empty()) return {};
        auto request = std::move(base.hooks.folderRequests.back());
        base.hooks.folderRequests.clear();
        request.chosen(std::move(folder));
        pump();
        return request.message;
    }
    std::vector<std::string> storedLibraries() {
        std::vector<std::string> out;
        for (const AgentStoredLibrary& stored : AgentPhotoLibraryStore::stored(libraries)) out.push_back(stored.path);
        return out;
    }
    void shipPackage() {
        fs::create_directories(base.resources);
        fs::copy(platform::Folders::resourceFolder() / package::kResourceFolder,
                 base.resources / package::kResourceFolder, fs::copy_options::recursive);
    }
    // Exports into `parent` through the store and gives the error message (none: it succeeded).
    std::optional<std::string> exportInto(const fs::path& parent) {
        store->core().setErrorMessage(std::nullopt);
        agent().exportCullingAgentPlugin();
        EXPECT_EQ(answerFolderQuestion(parent), package::kPanelMessage);
        return errorMessage();
    }

    testing::TempFolder destination;
};

TEST_F(AgentLinkUserActions, APhotoLibraryIsAddedFromTheFolderQuestionAndItsRefusalsAreShown) {
    agent().chooseAgentPhotoLibrary();
    EXPECT_EQ(answerFolderQuestion(std::nullopt), AgentPhotoLibraryStore::kPanelMessage);
    EXPECT_TRUE(storedLibraries().empty()) << "a cancelled question adds nothing";
    const std::string before = agent().agentStatus();
    EXPECT_EQ(before, AgentLinkSwitch::kOnStatus);

    agent().chooseAgentPhotoLibrary();
    answerFolderQuestion(library.path());
    EXPECT_EQ(storedLibraries(), std::vector<std::string>{library.path().string()});
    EXPECT_EQ(agent().agentStatus(), AgentPhotoLibraryStore::kAddedStatus);
    EXPECT_FALSE(errorMessage());

    // A folder reached through a link is refused with the link's own text; nothing is stored.
    const fs::path linked = destination.path() / "linked";
    fs::create_symlink(library.path(), linked);
    agent().chooseAgentPhotoLibrary();
    answerFolderQuestion(linked);
    EXPECT_EQ(errorMessage(), SelvarinAgentFailure::invalid().message());
    EXPECT_EQ(storedLibraries().size(), 1u);

    // Sixteen stored: a seventeenth is refused, the list unchanged.
    for (int i = 1; i < 16; ++i) {
        const fs::path folder = destination.path() / ("library-" + std::to_string(i));
        fs::create_directories(folder);
        AgentPhotoLibraryStore::add(folder, libraries);
    }
    const fs::path extra = destination.path() / "one-more";
    fs::create_directories(extra);
    store->core().setErrorMessage(std::nullopt);
    agent().chooseAgentPhotoLibrary();
    answerFolderQuestion(extra);
    EXPECT_EQ(errorMessage(), SelvarinAgentFailure::invalid().message());
    EXPECT_EQ(storedLibraries().size(), 16u);
}

class AgentLinkUserActionsUnlinked : public AgentLinkUserActions {
protected:
    AgentLinkUserActionsUnlinked() { connectAtSetUp = false; }
};

TEST_F(AgentLinkUserActionsUnlinked, WithoutALinkFolderThePackageIsNotExportedAndNoFolderIsAsked) {
    shipPackage();
    ASSERT_TRUE(agent().linkSwitch().agentFolderPath().empty());
    agent().exportCullingAgentPlugin();
    EXPECT_EQ(errorMessage(), package::kNoLinkFolderMessage);
    EXPECT_TRUE(base.hooks.folderRequests.empty());
}

TEST_F(AgentLinkUserActions, ThePackageIsExportedNamingTheLinkFolderAndNeverOverAnExistingOne) {
    shipPackage();
    agent().exportCullingAgentPlugin();
    EXPECT_EQ(answerFolderQuestion(std::nullopt), package::kPanelMessage);
    EXPECT_TRUE(fs::is_empty(destination.path())) << "a cancelled question writes nothing";
    EXPECT_FALSE(errorMessage());

    ASSERT_EQ(exportInto(destination.path()), std::nullopt);
    const fs::path published = destination.path() / package::kPublishedName;
    EXPECT_EQ(agent().agentStatus(), package::exportedStatus(published));
    char* real = ::realpath(chosen.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string linkReal(real);
    ::free(real);
    EXPECT_EQ(platform::parseJson(readText(published / package::kConnection)), (json{{"folder", linkReal}}));

    // A second export finds the package there and leaves it alone.
    const std::string status = agent().agentStatus();
    EXPECT_EQ(exportInto(destination.path()), StorageFailure::conflict().message());
    EXPECT_EQ(agent().agentStatus(), status);
}

TEST_F(AgentLinkUserActions, ThePackageNeverGoesIntoTheOpenPhotoFolderOrTheApplicationsOwn) {
    shipPackage();
    const fs::path shoot = shootIn("Wedding");
    allowLibrary(library.path());
    json request = openEnvelope(candidateOf("Wedding"));
    ASSERT_EQ(answer(request).value("ok", false), true);
    ASSERT_EQ(settled(request.at("id")).at("phase"), "completed");

    for (const fs::path& refused : {shoot, base.resources}) {
        EXPECT_EQ(exportInto(refused), AccessFailure::invalidPath().message()) << refused;
        EXPECT_FALSE(fs::exists(refused / package::kPublishedName));
    }
}

}  // namespace
}  // namespace selvarin
