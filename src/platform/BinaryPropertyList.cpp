/*
 * Writes a PreferenceValue tree as a binary property list and reads one back. The encoder first
 * flattens the tree into numbered nodes, then writes the objects, the table of their offsets and
 * the trailer, because the reference width depends on the number of nodes. The decoder goes the
 * other way: it checks the trailer and the offset table, then follows references recursively from
 * the top object. Malformed input, or text that is not UTF-8, ends in a PropertyListError, and the
 * decoder also limits depth, object count and payload size.
 */
#include "platform/BinaryPropertyList.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace selvarin::platform {
namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;
// Nesting deeper than this is refused, which bounds the decoder's stack.
constexpr int kMaxDepth = 512;

// ---- UTF-8 and UTF-16 -------------------------------------------------------

// The UTF-16 code units of the UTF-8 text `text`; throws for text that is not UTF-8.
std::u16string utf16From(std::string_view text) {
    std::u16string out;
    // Enough for any text, since no UTF-8 sequence yields more code units than it has bytes.
    out.reserve(text.size());
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    while (i < text.size()) {
        const unsigned lead = byteAt(i);
        std::uint32_t point = 0;
        std::size_t length = 0;
        // The smallest code point that needs this length. It rejects overlong forms: C0 80 decodes
        // to 0, which is below 0x80.
        std::uint32_t least = 0;
        if (lead < 0x80) {
            point = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            point = lead & 0x1F;
            length = 2;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            point = lead & 0x0F;
            length = 3;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            point = lead & 0x07;
            length = 4;
            least = 0x10000;
        } else {
            throw PropertyListError("property list: text is not UTF-8");
        }
        // Must come before the loop, which reads the continuation bytes without a bounds check.
        if (text.size() - i < length) throw PropertyListError("property list: text is not UTF-8");
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned next = byteAt(i + k);
            if ((next & 0xC0) != 0x80) throw PropertyListError("property list: text is not UTF-8");
            point = (point << 6) | (next & 0x3F);
        }
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            throw PropertyListError("property list: text is not UTF-8");
        }
        // Points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, giving
        // D83D and DE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(point));
        }
        i += length;
    }
    return out;
}

// Does not check the point itself; the decoder passes only joined surrogate pairs or units outside
// the surrogate range. U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

// ---- Encoder ----------------------------------------------------------------

void appendBigEndian(std::string& out, std::uint64_t value, unsigned size) {
    // The test decrements i after comparing, so the unsigned index runs from size - 1 down to 0
    // and then stops.
    for (unsigned i = size; i-- > 0;) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The fewest of 1, 2, 4 or 8 bytes that hold `value`.
unsigned bytesFor(std::uint64_t value) {
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFFu) return 4;
    return 8;
}

void appendInteger(std::string& out, std::int64_t value) {
    // Negative values take eight bytes, as the format reads them signed only there.
    const unsigned size = value < 0 ? 8 : bytesFor(static_cast<std::uint64_t>(value));
    // The low four bits hold the base-two logarithm of the size: 300 needs two bytes and is
    // written as 11 01 2C.
    out.push_back(static_cast<char>(0x10 | std::countr_zero(size)));
    appendBigEndian(out, static_cast<std::uint64_t>(value), size);
}

// Counts up to 14 fit in the marker byte. From 15 on the low bits are all set and an integer
// object follows: 20 ASCII characters start with 5F 10 14.
void appendHeader(std::string& out, unsigned kind, std::uint64_t count) {
    if (count < 15) {
        out.push_back(static_cast<char>((kind << 4) | count));
        return;
    }
    out.push_back(static_cast<char>((kind << 4) | 0x0F));
    appendInteger(out, static_cast<std::int64_t>(count));
}

// One object of the list: a value, or the text of a dictionary key.
struct Node {
    // Exactly one of the two pointers is set. Both point into the caller's tree, which must stay
    // unchanged while it is being encoded.
    const PreferenceValue* value = nullptr;
    const std::string* key = nullptr;
    std::vector<std::size_t> children;  // an array's elements; a dictionary's keys, then its values
};

