#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "codegen/isa/analysis_decoder.h"
#include "codegen/graph/entry_table.h"
#include "codegen/graph/exception_info.h"
#include "codegen/graph/jump_table.h"

namespace zav::codegen {

// Who added a function; a higher value outranks a lower one.
enum class FunctionAuthority : uint8_t {
  kGapFill = 0,
  kDiscovered = 1,
  kVtable = 2,
  kHelper = 3,
  kPdata = 4,
  kConfig = 5,
  kImport = 6,
};

// "gap_fill", "discovered", ... "import"; "unknown" for any other value.
std::string_view AuthorityName(FunctionAuthority authority);

enum class FunctionState : uint8_t {
  kRegistered = 0,  // added, blocks not yet discovered
  kDiscovered = 1,  // blocks known
  kSealed = 2,      // final; only sealed functions are emitted
};

// A run of code that belongs to a function.
struct FunctionBlock {
  uint32_t start = 0;
  uint32_t size = 0;
};

// A branch whose target is not yet tied to a label or a function.
struct UnresolvedJump {
  uint32_t from = 0;  // the branch instruction
  uint32_t target = 0;
  bool is_call = false;  // bl or bcl
  bool is_conditional = false;
};

class FunctionNode;
struct EmitContext;

struct ImportCallTarget {
  uint32_t address = 0;
  std::string name;
};

// What a call or tail call reaches: a function of the graph, an import, or a
// bare address. The graph itself only creates the first form.
using CallTarget = std::variant<FunctionNode*, ImportCallTarget, uint32_t>;

struct CallEdge {
  uint32_t from = 0;  // the branch instruction
  CallTarget target;
};

// The record of one guest function. Created and owned by a FunctionGraph.
class FunctionNode {
 public:
  // Named "sub_XXXXXXXX" after the address, registered, with nothing recorded.
  FunctionNode(uint32_t address, uint32_t size, FunctionAuthority authority);
  FunctionNode(const FunctionNode&) = delete;
  FunctionNode& operator=(const FunctionNode&) = delete;

  // Discovered, and either an import or with blocks and no waiting jumps.
  bool canSeal() const;
  // Whether the address lies in the function's range and, once blocks are
  // known, in one of them; pdata and config functions own their whole range.
  bool contains(uint32_t address) const;
  // Adds the address as a label when the function contains it.
  bool tryAddInternalLabel(uint32_t address);
  void addCall(uint32_t from, CallTarget target);
  void addTailCall(uint32_t from, CallTarget target);
  // Every target becomes a label (0 included), then the table is kept.
  void addJumpTable(JumpTable table);

  // Takes over what block discovery found (replacing earlier blocks,
  // instructions and labels), grows `size` to cover every block.
  void discover(std::vector<FunctionBlock>&& found_blocks,
                std::vector<const DecodedInstruction*>&& found_instructions,
                std::vector<uint32_t>&& found_labels);
  void discoverAsImport();
  // Sorts the blocks, merges overlapping and adjacent ones and seals.
  // Callers check canSeal first.
  void seal();
  // Turns every waiting jump to `other`'s entry into a tail call to it.
  // Nothing happens for a null `other` or a sealed function.
  bool tryResolveAgainst(FunctionNode* other);

  // The C++ definition of the function (empty for an import): the hook
  // declarations, the head with the register locals the body names, and
  // every instruction translated by its builder.
  std::string emitCpp(const EmitContext& context) const;
  // The same definition into `out`, replacing what it held; a buffer that
  // serves many functions keeps its room from one to the next.
  void emitCpp(const EmitContext& context, std::string& out) const;

  uint32_t address;
  uint32_t size;
  std::string name;
  FunctionAuthority authority;
  FunctionState state = FunctionState::kRegistered;
  bool share_registers = false;
  std::vector<FunctionBlock> blocks;
  // Into the context's DecodedRegions, in address order.
  std::vector<const DecodedInstruction*> instructions;
  // Ascending, each once.
  std::vector<uint32_t> labels;
  // Adds the address to `labels` unless it is there.
  void addLabel(uint32_t label);
  std::vector<CallEdge> calls;
  std::vector<CallEdge> tail_calls;
  std::vector<JumpTable> jump_tables;
  std::vector<UnresolvedJump> unresolved;
  ExceptionInfo exception_info;

 private:
  friend class FunctionGraph;

  void addEdge(std::vector<CallEdge>& list, uint32_t from, CallTarget target);
  bool inBlock(uint32_t address) const;

