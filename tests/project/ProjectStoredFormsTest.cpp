// The stored bytes of the project-side records: a shot of the visual
// selection, a scene anchor of the grouping triage and the last-opened
// project preference.
#include "platform/JsonTree.h"
#include "project/GroupingSceneTriage.h"
#include "project/StartupProjectTarget.h"
#include "project/VisualSelection.h"

#include "model/StoredForms.h"

namespace selvarin {
namespace {

using namespace test;
using platform::JsonWriteOptions;

// Gives each of the eight fields a value other than its default, so a field lost in writing cannot
// pass for an unset one. The index 3 and the group number 2 differ as well, which would show the
// two swapped.
VisualSelection::Shot shot() {
    VisualSelection::Shot s;
    s.index = 3;
    s.groupNumber = 2;
    s.groupID = fixedId(5);
    s.shotID = fixedId(6);
    s.assetIDs = {fixedId(7), fixedId(8)};
    s.representativeID = fixedId(7);
    s.review = ReviewState::hold;
    s.protectedDecision = true;
    return s;
}

// The signature bytes fall by one per place, so a moved or missing byte shows. The expected text
// lists 192 of them, from 255 - 0 = 255 down to 255 - 191 = 64, all within the range of a byte.
GroupingSceneAnchor anchor() {
    GroupingSceneAnchor a;
    a.groupID = fixedId(5);
    a.shotID = fixedId(6);
    a.shotIndex = 3;
    for (std::size_t i = 0; i < a.signature.rgb.size(); ++i) a.signature.rgb[i] = static_cast<std::uint8_t>(255 - i);
    // All 64 bits set must come out as 18446744073709551615. A signed 64-bit integer cannot hold
    // that number and a double rounds it to 18446744073709551616, so the case fails if the hash is
    // written through either.
    a.signature.differenceHash = 0xFFFFFFFFFFFFFFFFULL;
    a.signature.meanLuma = 2.0;
    return a;
}

// The target has its own encode and decoded functions, so the coder is built from that pair and
// not from recordCoder as for a shot.
Coder<StartupProjectTarget> targetCoder() {
    return {[](const StartupProjectTarget& t) { return t.encode(); }, StartupProjectTarget::decoded};
}

// Both shot cases use this one set, because a default shot still writes all eight keys: empty
// lists, zeros and nil IDs are stored, not left out.
const std::set<std::string> kShotKeys{"index",  "groupNumber",      "groupID", "shotID",
                                      "assetIDs", "representativeID", "review", "protectedDecision"};
const std::set<std::string> kTargetKeys{"version", "projectID", "grantID", "path"};

// The texts are compared as bytes, so their form matters: keys stand in alphabetical order at both
// levels, the whole number 2.0 is written as 2, and each slash of the target's path is written
// with a backslash before it. The raw strings keep that backslash as it stands. The last case
// expects version 7 to be written as given and not replaced by 1.
std::vector<StoredFormCase> projectCases() {
    return {
        storedForm("Shot", shot(), recordCoder<VisualSelection::Shot>(JsonWriteOptions::platformDefault()),
                   R"json({"assetIDs":["00000007-0000-4000-8000-000000000007","00000008-0000-4000-8000-000000000008"],"groupID":"00000005-0000-4000-8000-000000000005","groupNumber":2,"index":3,"protectedDecision":true,"representativeID":"00000007-0000-4000-8000-000000000007","review":"hold","shotID":"00000006-0000-4000-8000-000000000006"})json",
                   kShotKeys),
        storedForm("Shot_Default", VisualSelection::Shot{}, recordCoder<VisualSelection::Shot>(),
                   R"json({"assetIDs":[],"groupID":"00000000-0000-0000-0000-000000000000","groupNumber":0,"index":0,"protectedDecision":false,"representativeID":"00000000-0000-0000-0000-000000000000","review":"unreviewed","shotID":"00000000-0000-0000-0000-000000000000"})json",
                   kShotKeys),
        storedForm("GroupingSceneAnchor", anchor(), plainRecordCoder<GroupingSceneAnchor>(),
                   R"json({"groupID":"00000005-0000-4000-8000-000000000005","shotID":"00000006-0000-4000-8000-000000000006","shotIndex":3,"signature":{"differenceHash":18446744073709551615,"meanLuma":2,"rgb":[255,254,253,252,251,250,249,248,247,246,245,244,243,242,241,240,239,238,237,236,235,234,233,232,231,230,229,228,227,226,225,224,223,222,221,220,219,218,217,216,215,214,213,212,211,210,209,208,207,206,205,204,203,202,201,200,199,198,197,196,195,194,193,192,191,190,189,188,187,186,185,184,183,182,181,180,179,178,177,176,175,174,173,172,171,170,169,168,167,166,165,164,163,162,161,160,159,158,157,156,155,154,153,152,151,150,149,148,147,146,145,144,143,142,141,140,139,138,137,136,135,134,133,132,131,130,129,128,127,126,125,124,123,122,121,120,119,118,117,116,115,114,113,112,111,110,109,108,107,106,105,104,103,102,101,100,99,98,97,96,95,94,93,92,91,90,89,88,87,86,85,84,83,82,81,80,79,78,77,76,75,74,73,72,71,70,69,68,67,66,65,64]}})json",
                   {"groupID", "shotID", "shotIndex", "signature"}),
        storedForm("StartupProjectTarget", StartupProjectTarget{1, fixedId(1), fixedId(2), "/home/u/Shoot"},
                   targetCoder(),
                   R"json({"grantID":"00000002-0000-4000-8000-000000000002","path":"\/home\/u\/Shoot","projectID":"00000001-0000-4000-8000-000000000001","version":1})json",
                   kTargetKeys),
        storedForm("StartupProjectTarget_OtherVersion", StartupProjectTarget{7, fixedId(1), fixedId(2), ""},
                   targetCoder(),
                   R"json({"grantID":"00000002-0000-4000-8000-000000000002","path":"","projectID":"00000001-0000-4000-8000-000000000001","version":7})json",
                   kTargetKeys),
    };
}

INSTANTIATE_TEST_SUITE_P(Project, StoredForm, ::testing::ValuesIn(projectCases()), storedFormName);

}  // namespace
}  // namespace selvarin
