/*
 * Builds an XDVDFS volume in memory and then writes it out in one pass. Paths from the description
 * become a tree of nodes, renames are applied, and the layout gives each folder table and file its
 * sector. Field changes come next, because their references need the finished layout; they patch
 * the table bytes or the root's two descriptor fields, not the nodes. The final write therefore
 * puts data where the layout placed it, even when a changed entry points elsewhere. Calling the
 * steps in another order would patch tables that do not exist yet.
 */
#include "writer.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <memory>

namespace xdvdfs_image {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSector = 2048;
constexpr uint64_t kDescriptorSector = 32;
// The fixed part of a table entry: left at 0, right at 2, sector at 4, size at 8, attributes at 12
// and name length at 13. The name follows at 14.
constexpr size_t kEntryHeader = 14;
constexpr std::string_view kMagic = "MICROSOFT*XBOX*MEDIA";

// One file or folder. The pointers own nothing: nodes belong to Image::nodes_, and file points
// into the caller's description. The root is the one node whose parent stays null.
struct Node {
  std::string name;
  bool folder = false;
  const FileSpec* file = nullptr;
  std::vector<Node*> children;
  // Filled by the layout.
  uint64_t sector = 0;
  uint64_t size = 0;  // of the file's data, or of the folder's table
  Node* parent = nullptr;
  size_t entry_offset = 0;  // in the parent's table
  std::string table;
};

using Error = std::unexpected<std::string>;

// Changes ASCII letters only, so the sort order does not depend on the locale and other bytes
// compare as they are.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

void put16(std::string& out, size_t at, uint64_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, size_t at, uint64_t value) {
  put16(out, at, value & 0xFFFF);
  put16(out, at + 2, (value >> 16) & 0xFFFF);
}

// Rounds up: 0 bytes take 0 sectors, 2048 take 1 and 2049 take 2.
uint64_t sectors_of(uint64_t bytes) { return (bytes + kSector - 1) / kSector; }

class Image {
 public:
  // The root is registered as "/", while other entries are keyed without a leading slash, such as
  // "a/b.txt".
  explicit Image(const Description& description) : description_(description) {
    root_ = make("", true);
    by_path_["/"] = root_;
  }

  std::expected<void, std::string> build() {
    // folder_at creates missing parents too, so a folder listed twice, or already made by a deeper
    // path, is no error.
    for (const std::string& folder : description_.folders) {
      if (auto made = folder_at(folder); !made) return Error(made.error());
    }
    for (const FileSpec& file : description_.files) {
      const size_t slash = file.path.rfind('/');
      auto parent = folder_at(slash == std::string::npos ? "" : file.path.substr(0, slash));
      if (!parent) return Error(parent.error());
      if (by_path_.contains(file.path)) return Error("listed twice: " + file.path);
      // Without a slash, npos + 1 wraps to 0 and the whole path becomes the name.
      Node* node = make(file.path.substr(slash + 1), false);
      node->file = &file;
      node->size = file.size;
      add(*parent, node, file.path);
    }
    for (const FieldChange& change : description_.changes) {
      if (change.field != "name") continue;
      Node* node = find(change.path);
      if (node == nullptr || node == root_) return Error("no entry " + change.path + " to rename");
      // Renaming has to precede the layout, since the name decides sort order and entry length.
      // by_path_ keeps the old path, so later changes still address the entry by its listed path.
      node->name = change.reference;
    }
    return layout();
  }

  std::expected<void, std::string> apply_changes() {
    for (const FieldChange& change : description_.changes) {
      if (change.field == "name") continue;
      Node* node = find(change.path);
      if (node == nullptr) return Error("no entry " + change.path);
      uint64_t value = change.number;
      // References read the nodes, which changes never modify, so they yield laid-out values
      // whatever earlier changes did to the tables.
      if (change.by_reference) {
        const Node* other = find(change.reference);
        if (other == nullptr) return Error("no entry " + change.reference);
        // Table positions mean something only within one table, hence the check for a common
        // parent. They are stored in units of 4 bytes: an entry at byte 40 gives 10.
        if (change.field == "sector") value = other->sector;
        else if (change.field == "size") value = other->size;
        else if (other->parent != node->parent) return Error(change.reference + " is in another folder");
        else value = other->entry_offset / 4;
      }
      // The root has no entry in a table; its sector and size go into the volume descriptor.
      if (node == root_) {
        if (change.field == "sector") root_sector_ = value;
        else if (change.field == "size") root_size_ = value;
        else return Error("the root has only a sector and a size");
        continue;
      }
      std::string& table = node->parent->table;
      const size_t at = node->entry_offset;
      if (change.field == "left") put16(table, at, value);
      else if (change.field == "right") put16(table, at + 2, value);
      else if (change.field == "sector") put32(table, at + 4, value);
      else if (change.field == "size") put32(table, at + 8, value);
      else table[at + 12] = static_cast<char>(value);
    }
    return {};
  }

