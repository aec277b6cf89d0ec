// Block discovery: the breadth-first walk over one function's code.

#include "codegen/analysis/function_scanner.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "codegen/image/address_set.h"
#include "codegen/isa/decoded_regions.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

// Addresses are kept in 64 bits so that a window reaching the top of the
// address space never wraps to the bottom.
constexpr uint64_t kAddressSpaceEnd = uint64_t{1} << 32;

// The part of the window whose words the walk's sets hold from the start;
// they grow when a function is larger.
constexpr uint64_t kPresetWindow = 64 * 1024;

// One walk over one function. A queue holds block starts; each is scanned straight ahead until
// something ends the block, and the branches met on the way queue further starts. Blocks may
// overlap, because a scan does not stop at words an earlier block has covered; finish() removes
// the repeated instructions but leaves the blocks as they are. An object serves for a single run,
// since the result is moved out.
class BlockWalk {
 public:
  // With a declared size the window ends there, capped at 2^32: entry 0xFFFFFFF0 with size 0x20
  // ends at 0x100000000. Without one it reaches to the region's end. The store, region and entry
  // set are held by reference and must outlive the walk.
  BlockWalk(const DecodedRegions& store, uint32_t entry, const AddressRange& region,
            const EntrySet& known_entries, uint32_t declared_size,
            const std::unordered_map<uint32_t, JumpTable>* switch_tables)
      : store_(store),
        entry_(entry),
        region_(region),
        known_entries_(known_entries),
        switch_tables_(switch_tables),
        declared_size_(declared_size),
        func_end_(declared_size != 0 ? std::min(RangeEnd(entry, declared_size), kAddressSpaceEnd)
                                     : region.end),
        visited_(entry, std::min<uint64_t>(func_end_ - entry, kPresetWindow)),
        queued_(entry, std::min<uint64_t>(func_end_ - entry, kPresetWindow)) {
    CG_LOG_TRACE("discoverBlocks: entry=0x{:08X} pdataSize={} funcEnd=0x{:08X} region=[0x{:08X}-0x{:08X}]",
                 entry, declared_size, func_end_, region.start, region.end);
  }

  BlockDiscovery run() {
    // A declared size bounds the words the walk usually takes: room for them
    // at once, not a list that grows by copies.
    if (declared_size_ != 0) result_.instructions.reserve(std::min<uint64_t>(declared_size_ / 4, kPresetWindow / 4));
    // The entry is queued directly, not through enqueue(), so it becomes a label only if some
    // branch or table leads back to it.
    queued_.insert(entry_);
    work_.push_back(entry_);
    while (!work_.empty()) {
      const uint32_t start = work_.front();
      work_.pop_front();
      // An earlier block may have run through this start after it was queued. The window is tested
      // here too, because jump table targets are queued without that test.
      if (visited_.contains(start) || !inWindow(start)) continue;
      scanBlock(start);
    }
    finish();
    return std::move(result_);
  }

 private:
  bool inWindow(uint64_t address) const { return address >= entry_ && address < func_end_; }

  // Inside the window and not the entry of another function.
  bool isInternal(uint64_t address) const {
    // The function's own entry may be in the set of known entries; the exception for it keeps a
    // loop back to the first instruction inside the function.
    return inWindow(address) &&
           (address == entry_ || !known_entries_.contains(static_cast<uint32_t>(address)));
  }

  // The label is recorded before the early return, so a branch back into scanned code still gets
  // one. The queued set keeps an address from entering the queue twice.
  void enqueue(uint32_t address) {
    labels_.push_back(address);
    if (visited_.contains(address) || !queued_.insert(address)) return;
    work_.push_back(address);
  }

  // Takes 64 bits so that the address after 0xFFFFFFFC is 2^32, which lies outside the window, and
  // not 0.
  void enqueueIfInternal(uint64_t address) {
    if (isInternal(address)) enqueue(static_cast<uint32_t>(address));
  }

  // On leaving the loop, `a` is one past the last word of the block. A return at 0x1008 in a block
  // from 0x1000 moves it to 0x100C, giving size 12. If the very first address has no instruction,
  // no block is recorded.
  void scanBlock(uint32_t start) {
    uint64_t a = start;
    for (;; a += 4) {
      if (!inWindow(a)) {
        CG_LOG_TRACE("discoverBlocks: 0x{:08X} addr 0x{:08X} outside function (funcEnd=0x{:08X})",
                     entry_, a, func_end_);
        break;
      }
      const auto address = static_cast<uint32_t>(a);
      const DecodedInstruction* instruction = store_.instructionAt(address);
      if (instruction == nullptr) {
        CG_LOG_TRACE("discoverBlocks: 0x{:08X} no instruction at addr, breaking", entry_);
        break;
      }
      visited_.insert(address);
      result_.instructions.push_back(instruction);
      if (instruction->isBranch() && followBranch(*instruction, address)) {
        a += 4;
        break;
      }
      // A word of all zeros or all ones ends the block but still belongs to it.
      if (instruction->memoryWord == 0 || instruction->memoryWord == 0xFFFFFFFF) {
        CG_LOG_TRACE("discoverBlocks: 0x{:08X} block terminator at 0x{:08X}", entry_, address);
        a += 4;
        break;
      }
    }
    if (a > start) result_.blocks.push_back({start, static_cast<uint32_t>(a - start)});
  }

