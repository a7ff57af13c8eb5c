/*
 * Carries the command from the request to the report in three steps. run captures the record and
 * the protected folders and shows the panel; the panel's answer posts the export to the main
 * queue; the posted work writes the file and sets one line of text. The later steps reach the
 * object only through self_, a shared cell that holds its address.
 */
#include "help/SupportDiagnosticsExport.h"

#include "platform/JsonTree.h"

#include <stdexcept>
#include <utility>

namespace selvarin {

SupportDiagnosticsExport::SupportDiagnosticsExport(Services services)
    : services_(std::move(services)), self_(std::make_shared<SupportDiagnosticsExport*>(this)) {
    if (services_.host == nullptr || services_.mainQueue == nullptr) {
        throw std::invalid_argument("SupportDiagnosticsExport needs a host and a main queue");
    }
    // The defaults are filled in once here, so run can use files and system without testing them.
    if (services_.files == nullptr) services_.files = &platform::realFileSystem();
    if (!services_.system) services_.system = [] { return SystemFacts::current(); };
}

// The cell is emptied as well as released, so a callback that holds it locked at this moment finds
// null instead of a dead object.
SupportDiagnosticsExport::~SupportDiagnosticsExport() { *self_ = nullptr; }

DiagnosticsFolderPanel SupportDiagnosticsExport::panel() { return {kPanelTitle, kPanelPrompt, kPanelMessage}; }

std::vector<std::filesystem::path> SupportDiagnosticsExport::protectedFolders(
    const SupportDiagnosticsSource& source) const {
    std::vector<std::filesystem::path> out;
    if (const std::optional<std::filesystem::path> root = services_.host->activeProjectRoot()) out.push_back(*root);
    if (source.externalStorageConfigured) {
        // The shown text is a folder's path, or a sentence when none is known.
        const std::filesystem::path external(services_.host->externalStorageDisplayPath());
        if (external.is_absolute()) out.push_back(external);
    }
    return out;
}

void SupportDiagnosticsExport::run() {
    services_.mainQueue->assertMainThread("SupportDiagnosticsExport::run");
    SupportDiagnosticsHost& host = *services_.host;
    const SupportDiagnosticsSource source = host.diagnosticsSource();
    // The record holds values only, and the source with its project pointer is not carried into
    // the callback. The project may therefore change or close while the panel is up.
    const SupportDiagnostics record = SupportDiagnostics::capture(source, host.informationDictionary(), services_.system());
    std::vector<std::filesystem::path> protecting = protectedFolders(source);
    std::weak_ptr<SupportDiagnosticsExport*> weakSelf = self_;
    host.showFolderPanel(panel(), [weakSelf, record, protecting = std::move(protecting)](
                                      std::optional<std::filesystem::path> folder) {
        if (!folder) return;
        const auto self = weakSelf.lock();
        if (!self || *self == nullptr) return;
        (*self)->services_.mainQueue->post([weakSelf, record, protecting, folder = *folder] {
            // Asked a second time because the command may be destroyed between the post and this
            // run.
            const auto alive = weakSelf.lock();
            if (!alive || *alive == nullptr) return;
            const Services& services = (*alive)->services_;
            try {
                record.exportTo(folder, protecting, *services.files);
            } catch (const std::exception&) {
                // Whatever stopped it, the user is told the same and nothing of the error is kept.
                services.host->setErrorMessage(kFailed);
                return;
            }
            services.host->setActivity(kSaved);
        });
    });
}

}  // namespace selvarin
