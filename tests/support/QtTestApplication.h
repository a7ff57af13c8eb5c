// A QApplication for one test, on the offscreen platform, with the
// application's font set up as the real program does.
#pragma once

#include "app/SelvarinApp.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace selvarin::testing {

class QtTest : public ::testing::Test {
protected:
    void SetUp() override {
        application_ = std::make_unique<QApplication>(argc_, argv_);
        app::applyJapaneseFont(*application_);
    }
    void TearDown() override { application_.reset(); }

    QApplication& application() { return *application_; }

private:
    int argc_ = 1;
    char name_[16] = "selvarin_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

}  // namespace selvarin::testing
