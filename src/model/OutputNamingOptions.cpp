#include "model/OutputNamingOptions.h"

#include "platform/JsonTree.h"

namespace selvarin {

platform::Json OutputNamingOptions::toJson(const platform::JsonCoding&) const {
    return platform::Json{{"template", templateText}, {"start", start}, {"digits", digits}, {"increment", increment}};
}

OutputNamingOptions OutputNamingOptions::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    OutputNamingOptions out;
    out.templateText = reader.get<std::string>("template");
    out.start = reader.get<std::int64_t>("start");
    out.digits = reader.get<std::int64_t>("digits");
    out.increment = reader.get<std::int64_t>("increment");
    return out;
}

}  // namespace selvarin