  std::expected<void, std::string> write(const fs::path& out) const {
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    if (!file) return Error("cannot create " + out.string());
    const uint64_t p = description_.partition;
    std::string descriptor(kSector, '\0');
    descriptor.replace(0, kMagic.size(), kMagic);
    put32(descriptor, 20, root_sector_);
    put32(descriptor, 24, root_size_);
    // The second magic ends the sector exactly: 0x7EC is 2028, and 2028 + 20 = 2048.
    descriptor.replace(0x7EC, kMagic.size(), kMagic);
    write_at(file, p + kDescriptorSector * kSector, descriptor);
    for (const Node* folder : folders_) {
      if (!folder->table.empty()) write_at(file, p + folder->sector * kSector, folder->table);
    }
    for (const Node* node : files_) {
      const FileSpec& spec = *node->file;
      const uint64_t start = p + node->sector * kSector;
      if (spec.content == Content::bytes) {
        write_at(file, start, spec.bytes);
      } else if (spec.content == Content::pattern) {
        constexpr size_t kChunk = 1 << 20;
        // Generating 1 MiB at a time bounds the memory used for large files. A file of 2.5 MiB
        // takes two full chunks and one of half a mebibyte.
        for (uint64_t done = 0; done < spec.size; done += kChunk) {
          const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, spec.size - done));
          write_at(file, start + done, pattern_bytes(spec.path, done, n));
        }
      }
    }
    // Closing flushes the buffer, so the check sees late write errors too, and no buffered data
    // can arrive after the resize.
    file.close();
    if (!file) return Error("cannot write " + out.string());
    std::error_code ec;
    // The resize works both ways: it extends the file when the last content is sparse, and cuts it
    // for truncate. Truncating more than the image holds gives size 0 instead of wrapping.
    const uint64_t size = end_ > description_.truncate ? end_ - description_.truncate : 0;
    fs::resize_file(out, size, ec);
    if (ec) return Error("cannot size " + out.string() + ": " + ec.message());
    return {};
  }

 private:
  Node* make(std::string name, bool folder) {
    // Each node is allocated separately, so Node pointers stay valid while nodes_ grows.
    nodes_.push_back(std::make_unique<Node>());
    Node* node = nodes_.back().get();
    node->name = std::move(name);
    node->folder = folder;
    return node;
  }

  void add(Node* parent, Node* node, const std::string& path) {
    node->parent = parent;
    parent->children.push_back(node);
    by_path_[path] = node;
  }

  Node* find(const std::string& path) const {
    const auto it = by_path_.find(path);
    return it == by_path_.end() ? nullptr : it->second;
  }

  // Walks the path from the root, creating folders that are missing. "a/b" looks up "a", then
  // "a/b"; an empty path is the root. One trailing slash is accepted, but a leading or doubled one
  // gives an empty component and fails.
  std::expected<Node*, std::string> folder_at(const std::string& path) {
    Node* folder = root_;
    std::string so_far;
    size_t start = 0;
    while (start < path.size()) {
      size_t slash = path.find('/', start);
      if (slash == std::string::npos) slash = path.size();
      const std::string name = path.substr(start, slash - start);
      if (name.empty()) return Error("empty component in " + path);
      so_far += (so_far.empty() ? "" : "/") + name;
      Node* next = find(so_far);
      if (next == nullptr) {
        next = make(name, true);
        add(folder, next, so_far);
      } else if (!next->folder) {
        return Error(so_far + " is a file");
      }
      folder = next;
      start = slash + 1;
    }
    return folder;
  }

  // A balanced tree over the sorted entries [begin, end), its root first.
  using Children = std::map<const Node*, std::pair<Node*, Node*>>;
  // Takes the middle entry as the subtree's root and recurses into both halves. Five sorted
  // entries 0 to 4 give the preorder 2, 1, 0, 4, 3. An empty range yields null, which is how a
  // missing child is recorded.
  static Node* tree(std::vector<Node*>& sorted, size_t begin, size_t end, std::vector<Node*>& preorder,
                    Children& children) {
    if (begin == end) return nullptr;
    const size_t middle = begin + (end - begin) / 2;
    Node* node = sorted[middle];
    preorder.push_back(node);
    Node* left = tree(sorted, begin, middle, preorder, children);
    Node* right = tree(sorted, middle + 1, end, preorder, children);
    children[node] = {left, right};
    return node;
  }

  // Works in two passes: offsets for all entries first, then the bytes. An entry's children come
  // later in preorder, so their offsets are unknown while it is being placed.
  std::expected<void, std::string> lay_out_table(Node* folder) {
    std::vector<Node*> sorted = folder->children;
    // Sorts a copy, so folder->children keeps insertion order. Names that differ only in case
    // compare equal and keep that order as well.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Node* a, const Node* b) { return upper(a->name) < upper(b->name); });
    std::vector<Node*> preorder;
    Children children;
    tree(sorted, 0, sorted.size(), preorder, children);
    size_t pos = 0;
    for (Node* node : preorder) {
      // The length is stored in one byte, which sets the limit of 255.
      if (node->name.empty() || node->name.size() > 255) return Error("bad name length in a folder");
      const size_t bytes = kEntryHeader + node->name.size();
      // An entry must not cross a sector boundary: one of 20 bytes due at 2040 moves to 2048.
      if (pos % kSector + bytes > kSector) pos += kSector - pos % kSector;
      node->entry_offset = pos;
      // Rounds up to 4 because child offsets are stored divided by 4; an entry of 19 bytes
      // advances by 20.
      pos = (pos + bytes + 3) / 4 * 4;
    }
    if (pos / 4 >= 0xFFFF) return Error("a folder table too large for 16-bit entry offsets");
    // An empty folder gets size 0 and no table at all. Otherwise the table fills whole sectors,
    // with 0xFF left in the gaps.
    folder->size = sectors_of(pos) * kSector;
    folder->table.assign(folder->size, '\xFF');
    for (Node* node : preorder) {
      const auto [left, right] = children[node];
      const size_t at = node->entry_offset;
      // 0 can stand for "no child" because offset 0 holds the tree's root entry, which is nobody's
      // child.
      put16(folder->table, at, left == nullptr ? 0 : left->entry_offset / 4);
      put16(folder->table, at + 2, right == nullptr ? 0 : right->entry_offset / 4);
      folder->table[at + 12] = node->folder ? 0x10 : 0x20;
      folder->table[at + 13] = static_cast<char>(node->name.size());
      folder->table.replace(at + kEntryHeader, node->name.size(), node->name);
    }
    return {};
  }

  // Tables are built before sectors are given out, since a table's size depends only on its names.
  // Sectors then follow in order, folders first and files after them.
  std::expected<void, std::string> layout() {
    std::deque<Node*> queue = {root_};
    while (!queue.empty()) {
      Node* folder = queue.front();
      queue.pop_front();
      folders_.push_back(folder);
      if (auto laid = lay_out_table(folder); !laid) return laid;
      for (Node* child : folder->children) {
        if (child->folder) queue.push_back(child);
      }
    }
    uint64_t next = kDescriptorSector + 1;
    for (Node* folder : folders_) {
      folder->sector = folder->size == 0 ? 0 : next;
      next += folder->size / kSector;
    }
    for (const auto& node : nodes_) {
      if (node->file != nullptr) files_.push_back(node.get());
    }
    // The pointers refer to elements of one vector, so comparing them gives the description's
    // order.
    std::stable_sort(files_.begin(), files_.end(),
                     [](const Node* a, const Node* b) { return a->file < b->file; });
    end_ = next * kSector;
    for (Node* node : files_) {
      node->sector = node->size == 0 ? 0 : next;
      // The image ends at the last data byte, not at the sector's end: 3000 bytes at sector 40 end
      // at 84920, while the next file starts at sector 42. Empty files take no sector and do not
      // move the end.
      if (node->size > 0) end_ = next * kSector + node->size;
      next += sectors_of(node->size);
    }
    if (next > 0xFFFFFFFF) return Error("the image is too large for 32-bit sectors");
    end_ += description_.partition;
    // Sector numbers are known only now, so the entries get their sector and size here.
    for (Node* folder : folders_) {
      for (Node* child : folder->children) {
        const size_t at = child->entry_offset;
        put32(folder->table, at + 4, child->sector);
        put32(folder->table, at + 8, child->size);
      }
    }
    root_sector_ = root_->sector;
    root_size_ = root_->size;
    return {};
  }

  static void write_at(std::ofstream& file, uint64_t offset, std::string_view bytes) {
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Held by reference, as are the FileSpecs behind Node::file, so the description must outlive the
  // Image.
  const Description& description_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::map<std::string, Node*> by_path_;
  std::vector<Node*> folders_;  // breadth first, the root first
  std::vector<Node*> files_;    // in description order
  Node* root_ = nullptr;
  uint64_t root_sector_ = 0;
  uint64_t root_size_ = 0;
  uint64_t end_ = 0;
};

}  // namespace

// The output is opened only after layout and changes succeed, so a bad description leaves an
// existing file untouched.
std::expected<void, std::string> write_image(const Description& description, const fs::path& out) {
  Image image(description);
  if (auto built = image.build(); !built) return built;
  if (auto changed = image.apply_changes(); !changed) return changed;
  return image.write(out);
}

}  // namespace xdvdfs_image
