// The thread hops of one transfer action: each file step runs on the worker
// and its outcome (its value, or the error it threw) comes back on the main
// queue; the progress the step reports reaches the main queue coalesced, the
// newest report only. Outcomes that arrive after the owner is gone are
// dropped. Build, run and destroy on the main thread; the sinks it gives may
// be called from any thread.
#pragma once

#include "platform/MainQueue.h"
#include "storage/backup/StateBackupFormat.h"
#include "storage/backup/TransferServices.h"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace selvarin {

class TransferSteps {
public:
    // Both must outlive every step started.
    TransferSteps(platform::MainQueue& main, TransferWorker& worker) : main_(main), worker_(worker) {}
    TransferSteps(const TransferSteps&) = delete;
    TransferSteps& operator=(const TransferSteps&) = delete;

    // Runs `work` on the worker, then on the main queue `done` with what it
    // returned (nothing for void) or `failed` with what it threw. `work` must
    // not reach the owner, which may be gone by then.
    template <class Work, class Done, class Failed>
    void run(Work work, Done done, Failed failed) {
        using Result = std::invoke_result_t<Work&>;
        using Stored = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
        std::weak_ptr<int> alive = alive_;
        platform::MainQueue* main = &main_;
        worker_.run([work = std::move(work), done = std::move(done), failed = std::move(failed), alive, main]() mutable {
            auto result = std::make_shared<std::optional<Stored>>();
            std::exception_ptr error;
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    result->emplace();
                } else {
                    result->emplace(work());
                }
            } catch (...) {
                error = std::current_exception();
            }
            main->post([result, error, done = std::move(done), failed = std::move(failed), alive]() mutable {
                if (alive.expired()) return;
                if (error) {
                    failed(error);
                } else if constexpr (std::is_void_v<Result>) {
                    done();
                } else {
                    done(std::move(**result));
                }
            });
        });
    }

    // A sink for a step's progress that shows the newest report with `show`
    // on the main queue. Reports that come while one waits replace it.
    StateMigration::ProgressSink progress(std::function<void(const StateMigration::Progress&)> show) {
        struct Relay {
            std::mutex mutex;
            std::optional<StateMigration::Progress> latest;
            bool posted = false;
        };
        auto relay = std::make_shared<Relay>();
        std::weak_ptr<int> alive = alive_;
        platform::MainQueue* main = &main_;
        return [relay, show = std::move(show), alive, main](const StateMigration::Progress& report) {
            {
                const std::lock_guard lock(relay->mutex);
                relay->latest = report;
                if (relay->posted) return;
                relay->posted = true;
            }
            main->post([relay, show, alive] {
                std::optional<StateMigration::Progress> newest;
                {
                    const std::lock_guard lock(relay->mutex);
                    newest = relay->latest;
                    relay->posted = false;
                }
                if (!alive.expired() && newest) show(*newest);
            });
        };
    }

    // Wraps a dialog's answer so that it is dropped once the owner is gone.
    template <class Answer>
    auto guarded(Answer answer) {
        return [alive = std::weak_ptr<int>(alive_), answer = std::move(answer)](auto&&... args) mutable {
            if (!alive.expired()) answer(std::forward<decltype(args)>(args)...);
        };
    }

private:
    platform::MainQueue& main_;
    TransferWorker& worker_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace selvarin
