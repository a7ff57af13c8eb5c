// The bytes of the support diagnostics file (only ever written).
#include "help/SupportDiagnostics.h"

#include "model/StoredForms.h"

namespace selvarin {
namespace {

using namespace test;

// Gives each field set here a value other than its default, so an encoder that dropped or swapped
// one would show in the expected text. The counts agree as well: the reviews (2 + 10 + 5 + 1183)
// and the formats (600 + 600) each add up to the 1200 photos.
SupportDiagnostics diagnostics() {
    SupportDiagnostics d;
    d.appVersion = "1.4.2";
    d.appBuild = 812;
    d.architecture = "x86_64";
    d.systemVersion = "Debian GNU/Linux 12 (bookworm)";
    d.projectOpen = true;
    d.photoCount = 1200;
    d.groupCount = 300;
    d.reviews = {{"hold", 2}, {"keep", 10}, {"reject", 5}, {"unreviewed", 1183}};
    d.formats = {{"arw", 600}, {"jpeg", 600}, {"other", 0}, {"png", 0}, {"tiff", 0}};
    d.storage = "external";
    d.saveState = "saved";
    d.errorPresent = true;
    d.operationRunning = true;
    d.lightroom = "confirmed";
    return d;
}

// The second part of the coder stays empty because nothing reads this form back; the cases compare
// encoded text alone.
Coder<SupportDiagnostics> diagnosticsCoder() {
    return {[](const SupportDiagnostics& d) { return d.encoded(); }, {}};
}

// The first case pins a filled value, the second an untouched one, where empty maps still appear
// as {} and unset texts as "unknown", "off" or "local". The three includes… flags and
// schemaVersion are not set by diagnostics(), yet must appear in both texts.
std::vector<StoredFormCase> helpCases() {
    return {
        storedForm("SupportDiagnostics", diagnostics(), diagnosticsCoder(),
                   R"json({
  "appBuild" : 812,
  "appVersion" : "1.4.2",
  "architecture" : "x86_64",
  "errorPresent" : true,
  "formats" : {
    "arw" : 600,
    "jpeg" : 600,
    "other" : 0,
    "png" : 0,
    "tiff" : 0
  },
  "groupCount" : 300,
  "includesNamesOrPaths" : false,
  "includesPhotos" : false,
  "includesRawErrors" : false,
  "lightroom" : "confirmed",
  "operationRunning" : true,
  "photoCount" : 1200,
  "projectOpen" : true,
  "reviews" : {
    "hold" : 2,
    "keep" : 10,
    "reject" : 5,
    "unreviewed" : 1183
  },
  "saveState" : "saved",
  "schemaVersion" : 1,
  "storage" : "external",
  "systemVersion" : "Debian GNU/Linux 12 (bookworm)"
})json"),
        storedForm("SupportDiagnostics_Default", SupportDiagnostics{}, diagnosticsCoder(),
                   R"json({
  "appBuild" : 0,
  "appVersion" : "unknown",
  "architecture" : "",
  "errorPresent" : false,
  "formats" : {},
  "groupCount" : 0,
  "includesNamesOrPaths" : false,
  "includesPhotos" : false,
  "includesRawErrors" : false,
  "lightroom" : "off",
  "operationRunning" : false,
  "photoCount" : 0,
  "projectOpen" : false,
  "reviews" : {},
  "saveState" : "unknown",
  "schemaVersion" : 1,
  "storage" : "local",
  "systemVersion" : ""
})json"),
    };
}

// ValuesIn copies the cases, so the temporary vector from helpCases() need not outlive this
// statement.
INSTANTIATE_TEST_SUITE_P(Help, StoredForm, ::testing::ValuesIn(helpCases()), storedFormName);

}  // namespace
}  // namespace selvarin
