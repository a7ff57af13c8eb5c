// The most heap a call holds at once on the calling thread: every block it
// allocates there (through malloc or new, in our code or in a library) and
// has not yet freed counts, through the sanitizer allocator's hooks. Only
// where the test binary runs under AddressSanitizer; `available()` says.
// One measurement at a time per thread; the hooks are installed once.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

extern "C" {
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                                    void (*)(const volatile void*));
}

namespace selvarin::testing {

class HeapPeak {
public:
    static bool available() { return __sanitizer_install_malloc_and_free_hooks != nullptr; }

    // Runs `call` and gives the peak of the bytes it held (0 without the hooks).
    template <class Call>
    static std::size_t of(Call&& call) {
        if (!install()) {
            std::forward<Call>(call)();
            return 0;
        }
        auto meter = std::make_unique<Meter>();
        active() = meter.get();
        struct Disarm {
            ~Disarm() { active() = nullptr; }
        } disarm;
        std::forward<Call>(call)();
        active() = nullptr;
        return meter->overflow ? SIZE_MAX : meter->peak;
    }

private:
    // Open addressing over the live blocks; a full table makes the result
    // "too much" rather than a guess.
    struct Meter {
        static constexpr std::size_t kSlots = 1u << 17;
        struct Slot {
            std::uintptr_t block = 0;
            std::size_t size = 0;
        };
        Slot slots[kSlots];
        std::size_t live = 0;
        std::size_t peak = 0;
        std::size_t used = 0;
        bool overflow = false;

        static std::size_t home(std::uintptr_t block) { return (block >> 4) * 0x9E3779B97F4A7C15ull >> 47; }
        void add(std::uintptr_t block, std::size_t size) {
            if (used + 1 >= kSlots / 2) {
                overflow = true;
                return;
            }
            std::size_t i = home(block) % kSlots;
            while (slots[i].block != 0 && slots[i].block != block) i = (i + 1) % kSlots;
            if (slots[i].block == 0) ++used;
            slots[i] = {block, size};
            live += size;
            peak = std::max(peak, live);
        }
        void remove(std::uintptr_t block) {
            std::size_t i = home(block) % kSlots;
            while (slots[i].block != 0) {
                if (slots[i].block == block) {
                    live -= slots[i].size;
                    // Backward-shift deletion keeps every other block findable.
                    std::size_t hole = i;
                    for (std::size_t j = (i + 1) % kSlots; slots[j].block != 0; j = (j + 1) % kSlots) {
                        const std::size_t want = home(slots[j].block) % kSlots;
                        const bool between = hole <= j ? (want > hole && want <= j) : (want > hole || want <= j);
                        if (between) continue;
                        slots[hole] = slots[j];
                        hole = j;
                    }
                    slots[hole] = {};
                    --used;
                    return;
                }
                i = (i + 1) % kSlots;
            }
        }
    };

    static Meter*& active() {
        thread_local Meter* meter = nullptr;
        return meter;
    }
    static void onMalloc(const volatile void* block, std::size_t size) {
        if (Meter* m = active()) m->add(reinterpret_cast<std::uintptr_t>(block), size);
    }
    static void onFree(const volatile void* block) {
        if (Meter* m = active()) m->remove(reinterpret_cast<std::uintptr_t>(block));
    }
    static bool install() {
        if (!available()) return false;
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
        return installed;
    }
};

}  // namespace selvarin::testing
