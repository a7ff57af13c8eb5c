// The face review's records, read back from the support folder and from the
// agent, one chosen by the first byte: the face report, one photo's review,
// one face, the eye evidence, the source stamp and a face-cull proposal, in
// the platform coder's dates as their files keep them. Oracle: any bytes
// decode or are refused with the program's own error; what decodes survives
// its own encoding, byte for byte.
#include "FuzzSupport.h"

#include "faces/FaceCullProposal.h"
#include "faces/FaceReviewRecords.h"
#include "faces/FaceReviewReport.h"

using namespace selvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes = fuzz::text(data + 1, size - 1);
    const platform::JsonCoding coding = platform::JsonCoding::platformDefault();
    switch (data[0] % 6) {
    case 0: fuzz::recordRoundTrip<FaceReviewReport>(bytes, coding); break;
    case 1: fuzz::recordRoundTrip<FaceAssetReview>(bytes, coding); break;
    case 2: fuzz::recordRoundTrip<FaceReviewFace>(bytes, coding); break;
    case 3: fuzz::recordRoundTrip<EyeEvidence>(bytes, coding); break;
    case 4: fuzz::recordRoundTrip<FaceSourceStamp>(bytes, coding); break;
    case 5: fuzz::recordRoundTrip<FaceCullProposal>(bytes, coding); break;
    }
    return 0;
}
