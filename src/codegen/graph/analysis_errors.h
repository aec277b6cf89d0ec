#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zav::codegen {

enum class AnalysisErrorKind : int32_t {
  UnresolvedCall = 0,
  MissingJumpTable = 1,
  JumpTargetOutOfBounds = 2,
  DiscontinuousFunction = 3,
  UnimplementedInsn = 4,
};

// The kind's name as the report prints it; "Unknown" for any other value.
std::string_view AnalysisErrorKindName(AnalysisErrorKind kind);

struct AnalysisError {
  AnalysisErrorKind kind = AnalysisErrorKind::UnresolvedCall;
  uint32_t address = 0;       // what the error is about
  uint32_t from_address = 0;  // the instruction referring to it; 0 when none
  std::string message;
};

// The analysis errors of one guest executable, in the order added.
class AnalysisErrors {
 public:
  void Add(AnalysisErrorKind kind, uint32_t address, uint32_t from_address, std::string message);
  void Add(AnalysisErrorKind kind, uint32_t address, std::string message);
  // How many entries have the kind.
  size_t Count(AnalysisErrorKind kind) const;
  // Logs the entries grouped by kind, at error level; nothing when empty.
  void PrintReport() const;

  const std::vector<AnalysisError>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<AnalysisError> entries_;
};

}  // namespace zav::codegen