  // Records what the branch at `a` leads to; true when it ends the block.
  bool followBranch(const DecodedInstruction& instruction, uint32_t a) {
    const std::optional<uint32_t> target = instruction.branchTarget;
    const uint64_t next = uint64_t{a} + 4;
    // A call does not end the block, as control comes back to the next word. Every direct call is
    // recorded as an edge, but only a target outside the function is offered as a possible new
    // one. A call without a fixed target leaves no record.
    if (instruction.isCall()) {
      if (target) {
        result_.unresolved.push_back({a, *target, true, false});
        if (!isInternal(*target)) result_.call_targets.push_back(*target);
      }
      return false;
    }
    if (instruction.isBlr()) return true;
    if (instruction.id == insn::kBcctr) {
      // The conditional form can fall through, so the scan goes on and no table is looked for. The
      // unconditional form below ends the block whether a table is found or not.
      if (instruction.isConditionalBranch()) {
        enqueueIfInternal(next);
        return false;
      }
      followJumpTable(a);
      return true;
    }
    if (instruction.isConditionalBranch()) {
      if (target) {
        if (isInternal(*target)) {
          enqueue(*target);
        } else {
          result_.unresolved.push_back({a, *target, false, true});
        }
      }
      // This mainly labels the next address: the scan runs straight on through it, so its queue
      // entry is usually skipped later as visited.
      enqueueIfInternal(next);
      return false;
    }
    if (target) {
      if (isInternal(*target)) {
        enqueue(*target);
      } else {
        // An unconditional jump out of the function; the discovery pass counts such edges as
        // possible tail calls.
        result_.unresolved.push_back({a, *target, false, false});
      }
    }
    return true;
  }

  // A configured table for this address takes precedence, and detection is then not tried. With
  // neither, the block simply ends and no targets are queued.
  void followJumpTable(uint32_t bctr) {
    CG_LOG_TRACE("discoverBlocks: bctr at 0x{:08X} in func 0x{:08X}, funcEnd=0x{:08X}", bctr, entry_,
                 func_end_);
    std::optional<JumpTable> table;
    bool manual = false;
    if (switch_tables_ != nullptr) {
      if (const auto it = switch_tables_->find(bctr); it != switch_tables_->end()) {
        table = it->second;
        manual = true;
        CG_LOG_TRACE("discoverBlocks: using manual jump table at bctr 0x{:08X} with {} targets", bctr,
                     table->targets.size());
      }
    }
    if (!manual) table = detectJumpTable(store_, bctr, region_, entry_, func_end_);
    if (!table) return;
    CG_LOG_TRACE("discoverBlocks: detected jump table at bctr 0x{:08X} with {} targets", bctr,
                 table->targets.size());
    // Stored before the targets are filtered, so the recorded table keeps its zero entries and
    // known function entries; the loop below only decides where the walk goes.
    result_.jump_tables.push_back(*table);
    for (const uint32_t target : table->targets) {
      if (target == 0) continue;
      if (target != entry_ && known_entries_.contains(target)) {
        if (manual) {
          CG_LOG_WARN("discoverBlocks: manual jump table at bctr 0x{:08X} has target 0x{:08X} that is "
                      "registered as a known function entry; dropping it",
                      bctr, target);
        } else {
          CG_LOG_TRACE("discoverBlocks: auto-detected jump table at bctr 0x{:08X} has target 0x{:08X} "
                       "that is a known function entry; dropping it",
                       bctr, target);
        }
        continue;
      }
      // A case beyond the declared end widens the window just far enough for its first
      // instruction: with the end at 0x1100, target 0x1140 moves it to 0x1144. A target outside
      // the region does not widen it; it is still labelled and queued, then dropped by run().
      if (func_end_ <= target && target < region_.end) func_end_ = uint64_t{target} + 4;
      enqueue(target);
    }
  }

  void finish() {
    std::sort(result_.blocks.begin(), result_.blocks.end(),
              [](const FunctionBlock& a, const FunctionBlock& b) { return a.start < b.start; });
    auto& instructions = result_.instructions;
    std::sort(instructions.begin(), instructions.end(),
              [](const DecodedInstruction* a, const DecodedInstruction* b) {
                // Comparing the pointers on equal addresses puts identical ones side by side,
                // which the removal of repeats below depends on.
                return a->address != b->address ? a->address < b->address : a < b;
              });
    instructions.erase(std::unique(instructions.begin(), instructions.end()), instructions.end());
    // The labels in order, each once.
    std::sort(labels_.begin(), labels_.end());
    labels_.erase(std::unique(labels_.begin(), labels_.end()), labels_.end());
    result_.labels = std::move(labels_);
    CG_LOG_TRACE("discoverBlocks: entry=0x{:08X} blocks={} instructions={} labels={}", entry_,
                 result_.blocks.size(), instructions.size(), result_.labels.size());
  }

  const DecodedRegions& store_;
  const uint32_t entry_;
  const AddressRange& region_;
  const EntrySet& known_entries_;
  const std::unordered_map<uint32_t, JumpTable>* switch_tables_;
  const uint32_t declared_size_;
  // Exclusive end of the window, which jump tables may push outwards. It must stay declared before
  // the two address sets, whose initialisers read it.
  uint64_t func_end_;
  std::deque<uint32_t> work_;
  // Addresses whose instruction has been scanned, as opposed to queued_, which holds block starts
  // that were put on the queue.
  AddressSet visited_;
  AddressSet queued_;
  std::vector<uint32_t> labels_;  // repeats allowed; result_.labels once the walk is done
  BlockDiscovery result_;
};

}  // namespace

BlockDiscovery discoverBlocks(const DecodedRegions& store, uint32_t entry, const AddressRange& region,
                              const EntrySet& known_entries, uint32_t declared_size,
                              const std::unordered_map<uint32_t, JumpTable>* switch_tables) {
  return BlockWalk(store, entry, region, known_entries, declared_size, switch_tables).run();
}

}  // namespace zav::codegen