// An object's position in nodes_ is its reference number and its position in the offset table.
// nodes_ is not cleared, so an encoder serves one call of encode().
class Encoder {
public:
    std::string encode(const PreferenceValue& top) {
        add(top);
        // The width must hold the highest index, not the count: 256 nodes still use one byte, 257
        // use two. add() has stored at least one node, so the subtraction cannot wrap.
        const unsigned refSize = bytesFor(nodes_.size() - 1);
        std::string out(kMagic);
        std::vector<std::uint64_t> offsets;
        offsets.reserve(nodes_.size());
        for (const Node& node : nodes_) {
            offsets.push_back(out.size());
            write(out, node, refSize);
        }
        const std::uint64_t tableOffset = out.size();
        // Objects are appended in order, so the last offset is the largest and sets the width for
        // the whole table.
        const unsigned offsetSize = bytesFor(offsets.back());
        for (const std::uint64_t offset : offsets) appendBigEndian(out, offset, offsetSize);
        // The trailer is 32 bytes: six zero bytes, two widths, then three eight-byte numbers.
        // decode() reads the same positions counted from the end.
        out.append(6, '\0');
        out.push_back(static_cast<char>(offsetSize));
        out.push_back(static_cast<char>(refSize));
        appendBigEndian(out, nodes_.size(), 8);
        // The top object is number 0 because add() stores it before anything else.
        appendBigEndian(out, 0, 8);
        appendBigEndian(out, tableOffset, 8);
        return out;
    }

private:
    // Stores the value ahead of its descendants and returns its index. Equal values or keys are
    // not merged; each gets a node of its own.
    std::size_t add(const PreferenceValue& value) {
        const std::size_t index = nodes_.size();
        nodes_.push_back(Node{&value, nullptr, {}});
        // Collected locally because the recursive calls may reallocate nodes_, which would leave a
        // reference to this node dangling. The list is moved in by index at the end.
        std::vector<std::size_t> children;
        if (const auto* array = value.ifArray()) {
            for (const auto& element : *array) children.push_back(add(element));
        } else if (const auto* dictionary = value.ifDictionary()) {
            // Keys are numbered first and values in a second pass over the same order, so key i
            // belongs to value i. For {"a": 1, "b": 2} as the top object, the children are 1, 2
            // for the keys and 3, 4 for the values.
            for (const auto& [key, member] : *dictionary) {
                children.push_back(nodes_.size());
                nodes_.push_back(Node{nullptr, &key, {}});
            }
            for (const auto& [key, member] : *dictionary) children.push_back(add(member));
        }
        nodes_[index].children = std::move(children);
        return index;
    }

    static void writeString(std::string& out, const std::string& text) {
        // Pure ASCII, including empty text, is stored one byte per character. Anything else
        // becomes big-endian UTF-16, whose count is in code units: "é" is written as 61 00 E9.
        bool ascii = true;
        for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            appendHeader(out, 0x5, text.size());
            out += text;
            return;
        }
        const std::u16string units = utf16From(text);
        appendHeader(out, 0x6, units.size());
        for (const char16_t unit : units) appendBigEndian(out, unit, 2);
    }

    static void write(std::string& out, const Node& node, unsigned refSize) {
        if (node.key) {
            writeString(out, *node.key);
            return;
        }
        const PreferenceValue& value = *node.value;
        switch (value.type()) {
        case PreferenceValue::Type::boolean:
            out.push_back(*value.ifBool() ? '\x09' : '\x08');
            break;
        case PreferenceValue::Type::integer:
            appendInteger(out, *value.ifInteger());
            break;
        case PreferenceValue::Type::real:
            out.push_back('\x23');
            appendBigEndian(out, std::bit_cast<std::uint64_t>(*value.ifDouble()), 8);
            break;
        case PreferenceValue::Type::string:
            writeString(out, *value.ifString());
            break;
        case PreferenceValue::Type::data: {
            const auto& data = *value.ifData();
            appendHeader(out, 0x4, data.size());
            out.append(reinterpret_cast<const char*>(data.data()), data.size());
            break;
        }
        case PreferenceValue::Type::array:
            appendHeader(out, 0xA, node.children.size());
            for (const std::size_t child : node.children) appendBigEndian(out, child, refSize);
            break;
        case PreferenceValue::Type::dictionary:
            // The children hold keys and values together, while the header counts entries.
            appendHeader(out, 0xD, node.children.size() / 2);
            for (const std::size_t child : node.children) appendBigEndian(out, child, refSize);
            break;
        }
    }

    std::vector<Node> nodes_;
};

