// The stop flag of one external keep-copy run, shared by the application
// (which sets it when the user stops the run) and the run (which asks it
// before each file and during each copy). Identity tells one run's flag from
// another's: a late report of an old run carries a flag that is no longer the
// current one. Safe for concurrent use: a lock guards the flag, which only
// goes from false to true.
#pragma once

#include <mutex>

namespace selvarin {

class ExternalCopyCancellation {
public:
    void cancel() {
        const std::lock_guard guard(lock_);
        value_ = true;
    }
    bool isCancelled() const {
        const std::lock_guard guard(lock_);
        return value_;
    }

private:
    mutable std::mutex lock_;
    bool value_ = false;
};

}  // namespace selvarin
