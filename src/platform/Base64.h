// Base64 (RFC 4648, standard alphabet, padded), as records store raw bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::platform {

std::string base64Encode(const std::uint8_t* data, std::size_t size);
std::string base64Encode(const std::vector<std::uint8_t>& bytes);
std::string base64Encode(std::string_view bytes);
// Strict: padded, no white space, no other characters. Gives none otherwise.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace selvarin::platform