// ---- Decoder ----------------------------------------------------------------

[[noreturn]] void malformed(const char* what) {
    throw PropertyListError(std::string("property list: ") + what);
}

// Works on a view that must outlive decode(). Sizes and offsets come from the input, so they are
// checked before the bytes they describe are read.
class Decoder {
public:
    explicit Decoder(std::string_view bytes) : bytes_(bytes) {}

    PreferenceValue decode() {
        // The minimum length also keeps the subtraction of the trailer size below from wrapping.
        if (bytes_.size() < kMagic.size() + kTrailerSize || bytes_.substr(0, kMagic.size()) != kMagic) {
            malformed("not a binary property list");
        }
        const std::uint64_t trailer = bytes_.size() - kTrailerSize;
        const unsigned offsetSize = byteAt(trailer + 6);
        refSize_ = byteAt(trailer + 7);
        const std::uint64_t count = unsignedAt(trailer + 8, 8);
        const std::uint64_t top = unsignedAt(trailer + 16, 8);
        tableOffset_ = unsignedAt(trailer + 24, 8);
        if (offsetSize < 1 || offsetSize > 8 || refSize_ < 1 || refSize_ > 8) malformed("bad trailer");
        if (count == 0 || top >= count) malformed("bad trailer");
        // Dividing the room by the entry size avoids an overflowing product. With six bytes
        // between table and trailer and two-byte entries, a count above 3 is refused, so the
        // resize below is bounded by the input's size.
        if (tableOffset_ <= kMagic.size() || tableOffset_ > trailer || (trailer - tableOffset_) / offsetSize < count) {
            malformed("bad offset table");
        }
        offsets_.resize(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            offsets_[i] = unsignedAt(tableOffset_ + i * offsetSize, offsetSize);
            // With each offset kept between the magic and the table, object() can read a marker
            // byte without another check.
            if (offsets_[i] < kMagic.size() || offsets_[i] >= tableOffset_) malformed("object outside the list");
        }
        active_.assign(count, false);
        return object(top, 0);
    }

private:
    unsigned byteAt(std::uint64_t at) const { return static_cast<unsigned char>(bytes_[at]); }

