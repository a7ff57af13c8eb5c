/*
 * Computes SHA-256 digests of memory and of files, as raw bytes or lower-case hex. A hasher takes
 * any number of update calls and then one finish, and the one-shot functions follow that same
 * sequence. The OpenSSL context lives in a heap-allocated State owned by the hasher, which keeps
 * OpenSSL's types out of the header.
 */
#include "platform/Sha256.h"

#include "platform/Error.h"
#include "platform/PosixError.h"
#include "platform/UniqueFd.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace selvarin::platform {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    bool finished = false;
};

Sha256::Sha256() : state_(new State) {
    state_->context = EVP_MD_CTX_new();
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run for an object whose constructor throws, so both allocations
        // are released here; EVP_MD_CTX_free accepts null.
        EVP_MD_CTX_free(state_->context);
        delete state_;
        throw Error("SHA-256を初期化できませんでした");
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(state_->context);
    delete state_;
}

void Sha256::update(const void* data, std::size_t size) {
    if (state_->finished) throw Error("SHA-256: update after finish");
    if (size == 0) return;
    if (EVP_DigestUpdate(state_->context, data, size) != 1) throw Error("SHA-256を計算できませんでした");
}

Sha256Digest Sha256::finish() {
    if (state_->finished) throw Error("SHA-256: finished twice");
    // Set before the final call, so a finish that failed cannot be retried either.
    state_->finished = true;
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size()) {
        throw Error("SHA-256を計算できませんでした");
    }
    return digest;
}

std::string Sha256::finishHex() {
    const auto digest = finish();
    return hexLower(digest.data(), digest.size());
}

std::string hexLower(const std::uint8_t* data, std::size_t size) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: 0xAF gives index 10, 'a', then index 15, 'f'.
        out += hex[data[i] >> 4];
        out += hex[data[i] & 0x0F];
    }
    return out;
}

std::string sha256Hex(std::string_view bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finishHex();
}

std::string sha256HexOfFile(const std::filesystem::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) throw PosixError::fromErrno("open " + path.string());
    Sha256 hasher;
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count < 0) {
            // A signal interrupted the read before any data came; the same read is tried again.
            if (errno == EINTR) continue;
            throw PosixError::fromErrno("read " + path.string());
        }
        // Zero means end of file; a short read is no end, and just its `count` bytes are hashed.
        if (count == 0) break;
        hasher.update(buffer.data(), static_cast<std::size_t>(count));
    }
    return hasher.finishHex();
}

}  // namespace selvarin::platform
