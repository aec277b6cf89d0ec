#pragma once

#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "contains_in_order.h"
#include "corvane/presentation.h"

namespace corvane::testing {

// Sends std::cerr, and with it the whole presentation, into a string for
// the length of a test, and shuts the presentation down afterwards.
class CapturedStderr : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = std::cerr.rdbuf(captured_.rdbuf()); }
  void TearDown() override {
    ui::Shutdown();
    std::cerr.rdbuf(previous_);
  }

  // What has been written so far; safe while a spinner thread writes.
  std::string Text() {
    try {
      ui::OutputLock lock;
      return captured_.str();
    } catch (const std::logic_error&) {
      return captured_.str();
    }
  }

 private:
  std::ostringstream captured_;
  std::streambuf* previous_ = nullptr;
};

}  // namespace corvane::testing
