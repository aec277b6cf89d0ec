/*
 * Turns two lists of lines into one script of Same, Removed and Added ops, appended to the
 * caller's vector. line_diff works through a stack of ranges: it strips the common prefix and
 * suffix, splits what is left at lines unique on both sides, and hands a range without such lines
 * to the Myers search. The ops carry no line numbers, so they must come out strictly in text
 * order: Same and Removed step through the old lines, Same and Added through the new.
 */
#include <algorithm>
#include <unordered_map>

#include "diff/diff.h"

namespace installer {

namespace {

using Lines = std::span<const std::string_view>;

// Past either limit myers() gives up and writes its range as wholly removed, then added. The
// distance limit also bounds memory: distances 0 to 2000 keep 2001 * 2001 diagonals, about 32 MB
// of int64_t.
constexpr int64_t kMaxDistance = 2000;
constexpr int64_t kMaxWork = 50'000'000;

void emit(std::vector<DiffOp>& ops, DiffOp op, size_t count) { ops.insert(ops.end(), count, op); }

struct Anchor {
  size_t old_index;
  size_t new_index;
};

// Lines that occur exactly once in each middle, in old-index order.
std::vector<Anchor> collect_anchors(Lines a, Lines b) {
  struct Seen {
    size_t old_count = 0;
    size_t old_index = 0;
    size_t new_count = 0;
    size_t new_index = 0;
  };
  std::unordered_map<std::string_view, Seen> seen;
  seen.reserve(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    Seen& s = seen[a[i]];
    ++s.old_count;
    s.old_index = i;
  }
  for (size_t j = 0; j < b.size(); ++j) {
    const auto it = seen.find(b[j]);
    if (it == seen.end()) continue;
    ++it->second.new_count;
    it->second.new_index = j;
  }
  std::vector<Anchor> anchors;
  for (const auto& [line, s] : seen) {
    if (s.old_count == 1 && s.new_count == 1) anchors.push_back({s.old_index, s.new_index});
  }
  // The map yields its entries in no useful order, and longest_chain depends on rising old
  // indices.
  std::sort(anchors.begin(), anchors.end(),
            [](const Anchor& x, const Anchor& y) { return x.old_index < y.old_index; });
  return anchors;
}

// The longest run of anchors whose new indices increase (patience sorting).
std::vector<Anchor> longest_chain(const std::vector<Anchor>& anchors) {
  // tops[p] is the anchor with the smallest new index that ends a rising run of length p + 1, so
  // the new indices along tops rise and can be binary searched. For new indices 2, 0, 1, 3 the 0
  // replaces the 2, then 1 and 3 extend the run, and following predecessor back from the last top
  // gives 0, 1, 3.
  std::vector<size_t> tops;
  std::vector<ptrdiff_t> predecessor(anchors.size(), -1);
  for (size_t i = 0; i < anchors.size(); ++i) {
    const auto pile = std::lower_bound(tops.begin(), tops.end(), anchors[i].new_index,
                                       [&](size_t top, size_t wanted) { return anchors[top].new_index < wanted; });
    const auto position = static_cast<size_t>(pile - tops.begin());
    if (position > 0) predecessor[i] = static_cast<ptrdiff_t>(tops[position - 1]);
    if (pile == tops.end()) {
      tops.push_back(i);
    } else {
      *pile = i;
    }
  }
  std::vector<Anchor> chain;
  for (ptrdiff_t i = tops.empty() ? -1 : static_cast<ptrdiff_t>(tops.back()); i >= 0; i = predecessor[i]) {
    chain.push_back(anchors[i]);
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Myers' greedy O(ND) search with a copy of the diagonals kept for each
// distance (only diagonals -d..d), so the script can be traced back.
void myers(Lines a, Lines b, std::vector<DiffOp>& ops) {
  const auto n = static_cast<int64_t>(a.size());
  const auto m = static_cast<int64_t>(b.size());
  const int64_t max_d = std::min(n + m, kMaxDistance);
  const int64_t offset = max_d + 1;
  // Diagonals run from -max_d to max_d, and the search also reads one beyond each end, hence the 3
  // and the offset of max_d + 1.
  std::vector<int64_t> v(static_cast<size_t>(2 * max_d + 3), 0);
  const auto at = [&](int64_t k) -> int64_t& { return v[static_cast<size_t>(k + offset)]; };
  std::vector<std::vector<int64_t>> trace;
  int64_t found = -1;
  for (int64_t d = 0; d <= max_d && found < 0; ++d) {
    for (int64_t k = -d; k <= d; k += 2) {
      // Diagonal k is x - y. It is reached by an added line from k + 1 or a removed line from k -
      // 1, whichever got further in the old lines; a tie takes the removal. The trace back below
      // repeats this exact test, or it would follow another path.
      const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
      int64_t x = down ? at(k + 1) : at(k - 1) + 1;
      int64_t y = x - k;
      while (x < n && y < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) {
        ++x;
        ++y;
      }
      at(k) = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
    trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    // With 100,000 lines in total the search stops after distance 501, the first whose product
    // exceeds 50 million.
    if (found < 0 && d * (n + m) > kMaxWork) break;
  }
  if (found < 0) {
    emit(ops, DiffOp::Removed, a.size());
    emit(ops, DiffOp::Added, b.size());
    return;
  }
  std::vector<DiffOp> reversed;
  int64_t x = n;
  int64_t y = m;
  for (int64_t d = found; d > 0; --d) {
    const std::vector<int64_t>& previous = trace[static_cast<size_t>(d - 1)];
    const auto was = [&](int64_t k) { return previous[static_cast<size_t>(k + d - 1)]; };
    const int64_t k = x - y;
    const bool down = k == -d || (k != d && was(k - 1) < was(k + 1));
    const int64_t prev_k = down ? k + 1 : k - 1;
    const int64_t prev_x = was(prev_k);
    const int64_t prev_y = prev_x - prev_k;
    // step_x is where the edit of this distance landed; the matches after it lie between step_x
    // and x. Walking backwards, those come first, then the edit itself.
    const int64_t step_x = down ? prev_x : prev_x + 1;
    for (; x > step_x; --x, --y) reversed.push_back(DiffOp::Same);
    reversed.push_back(down ? DiffOp::Added : DiffOp::Removed);
    x = prev_x;
    y = prev_y;
  }
  // What remains at distance 0 is the run of matches from the very start, where x equals y.
  for (; x > 0; --x) reversed.push_back(DiffOp::Same);
  ops.insert(ops.end(), reversed.rbegin(), reversed.rend());
}

// A piece of work on the explicit stack: diff old [a0, a1) against new
// [b0, b1), or emit `same` common lines.
struct Task {
  size_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  size_t same = 0;
  bool diff = false;
};

}  // namespace

void line_diff(Lines old_lines, Lines new_lines, std::vector<DiffOp>& ops) {
  // Sub-ranges between anchors are diffed again from the start; the stack
  // replaces recursion so that deep nesting costs no call stack.
  std::vector<Task> stack = {{0, old_lines.size(), 0, new_lines.size(), 0, true}};
  while (!stack.empty()) {
    const Task task = stack.back();
    stack.pop_back();
    if (!task.diff) {
      emit(ops, DiffOp::Same, task.same);
      continue;
    }
    size_t a0 = task.a0, a1 = task.a1, b0 = task.b0, b1 = task.b1;
    size_t prefix = 0;
    while (a0 + prefix < a1 && b0 + prefix < b1 && old_lines[a0 + prefix] == new_lines[b0 + prefix]) ++prefix;
    a0 += prefix;
    b0 += prefix;
    // The bounds use the a0 and b0 already moved past the prefix, so no line is counted in both:
    // old "x" against new "x", "x" gives prefix 1 and suffix 0.
    size_t suffix = 0;
    while (a1 - suffix > a0 && b1 - suffix > b0 && old_lines[a1 - suffix - 1] == new_lines[b1 - suffix - 1]) ++suffix;
    a1 -= suffix;
    b1 -= suffix;
    emit(ops, DiffOp::Same, prefix);

    const Lines a = old_lines.subspan(a0, a1 - a0);
    const Lines b = new_lines.subspan(b0, b1 - b0);
    if (a.empty() || b.empty()) {
      emit(ops, DiffOp::Removed, a.size());
      emit(ops, DiffOp::Added, b.size());
      emit(ops, DiffOp::Same, suffix);
      continue;
    }
    const std::vector<Anchor> chain = longest_chain(collect_anchors(a, b));
    if (chain.empty()) {
      myers(a, b, ops);
      emit(ops, DiffOp::Same, suffix);
      continue;
    }
    // Pushed in reverse: the tasks run gap, anchor, gap, anchor, ..., gap.
    stack.push_back({.same = suffix});
    size_t end_a = a1, end_b = b1;
    // The last task pushed is the first to run, so the suffix goes in first and the leading gap
    // last. Gaps leave out their anchors, so each new range is smaller than this one and the loop
    // ends.
    for (size_t i = chain.size(); i-- > 0;) {
      const size_t anchor_a = a0 + chain[i].old_index;
      const size_t anchor_b = b0 + chain[i].new_index;
      stack.push_back({anchor_a + 1, end_a, anchor_b + 1, end_b, 0, true});
      stack.push_back({.same = 1});
      end_a = anchor_a;
      end_b = anchor_b;
    }
    stack.push_back({a0, end_a, b0, end_b, 0, true});
  }
}

}  // namespace installer
