// A help centre host for tests: busy flags to set, the error message and the
// pages asked for recorded, and a browser that can be told to refuse.
#pragma once

#include "help/HelpCentreHost.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin::testing {

class FakeHelpCentreHost final : public HelpCentreHost {
public:
    bool isFileOperationRunning() const override { return fileOperationRunning; }
    bool isOpeningProject() const override { return openingProject; }
    void setErrorMessage(std::string message) override { errorMessage = std::move(message); }
    bool openWebPage(const std::string& url) override {
        opened.push_back(url);
        return browserOpens;
    }
    std::optional<std::string> supportContactAddress() const override { return contactAddress; }

    bool fileOperationRunning = false;
    bool openingProject = false;
    bool browserOpens = true;
    std::optional<std::string> contactAddress = "https://support.selvarin.jp/contact";
    std::optional<std::string> errorMessage;
    std::vector<std::string> opened;
};

}  // namespace selvarin::testing