  // Entries of the functions whose edges point at this node, so that the
  // graph can retarget them before it destroys the node.
  std::vector<uint32_t> referrers_;
};

// How a branch target relates to the branching function.
enum class BranchTargetKind : uint8_t {
  kInternalLabel = 0,
  kFunction = 1,
  kImport = 2,
  kUnknown = 3,
};

// The kind of a branch to `target`, given the function whose entry it is
// (`entry`, or null) and the function holding the branch (`branching`, or
// null); `self_kind` is reported for a branch to the branching function's own
// entry.
BranchTargetKind ClassifyBranchTarget(const FunctionNode* entry, const FunctionNode* branching, uint32_t target,
                                      BranchTargetKind self_kind);

struct FunctionChunk {
  uint32_t start = 0;
  uint32_t size = 0;
};

// The function database of one guest executable: owns every node, finds
// nodes by entry or by any address inside them, and settles competing
// claims on an entry address by authority.
class FunctionGraph {
 public:
  FunctionGraph() = default;
  FunctionGraph(FunctionGraph&&) = default;
  FunctionGraph& operator=(FunctionGraph&&) = default;
  FunctionGraph(const FunctionGraph&) = delete;
  FunctionGraph& operator=(const FunctionGraph&) = delete;

  // The node that now stands at the address (never null). An existing node
  // of equal or higher authority is kept untouched; a weaker one is replaced
  // by a blank node. Jumps that wait for the address resolve against it.
  FunctionNode* addFunction(uint32_t address, uint32_t size, FunctionAuthority authority);
  // addFunction, then a non-empty name is given to whichever node stands there.
  FunctionNode* addNamedFunction(uint32_t address, uint32_t size, FunctionAuthority authority,
                                 std::string_view name);
  FunctionNode* addImportFunction(uint32_t address, std::string_view name);
  // Destroys the node. Edges of other functions that pointed at it are
  // turned into bare-address targets.
  bool removeFunction(uint32_t address);
  void registerChunk(uint32_t start, uint32_t size);

  FunctionNode* getFunction(uint32_t address);
  const FunctionNode* getFunction(uint32_t address) const;
  bool hasFunction(uint32_t address) const;
  bool isImport(uint32_t address) const;
  // The node with the nearest entry at or below the address, when it
  // contains the address; otherwise null.
  FunctionNode* findFunctionContaining(uint32_t address);
  const FunctionNode* findFunctionContaining(uint32_t address) const;
  std::vector<FunctionNode*> getPendingFunctions();
  // The entries of the nodes still registered (blocks not yet discovered),
  // ascending.
  std::vector<uint32_t> registeredEntries();
  size_t countPendingFunctions() const;
  // `self_kind` is reported for a branch to the branching function's own entry.
  BranchTargetKind classifyBranchTarget(uint32_t target, uint32_t branch_address,
                                        BranchTargetKind self_kind) const;

  // Setters keyed by entry address; without a node there they do nothing.
  void setFunctionName(uint32_t address, std::string name);
  void setExceptionInfo(uint32_t address, ExceptionInfo info);
  void addLabel(uint32_t address, uint32_t label);
  void addCall(uint32_t address, uint32_t from, CallTarget target);
  void addJumpTable(uint32_t address, JumpTable table);

  // Records a branch of `function`: at once as an edge when a node starts at
  // the target, else as a waiting jump. Waiting jumps must be added here (not
  // on the node directly) so that later adds find them.
  void addUnresolvedJumpToFunction(uint32_t function, uint32_t from, uint32_t target,
                                   bool is_call, bool is_conditional);
  // Ties the function's waiting jumps to internal labels or function entries;
  // returns how many it resolved.
  size_t tryResolveFunction(uint32_t address);
  // Seals every node that can be sealed; returns how many.
  size_t sealAllReady();
  // Marks every function inside the extent of an exception handler or
  // funclet as sharing registers; returns how many were newly marked.
  size_t collectExceptionHandlerRanges();

  const std::unordered_map<uint32_t, std::unique_ptr<FunctionNode>>& nodes() const {
    return nodes_;
  }
  const std::map<uint32_t, FunctionNode*>& by_address() const { return by_address_; }
  const std::vector<FunctionChunk>& chunks() const { return chunks_; }
  size_t size() const { return nodes_.size(); }

 private:
  void storeNode(std::unique_ptr<FunctionNode> node);
  void resolveWaitingJumps(FunctionNode* added);
  // Points the edges that reach `dying` at `replacement`, or at the bare
  // address when there is none.
  void retargetEdges(FunctionNode& dying, FunctionNode* replacement);

  std::unordered_map<uint32_t, std::unique_ptr<FunctionNode>> nodes_;
  std::map<uint32_t, FunctionNode*> by_address_;
  // The word-aligned entries of nodes_, for lookups without hashing.
  EntryTable entry_table_;
  // Entries of nodes that were registered when stored, with repeats; those
  // since discovered or removed are dropped by registeredEntries.
  std::vector<uint32_t> registered_;
  std::vector<FunctionChunk> chunks_;
  // Target address -> entries of the functions with a jump waiting for it.
  std::unordered_map<uint32_t, std::vector<uint32_t>> waiting_;
};

}  // namespace zav::codegen
