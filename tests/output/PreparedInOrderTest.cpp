#include "output/PreparedInOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace selvarin {
namespace {

using namespace std::chrono_literals;

// An item that counts how many of its kind are alive, as a prepared copy
// holds a temporary file until it is placed or dropped.
struct Counted {
    std::size_t index = 0;
    std::shared_ptr<std::atomic<int>> alive;

    Counted(std::size_t i, std::shared_ptr<std::atomic<int>> counter) : index(i), alive(std::move(counter)) {
        ++*alive;
    }
    Counted(Counted&& other) noexcept : index(other.index), alive(std::move(other.alive)) {}
    Counted& operator=(Counted&&) = delete;
    ~Counted() {
        if (alive) --*alive;
    }
};

struct Shape {
    std::size_t count;
    std::size_t window;
    int workers;
    friend void PrintTo(const Shape& s, std::ostream* os) {
        *os << s.count << "Items" << s.window << "Ahead" << s.workers << "Workers";
    }
};

class PreparedInOrderShapes : public ::testing::TestWithParam<Shape> {};

// Whatever the number of workers and however long each preparation takes,
// the run gets item i at its i-th take, and no preparation starts more than
// the window ahead of what the run has taken.
TEST_P(PreparedInOrderShapes, TheRunTakesEveryItemInOrderAndTheWorkStaysWithinTheWindow) {
    const Shape shape = GetParam();
    auto alive = std::make_shared<std::atomic<int>>(0);
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> overran{false};
    std::vector<std::size_t> got;
    {
        PreparedInOrder<Counted> ahead(
            "test.prepared-in-order", shape.count, shape.window, shape.workers,
            [&](std::size_t index, const std::function<bool()>&) {
                // The run's own count may lag its take by one.
                if (index > taken.load() + shape.window) overran = true;
                std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>((index * 7919) % 900)));
                return Counted(index, alive);
            });
        for (std::size_t i = 0; i < shape.count; ++i) {
            const Counted item = ahead.take(i);
            got.push_back(item.index);
            taken = i + 1;
            EXPECT_LE(ahead.started(), i + 1 + shape.window) << "after take " << i;
            if (i % 3 == 0) std::this_thread::sleep_for(200us);  // the run is slower now and then
        }
    }
    std::vector<std::size_t> expected(shape.count);
    for (std::size_t i = 0; i < shape.count; ++i) expected[i] = i;
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(overran);
    EXPECT_EQ(alive->load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PreparedInOrderShapes,
                         ::testing::Values(Shape{0, 3, 2}, Shape{1, 3, 2}, Shape{25, 1, 1}, Shape{25, 3, 2},
                                           Shape{25, 8, 4}, Shape{4, 10, 6}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             return std::to_string(info.param.count) + "Items" + std::to_string(info.param.window) +
                                    "Ahead" + std::to_string(info.param.workers) + "Workers";
                         });

// A preparation that fails is the run's failure at that item's turn: the
// items before it come whole, and the failure is not thrown early.
TEST(PreparedInOrder, AFailedPreparationIsThrownAtItsOwnTurn) {
    auto alive = std::make_shared<std::atomic<int>>(0);
    {
        PreparedInOrder<Counted> ahead("test.prepared-in-order", 6, 3, 2,
                                       [&](std::size_t index, const std::function<bool()>&) {
                                           if (index == 2) throw std::runtime_error("disk full at 2");
                                           return Counted(index, alive);
                                       });
        std::this_thread::sleep_for(5ms);  // let the workers reach the failing item first
        EXPECT_EQ(ahead.take(0).index, 0u);
        EXPECT_EQ(ahead.take(1).index, 1u);
        try {
            ahead.take(2);
            FAIL() << "the failed item was handed out";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "disk full at 2");
        }
        // The run stops here; what was prepared past the failure is dropped.
    }
    EXPECT_EQ(alive->load(), 0);
}

TEST(PreparedInOrder, ItemsAreTakenOnlyInOrder) {
    auto alive = std::make_shared<std::atomic<int>>(0);
    PreparedInOrder<Counted> ahead("test.prepared-in-order", 3, 2, 1,
                                   [&](std::size_t index, const std::function<bool()>&) { return Counted(index, alive); });
    EXPECT_THROW(ahead.take(1), std::logic_error);
    EXPECT_EQ(ahead.take(0).index, 0u);
    EXPECT_THROW(ahead.take(0), std::logic_error);
    EXPECT_THROW(ahead.take(3), std::logic_error);
}

// A run that stops (an error, a crash of the test's making) before taking
// everything: the workers see `stopped`, no preparation starts afterwards,
// and every item prepared but not taken is destroyed before the run goes on.
TEST(PreparedInOrder, GoingAwayStopsTheWorkersAndDropsWhatWasNotTaken) {
    auto alive = std::make_shared<std::atomic<int>>(0);
    std::atomic<int> gaveUp{0};
    std::atomic<std::size_t> startedAfterStop{0};
    std::atomic<std::size_t> entered{0};
    std::atomic<bool> stopping{false};
    {
        PreparedInOrder<Counted> ahead(
            "test.prepared-in-order", 100, 4, 3, [&](std::size_t index, const std::function<bool()>& stopped) {
                if (stopping) ++startedAfterStop;
                ++entered;
                if (index >= 2) {
                    // A long preparation that gives up once the run has gone.
                    const auto until = std::chrono::steady_clock::now() + 10s;
                    while (!stopped()) {
                        if (std::chrono::steady_clock::now() > until) throw std::runtime_error("never stopped");
                        std::this_thread::sleep_for(1ms);
                    }
                    ++gaveUp;
                    throw std::runtime_error("stopped");
                }
                return Counted(index, alive);
            });
        EXPECT_EQ(ahead.take(0).index, 0u);
        // Item 1 waits, prepared, for a take that never comes; items 2 to 4 are under way.
        // A worker hands itself an item before it calls the preparation, so the
        // wait is for the five calls themselves, not only for the five handed out.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while ((entered.load() < 5 || alive->load() < 1) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(ahead.started(), 5u);
        EXPECT_EQ(alive->load(), 1);
        stopping = true;
    }
    EXPECT_EQ(alive->load(), 0);
    EXPECT_GE(gaveUp.load(), 1);
    EXPECT_EQ(startedAfterStop.load(), 0u);
}

}  // namespace
}  // namespace selvarin
