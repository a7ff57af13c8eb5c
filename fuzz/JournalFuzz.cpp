// The journals read back after an interruption, one chosen by the first
// byte: the portable-save journal, the external copy journal and the
// recovery plan. What decodes must survive its own encoding.
#include "FuzzSupport.h"

#include "model/ExternalCopyJournal.h"
#include "storage/persistence/PortableSaveJournal.h"
#include "storage/recovery/CatalogRecoveryPlan.h"

using namespace selvarin;

namespace {

template <class T>
void roundTrip(std::string_view bytes) {
    std::optional<T> journal;
    try {
        journal.emplace(T::fromJson(platform::parseJson(bytes)));
    } catch (const platform::JsonDecodeError&) {
        return;
    }
    const std::string encoded = platform::writeJson(journal->toJson(), platform::JsonWriteOptions::compactRecord());
    if (!(T::fromJson(platform::parseJson(encoded)) == *journal))
        fuzz::finding("a decoded journal does not survive its own encoding");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes = fuzz::text(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: roundTrip<PortableSaveJournal>(bytes); break;
    case 1: roundTrip<CatalogRecoveryPlan>(bytes); break;
    case 2: {
        std::optional<ExternalCopyJournal> journal;
        try {
            journal.emplace(decodeExternalCopyJournal(bytes));
        } catch (const platform::JsonDecodeError&) {
            break;
        }
        if (!(decodeExternalCopyJournal(encodeExternalCopyJournal(*journal)) == *journal))
            fuzz::finding("a decoded copy journal does not survive its own encoding");
        break;
    }
    }
    return 0;
}
