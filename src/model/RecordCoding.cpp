#include "model/RecordCoding.h"

#include "platform/JsonTree.h"

namespace selvarin {

void readRecordBytes(std::string_view bytes, const platform::JsonCoding& coding,
                     const std::function<void(const platform::JsonReader&)>& read) {
    const platform::Json value = platform::parseJson(bytes);
    read(platform::JsonReader(value, coding));
}

}  // namespace selvarin
