// What the help centre's pages ask of the application: whether a long file
// operation runs or a project is being opened (their buttons wait for both),
// the error message of the main window, the default browser and the build's
// contact address. The store's
// help slice implements it over the central store and the desktop's URL
// opener; tests give a fake. Main thread only.
#pragma once

#include <optional>
#include <string>

namespace selvarin {

class HelpCentreHost {
public:
    virtual ~HelpCentreHost() = default;

    virtual bool isFileOperationRunning() const = 0;
    virtual bool isOpeningProject() const = 0;
    // Shows `message` as the main window's error message.
    virtual void setErrorMessage(std::string message) = 0;
    // Asks the desktop to open `url` (an https address) in the default
    // browser; false when it reports that it could not.
    virtual bool openWebPage(const std::string& url) = 0;
    // The maker's contact form, as the build sets it; none for a build without one.
    virtual std::optional<std::string> supportContactAddress() const = 0;
};

}  // namespace selvarin
