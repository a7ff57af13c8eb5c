// SHA-256 over OpenSSL's EVP interface. A Sha256 object is one running digest:
// not for concurrent use, but independent objects may run on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace selvarin::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // Ends the digest; the object must not be updated afterwards.
    Sha256Digest finish();
    std::string finishHex();  // 64 lower-case hex digits

private:
    struct State;
    State* state_;
};

std::string hexLower(const std::uint8_t* data, std::size_t size);
std::string sha256Hex(std::string_view bytes);

// Reads the file at `path` in chunks and gives its digest in lower-case hex.
// Touches the disk; throws PosixError.
std::string sha256HexOfFile(const std::filesystem::path& path);

}  // namespace selvarin::platform
