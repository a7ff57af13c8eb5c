// An agent as the link sees it from outside: it knows the mailbox layout and
// the file formats from their description alone and shares no code with the
// receiver (its own JSON building, UUID text, digest and file handling), so
// that each side catches the other's misreadings. It writes a request as an
// agent does (a temporary name, then a rename into "requests") and reads
// "state.json", "responses" and "jobs". Not for concurrent use.
#pragma once

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace selvarin::testing {

class AgentWireClient {
public:
    using json = nlohmann::json;

    // `chosen`: the folder the user picked for the link.
    explicit AgentWireClient(const std::filesystem::path& chosen) : root_(chosen / "Selvarin-ChatGPT" / "v1") {}

    const std::filesystem::path& root() const { return root_; }

    // "state.json" as the agent reads it; none while it is missing.
    std::optional<json> state() const { return readObject(root_ / "state.json"); }

    // A fresh request id, 8-4-4-4-12 upper-case hexadecimal.
    std::string newID() {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::uniform_int_distribution<int> digit(0, 15);
        std::string out;
        for (int i = 0; i < 32; ++i) {
            if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
            out += hex[digit(random_)];
        }
        return out;
    }

    // An envelope for the session, project and revision that "state.json"
    // publishes now, made at `now` (seconds since 1970) and valid for 60 s.
    json envelope(const std::string& method, const json& arguments, double now) {
        const std::optional<json> status = state();
        if (!status) throw std::runtime_error("no state.json to address a request with");
        return json{{"version", 1},
                    {"id", newID()},
                    {"session", status->at("session")},
                    {"projectID", status->value("projectID", status->at("pinnedProjectID").get<std::string>())},
                    {"revision", status->value("revision", 0)},
                    {"method", method},
                    {"createdAt", now},
                    {"expiresAt", now + 60.0},
                    {"arguments", arguments}};
    }

    // Writes `request` under `name` (its id and ".json" when empty) and gives its bytes.
    std::string send(const json& request, std::string name = {}) {
        if (name.empty()) name = request.at("id").get<std::string>() + ".json";
        const std::string bytes = request.dump();
        sendBytes(bytes, name);
        return bytes;
    }

    void sendBytes(const std::string& bytes, const std::string& name) const {
        const std::filesystem::path temporary = root_ / ("." + name + ".partial");
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        std::filesystem::rename(temporary, root_ / "requests" / name);
    }

    std::optional<json> response(const std::string& id) const { return readObject(root_ / "responses" / (id + ".json")); }
    std::optional<json> jobFile(const std::string& id) const { return readObject(root_ / "jobs" / (id + ".json")); }

    // The digest a response must carry for these request bytes.
    static std::string digestOf(const std::string& bytes) {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int size = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
        std::string out;
        char pair[3];
        for (unsigned int i = 0; i < size; ++i) {
            std::snprintf(pair, sizeof pair, "%02x", digest[i]);
            out += pair;
        }
        return out;
    }

private:
    static std::optional<json> readObject(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        json value = json::parse(text);
        if (!value.is_object()) throw std::runtime_error(file.string() + " is not a JSON object");
        return value;
    }

    std::filesystem::path root_;
    std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace selvarin::testing
