#pragma once

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

namespace corvane::testing {

// Checks that the pieces occur in the text in this order, without overlap.
inline ::testing::AssertionResult ContainsInOrder(const std::string& text,
                                                  std::initializer_list<std::string> pieces) {
  size_t at = 0;
  for (const std::string& piece : pieces) {
    const size_t found = text.find(piece, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure()
             << "missing (in order) " << ::testing::PrintToString(piece) << " in "
             << ::testing::PrintToString(text);
    }
    at = found + piece.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace corvane::testing