    // Reads a big-endian number of at most eight bytes. It checks no bounds; callers do that
    // first.
    std::uint64_t unsignedAt(std::uint64_t at, unsigned size) const {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i) value = (value << 8) | byteAt(at + i);
        return value;
    }

    // Fails unless `size` bytes from `at` lie before the offset table.
    void need(std::uint64_t at, std::uint64_t size) const {
        // Compares by subtraction because at + size could wrap for a huge size taken from the
        // input.
        if (at > tableOffset_ || tableOffset_ - at < size) malformed("object runs past its end");
    }

    // Charged for each visit, not for each stored object, so a small list whose references repeat
    // the same objects many times still reaches the limit. The byte total never passes its
    // maximum, so the subtraction cannot wrap.
    void spend(std::uint64_t payload) {
        if (++objects_ > kMaxDecodedObjects || payload > kMaxDecodedBytes - payloadBytes_) {
            malformed("too large once decoded");
        }
        payloadBytes_ += static_cast<std::size_t>(payload);
    }

    // The count of a string, data or container object whose marker is at
    // `at`; `cursor` is left at its first byte of content.
    std::uint64_t countAt(std::uint64_t at, std::uint64_t& cursor) const {
        const unsigned low = byteAt(at) & 0x0F;
        cursor = at + 1;
        // Low bits of 15 announce an integer object with the real count: for 5F 10 14 the count is
        // 20 and the cursor ends three bytes after the marker.
        if (low != 0x0F) return low;
        need(cursor, 1);
        const unsigned marker = byteAt(cursor);
        if ((marker >> 4) != 0x1 || (marker & 0x0F) > 3) malformed("bad length");
        const unsigned size = 1u << (marker & 0x0F);
        need(cursor + 1, size);
        const std::uint64_t count = unsignedAt(cursor + 1, size);
        cursor += 1 + size;
        return count;
    }

    // The caller has already checked that the reference bytes exist; this makes sure the index
    // fits offsets_ and active_.
    std::uint64_t reference(std::uint64_t at) const {
        const std::uint64_t index = unsignedAt(at, refSize_);
        if (index >= offsets_.size()) malformed("reference to no object");
        return index;
    }

    // Keys go through object(), so they are charged and depth-checked like any other value.
    std::string text(std::uint64_t index, int depth) {
        PreferenceValue value = object(index, depth);
        const std::string* string = value.ifString();
        if (!string) malformed("dictionary key is not a string");
        return *string;
    }

    PreferenceValue object(std::uint64_t index, int depth) {
        if (depth > kMaxDepth) malformed("nested too deeply");
        // Set only for containers still being read, so a cycle is caught while two siblings may
        // share one object.
        if (active_[index]) malformed("an object contains itself");
        const std::uint64_t at = offsets_[index];
        const unsigned marker = byteAt(at);
        const unsigned kind = marker >> 4;
        const unsigned low = marker & 0x0F;
        std::uint64_t cursor = at + 1;
        // Every case ends in a return or in malformed(), which does not return, so none falls into
        // the next.
        switch (kind) {
        case 0x0:
            spend(0);
            if (marker == 0x08) return PreferenceValue(false);
            if (marker == 0x09) return PreferenceValue(true);
            malformed("null or fill object");
        case 0x1: {
            spend(0);
            if (low > 4) malformed("bad integer");
            const unsigned size = 1u << low;
            need(cursor, size);
            // Integers of one, two or four bytes are unsigned: 10 FF is 255, not -1. Only the
            // eight-byte form below can be negative.
            if (size <= 4) return PreferenceValue(static_cast<std::int64_t>(unsignedAt(cursor, size)));
            if (size == 8) return PreferenceValue(static_cast<std::int64_t>(unsignedAt(cursor, 8)));
            const std::uint64_t high = unsignedAt(cursor, 8);
            const auto value = static_cast<std::int64_t>(unsignedAt(cursor + 8, 8));
            // A 16-byte integer is accepted only if its upper half merely extends the sign of the
            // lower. 2^63 has a zero upper half but a lower half that reads as negative, so it is
            // refused.
            if (high != (value < 0 ? std::numeric_limits<std::uint64_t>::max() : 0)) malformed("integer too large");
            return PreferenceValue(value);
        }
        case 0x2:
            spend(0);
            if (low == 2) {
                need(cursor, 4);
                return PreferenceValue(
                    static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(unsignedAt(cursor, 4)))));
            }
            if (low == 3) {
                need(cursor, 8);
                return PreferenceValue(std::bit_cast<double>(unsignedAt(cursor, 8)));
            }
            malformed("bad real");
        case 0x4: {
            const std::uint64_t count = countAt(at, cursor);
            need(cursor, count);
            spend(count);
            const auto* first = reinterpret_cast<const std::uint8_t*>(bytes_.data() + cursor);
            return PreferenceValue(PreferenceValue::Data(first, first + count));
        }
        case 0x5: {
            const std::uint64_t count = countAt(at, cursor);
            need(cursor, count);
            spend(count);
            std::string out(bytes_.substr(cursor, count));
            for (const char c : out) {
                if (static_cast<unsigned char>(c) >= 0x80) malformed("ASCII string holds another byte");
            }
            return PreferenceValue(std::move(out));
        }
        case 0x6: {
            const std::uint64_t count = countAt(at, cursor);
            // Limits count before it is doubled, so the product below cannot wrap.
            if (count > tableOffset_) malformed("object runs past its end");
            need(cursor, count * 2);
            // Charges the worst case: one unit gives at most three bytes of UTF-8, and a surrogate
            // pair gives four for its two units.
            spend(count * 3);
            std::string out;
            out.reserve(count);
            for (std::uint64_t i = 0; i < count; ++i) {
                const auto unit = static_cast<std::uint32_t>(unsignedAt(cursor + 2 * i, 2));
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (i + 1 == count) malformed("lone surrogate");
                    const auto next = static_cast<std::uint32_t>(unsignedAt(cursor + 2 * (i + 1), 2));
                    if (next < 0xDC00 || next > 0xDFFF) malformed("lone surrogate");
                    // Joins the pair into one point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600. The extra increment skips the second half.
                    appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                    ++i;
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    malformed("lone surrogate");
                } else {
                    appendUtf8(out, unit);
                }
            }
            return PreferenceValue(std::move(out));
        }
        case 0xA:
        case 0xD: {
            const std::uint64_t count = countAt(at, cursor);
            const std::uint64_t references = kind == 0xD ? 2 : 1;
            if (count > tableOffset_) malformed("object runs past its end");
            // Covers the whole reference list at once, two references for each dictionary entry,
            // so array() and dictionary() read it without further checks.
            need(cursor, count * references * refSize_);
            spend(0);
            // Marked before any child is read and cleared afterwards, so that only a reference
            // back to an enclosing container fails. After an exception the mark stays, but the
            // decoder is discarded with it.
            active_[index] = true;
            PreferenceValue result = kind == 0xA ? PreferenceValue(array(cursor, count, depth))
                                                 : PreferenceValue(dictionary(cursor, count, depth));
            active_[index] = false;
            return result;
        }
        default:
            malformed("a date, UID or set cannot be a preference");
        }
    }

    PreferenceValue::Array array(std::uint64_t cursor, std::uint64_t count, int depth) {
        PreferenceValue::Array out;
        out.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i) out.push_back(object(reference(cursor + i * refSize_), depth + 1));
        return out;
    }

    // All key references come first, then all value references: with two entries and one-byte
    // references, the keys are at cursor and cursor + 1, the values at cursor + 2 and cursor + 3.
    // If a key occurs twice, the later value replaces the earlier one.
    PreferenceValue::Dictionary dictionary(std::uint64_t cursor, std::uint64_t count, int depth) {
        PreferenceValue::Dictionary out;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::string key = text(reference(cursor + i * refSize_), depth + 1);
            PreferenceValue value = object(reference(cursor + (count + i) * refSize_), depth + 1);
            out.insert_or_assign(std::move(key), std::move(value));
        }
        return out;
    }

    std::string_view bytes_;
    std::vector<std::uint64_t> offsets_;
    std::vector<bool> active_;
    unsigned refSize_ = 1;
    std::uint64_t tableOffset_ = 0;
    std::size_t objects_ = 0;
    std::size_t payloadBytes_ = 0;
};

}  // namespace

std::string encodeBinaryPropertyList(const PreferenceValue& value) { return Encoder().encode(value); }

// A new decoder for each call starts with empty marks and zero counters, which decode() does not
// reset in full.
PreferenceValue decodeBinaryPropertyList(std::string_view bytes) { return Decoder(bytes).decode(); }

}  // namespace selvarin::platform
