/*
 * Keeps a B+ tree of fixed-length keys and integer values in pages reached through PageAccess. The
 * entries sit in the leaves, which are chained both ways by page number, with 0 for no page;
 * internal pages hold only separators and child numbers. Lookups and changes start at the root
 * with descend, and a change records the path it took, so that a split or an emptied leaf can be
 * carried up to the parents. Keys are unique, and all leaves lie at the same depth because the
 * tree grows and shrinks at its root.
 */
#include "platform/store/btree.h"

#include <algorithm>
#include <cstring>

#include "platform/store/bytes.h"

namespace tresk::store {
namespace {

// Page layout: type (1 byte), spare, entry count (2), next leaf (4), previous leaf (4), then the
// entries; the last four bytes of every page are its checksum, kept by the store.
constexpr int kLeaf = 1;
// Neither type is 0, so a page of zeros is not taken for a tree page and checked() can use 0 for
// "either type".
constexpr int kInternal = 2;
constexpr std::size_t kCountOffset = 2;
constexpr std::size_t kNextOffset = 4;
constexpr std::size_t kPreviousOffset = 8;
constexpr std::size_t kPayload = 12;
constexpr std::size_t kPayloadSize = kPageSize - kPayload - 4;

int page_type(const char* page) {
  return static_cast<std::uint8_t>(page[0]);
}
std::uint32_t count_of(const char* page) {
  return load<std::uint16_t>(page + kCountOffset);
}
// The count is kept in 16 bits, so no page size may let a page hold more than 65535 entries.
void set_count(char* page, std::uint32_t count) {
  store_value<std::uint16_t>(page + kCountOffset, static_cast<std::uint16_t>(count));
}
std::uint32_t next_of(const char* page) {
  return load<std::uint32_t>(page + kNextOffset);
}
std::uint32_t previous_of(const char* page) {
  return load<std::uint32_t>(page + kPreviousOffset);
}
void set_next(char* page, std::uint32_t next) {
  store_value(page + kNextOffset, next);
}
void set_previous(char* page, std::uint32_t previous) {
  store_value(page + kPreviousOffset, previous);
}

// Bytes compare as unsigned, and a key that is the beginning of another comes first: "AB" before
// "ABC". So an empty key sorts below every stored key, which first() and verify() build on.
int compare(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  // memcmp may not be given the null pointer of an empty view, even for zero bytes.
  const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (c != 0) return c;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

// set_root writes through `root_out`, so what it points to has to outlive the tree object.
BTree::BTree(PageAccess& pages, std::uint32_t key_length, std::uint32_t root,
             std::uint32_t* root_out)
    : pages_(pages), key_length_(key_length), root_(root), root_out_(root_out) {}

// Only the type byte is written. The count and both links have to be zero as the page comes from
// allocate_page, which makes it an empty leaf without neighbours.
std::uint32_t BTree::create(PageAccess& pages) {
  const std::uint32_t root = pages.allocate_page();
  char* page = pages.write_page(root);
  page[0] = static_cast<char>(kLeaf);
  return root;
}

std::uint32_t BTree::leaf_capacity() const {
  return static_cast<std::uint32_t>(kPayloadSize / entry_size());
}

// This counts separators; a full page has one child more, and the 4 bytes taken off first are for
// child 0.
std::uint32_t BTree::internal_capacity() const {
  return static_cast<std::uint32_t>((kPayloadSize - 4) / (key_length_ + 4));
}

// The caller's copy changes together with root_, or it would go on naming a page that is freed or
// no longer the top.
void BTree::set_root(std::uint32_t root) {
  root_ = root;
  *root_out_ = root;
}

const char* BTree::checked(std::uint32_t number, int expected_type) {
  const char* page = pages_.read_page(number);
  const int type = page_type(page);
  if ((expected_type != 0 && type != expected_type) || (type != kLeaf && type != kInternal)) {
    pages_.report_damage("page " + std::to_string(number) + " is not a tree page");
  }
  const std::uint32_t capacity = type == kLeaf ? leaf_capacity() : internal_capacity();
  // The views work out offsets from the count alone, so one above the capacity has to be caught
  // before it leads past the entries.
  if (count_of(page) > capacity) {
    pages_.report_damage("page " + std::to_string(number) + " holds too many entries");
  }
  return page;
}

namespace {

// Reads entries in place, each a key followed at once by its value. The keys it returns point into
// the page, so one that is needed after the page changes has to be copied.
struct LeafView {
  const char* page;
  std::size_t entry_size;
  std::uint32_t key_length;
  std::string_view key(std::uint32_t i) const {
    return {page + kPayload + i * entry_size, key_length};
  }
  std::uint64_t value(std::uint32_t i) const {
    return load<std::uint64_t>(page + kPayload + i * entry_size + key_length, kValueLength);
  }
  // First index whose key is >= key (upper: > key).
  std::uint32_t bound(std::string_view search, bool upper) const {
    // Keys before `low` are known to lie below the bound and keys from `high` on are not. With
    // keys A, C, E a search for D gives 2 either way, and C gives 1, or 2 with `upper`. A key past
    // the end gives the count, which is no valid index.
    std::uint32_t low = 0;
    std::uint32_t high = count_of(page);
    while (low < high) {
      const std::uint32_t middle = (low + high) / 2;
      const int c = compare(key(middle), search);
      if (c < 0 || (upper && c == 0)) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }
};

// Child 0 comes first, then pairs of a separator and the child to its right. With 10-byte keys
// child 0 is at byte 12 of the page, key 0 at 16, child 1 at 26, key 1 at 30 and child 2 at 40.
struct InternalView {
  const char* page;
  std::uint32_t key_length;
  std::size_t stride() const { return key_length + 4; }
  std::string_view key(std::uint32_t i) const {
    return {page + kPayload + 4 + i * stride(), key_length};
  }
  std::uint32_t child(std::uint32_t i) const {
    if (i == 0) return load<std::uint32_t>(page + kPayload);
    return load<std::uint32_t>(page + kPayload + 4 + (i - 1) * stride() + key_length);
  }
  // The child to follow for a key: the number of separators <= key (< key for a lower search
  // that must find the first of equal keys; separators are unique, so both agree on hits).
  std::uint32_t route(std::string_view search, bool upper) const {
    std::uint32_t low = 0;
    std::uint32_t high = count_of(page);
    while (low < high) {
      const std::uint32_t middle = (low + high) / 2;
      const int c = compare(key(middle), search);
      // A key equal to a separator goes to the right child, because a separator is the first key
      // of the right half at the time of the split. With separators C and F, B goes to child 0, C
      // to child 1 and F to child 2.
      if (c < 0 || (c == 0 && (upper || search.size() == key_length))) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }
};

// The offsets have to match those in InternalView::child.
void set_internal_child(char* page, std::uint32_t key_length, std::uint32_t i,
                        std::uint32_t child) {
  if (i == 0) {
    store_value(page + kPayload, child);
  } else {
    store_value(page + kPayload + 4 + (i - 1) * (key_length + 4) + key_length, child);
  }
}

}  // namespace

// `path` receives the internal pages from the root down, each with the index of the child taken;
// the leaf itself is not in it. An empty path therefore means that the root is a leaf. Lookups
// pass null.
std::uint32_t BTree::descend(std::string_view key, bool upper, std::vector<PathStep>* path) {
  std::uint32_t number = root_;
  for (int depth = 0;; ++depth) {
    // A damaged child number can lead back to a page higher up; the limit ends such a loop.
    if (depth > 64) pages_.report_damage("tree is deeper than any real tree");
    const char* page = checked(number, 0);
    // A binary search wanders over the whole page: ask for all of it at once.
    for (std::size_t line = 64; line < kPageSize; line += 64) __builtin_prefetch(page + line);
    if (page_type(page) == kLeaf) return number;
    const InternalView view{page, key_length_};
    const std::uint32_t child = view.route(key, upper);
    if (path != nullptr) path->push_back({number, child});
    number = view.child(child);
  }
}

std::optional<TreeEntry> BTree::entry_at(std::uint32_t leaf, std::uint32_t index) {
  const LeafView view{checked(leaf, kLeaf), entry_size(), key_length_};
  // The key is copied out, so the entry stays good when the page changes later.
  return TreeEntry{std::string(view.key(index)), view.value(index)};
}

// `index` may equal the count, as bound() gives it for a key past the last entry; the search then
// goes on at entry 0 of the next leaf.
std::optional<TreeEntry> BTree::next_from(std::uint32_t leaf, std::uint32_t index) {
  for (int hops = 0; leaf != 0; ++hops) {
    const char* page = checked(leaf, kLeaf);
    if (index < count_of(page)) return entry_at(leaf, index);
    if (hops > 1'000'000) pages_.report_damage("leaf chain does not end");
    leaf = next_of(page);
    index = 0;
  }
  return std::nullopt;
}

// `index` is signed because a caller that wants the entry before number 0 passes -1, which leads
// to the last entry of the previous leaf.
std::optional<TreeEntry> BTree::previous_from(std::uint32_t leaf, std::int64_t index) {
  for (int hops = 0; leaf != 0; ++hops) {
    const char* page = checked(leaf, kLeaf);
    if (index >= 0 && count_of(page) > 0) {
      return entry_at(
          leaf, std::min<std::uint32_t>(static_cast<std::uint32_t>(index), count_of(page) - 1));
    }
    if (hops > 1'000'000) pages_.report_damage("leaf chain does not end");
    leaf = previous_of(page);
    // An empty leaf gives -1 here, and the loop passes over it.
    if (leaf != 0) index = static_cast<std::int64_t>(count_of(checked(leaf, kLeaf))) - 1;
  }
  return std::nullopt;
}

std::optional<TreeEntry> BTree::first() {
  return next_from(descend({}, false, nullptr), 0);
}

std::optional<TreeEntry> BTree::last() {
  // One byte longer than a key, so it sorts above even a stored key made up wholly of 0xff bytes.
  const std::string highest(key_length_ + 1, '\xff');
  const std::uint32_t leaf = descend(highest, true, nullptr);
  return previous_from(leaf, static_cast<std::int64_t>(count_of(checked(leaf, kLeaf))) - 1);
}

// A search key shorter than the stored ones works as a prefix: it sorts before the keys that begin
// with it, so the first of them is found, if need be by stepping to the next leaf.
std::optional<TreeEntry> BTree::find_greater_or_equal(std::string_view key) {
  const std::uint32_t leaf = descend(key, false, nullptr);
  const LeafView view{checked(leaf, kLeaf), entry_size(), key_length_};
  return next_from(leaf, view.bound(key, false));
}

std::optional<TreeEntry> BTree::find_greater(std::string_view key) {
  const std::uint32_t leaf = descend(key, true, nullptr);
  const LeafView view{checked(leaf, kLeaf), entry_size(), key_length_};
  return next_from(leaf, view.bound(key, true));
}

std::optional<TreeEntry> BTree::find_less(std::string_view key) {
  const std::uint32_t leaf = descend(key, false, nullptr);
  const LeafView view{checked(leaf, kLeaf), entry_size(), key_length_};
  // bound() gives the first key not below the search key, so the entry wanted is the one before
  // it. For a key that is first in its leaf this is -1, and previous_from moves to the leaf on the
  // left.
  return previous_from(leaf, static_cast<std::int64_t>(view.bound(key, false)) - 1);
}

bool BTree::insert(std::string_view key, std::uint64_t value) {
  std::vector<PathStep> path;
  const std::uint32_t leaf = descend(key, false, &path);
  const LeafView view{checked(leaf, kLeaf), entry_size(), key_length_};
  const std::uint32_t at = view.bound(key, false);
  const std::uint32_t count = count_of(view.page);
  // A key that is there already is refused before any page is written, and its value stays as it
  // was.
  if (at < count && compare(view.key(at), key) == 0) return false;

  std::string entry(key);
  entry.resize(key_length_, '\0');
  entry.resize(entry_size());
  store_value(entry.data() + key_length_, value, kValueLength);
  const std::size_t size = entry_size();

  if (count < leaf_capacity()) {
    char* page = pages_.write_page(leaf);
    char* slot = page + kPayload + at * size;
    // The ranges overlap, so this has to be memmove. At the end of the leaf it moves nothing.
    std::memmove(slot + size, slot, (count - at) * size);
    std::memcpy(slot, entry.data(), size);
    set_count(page, count + 1);
    return true;
  }

  // Split: the lower half stays, the upper half moves to a new right sibling. Keys that come in
  // ascending order (a key past the end of the last leaf) leave the full leaf as it is and start
  // a new one, so that such a tree is packed rather than half empty.
  std::string all(count * size + size, '\0');
  // The old entries and the new one are laid out in order in a buffer of their own first, since
  // the leaf they come from is overwritten below.
  std::memcpy(all.data(), view.page + kPayload, at * size);
  std::memcpy(all.data() + at * size, entry.data(), size);
  std::memcpy(all.data() + (at + 1) * size, view.page + kPayload + at * size, (count - at) * size);
  const std::uint32_t total = count + 1;
  const bool appending = at == count && next_of(view.page) == 0;
  // If a leaf held four entries, 25 put into 10 20 30 40 would leave 10 20 on the left and 25 30
  // 40 on the right. 50 added to the last leaf leaves the four where they are and starts the new
  // leaf alone.
  const std::uint32_t left_count = appending ? count : total / 2;

  const std::uint32_t right = pages_.allocate_page();
  char* right_page = pages_.write_page(right);
  char* left_page = pages_.write_page(leaf);
  // Read before the left leaf is linked to its new sibling, as the sibling takes over this link.
  const std::uint32_t old_next = next_of(left_page);
  right_page[0] = static_cast<char>(kLeaf);
  std::memcpy(right_page + kPayload, all.data() + left_count * size, (total - left_count) * size);
  set_count(right_page, total - left_count);
  set_next(right_page, old_next);
  set_previous(right_page, leaf);
  std::memcpy(left_page + kPayload, all.data(), left_count * size);
  // The slots whose entries moved to the right are cleared, so that no stale copies stay in the
  // page.
  std::memset(left_page + kPayload + left_count * size, 0, kPayloadSize - left_count * size);
  set_count(left_page, left_count);
  set_next(left_page, right);
  // The third leaf in the chain has to point back to the new one, or a walk to the left would pass
  // over the entries just moved.
  if (old_next != 0) set_previous(pages_.write_page(old_next), right);

  // The first key of the right leaf is copied upward and also stays in its leaf, since only leaves
  // hold values.
  const std::string separator(all.data() + left_count * size, key_length_);
  insert_into_parent(path, separator, right);
  return true;
}

// Enters a new right sibling beside the page that was split. The last step of `path` is that
// page's parent, and each call takes one step off.
void BTree::insert_into_parent(std::vector<PathStep>& path, std::string_view separator,
                               std::uint32_t right) {
  // The page that was split was the root. A new root above both halves makes the tree one level
  // deeper for all leaves alike.
  if (path.empty()) {
    const std::uint32_t old_root = root_;
    const std::uint32_t new_root = pages_.allocate_page();
    char* page = pages_.write_page(new_root);
    page[0] = static_cast<char>(kInternal);
    set_internal_child(page, key_length_, 0, old_root);
    std::memcpy(page + kPayload + 4, separator.data(), key_length_);
    set_internal_child(page, key_length_, 1, right);
    set_count(page, 1);
    set_root(new_root);
    return;
  }
  const PathStep step = path.back();
  path.pop_back();
  const char* page = checked(step.page, kInternal);
  const std::uint32_t count = count_of(page);
  const std::size_t stride = key_length_ + 4;
  // Entries after child 0 are (key, child) pairs; the new pair goes right after the split child.
  std::string pairs(page + kPayload + 4, count * stride);
  std::string pair(separator);
  pair.resize(key_length_);
  pair.resize(stride);
  store_value(pair.data() + key_length_, right);
  // Pair i holds separator i and child i + 1, so inserting at the split child's index puts the
  // sibling directly to its right. Splitting c1 in c0 k0 c1 k1 c2 gives c0 k0 c1 S right k1 c2.
  pairs.insert(step.child * stride, pair);
  const std::uint32_t first_child = load<std::uint32_t>(page + kPayload);
  const std::uint32_t total = count + 1;

  // Child 0 needs no change here, because a split adds a page only to the right of an existing
  // child.
  if (total <= internal_capacity()) {
    char* writable = pages_.write_page(step.page);
    std::memcpy(writable + kPayload + 4, pairs.data(), pairs.size());
    set_count(writable, total);
    return;
  }
  // Split the internal node: the middle key moves up.
  const std::uint32_t left_count = total / 2;
  // With five separators a to e, a and b stay, c moves up, and d and e go to the sibling, whose
  // child 0 is the child that stood to the right of c. Unlike a leaf's separator, c is then in
  // neither half.
  const std::string up(pairs.data() + left_count * stride, key_length_);
  const std::uint32_t right_first =
      load<std::uint32_t>(pairs.data() + left_count * stride + key_length_);
  const std::uint32_t sibling = pages_.allocate_page();
  char* sibling_page = pages_.write_page(sibling);
  sibling_page[0] = static_cast<char>(kInternal);
  store_value(sibling_page + kPayload, right_first);
  const std::uint32_t right_count = total - left_count - 1;
  std::memcpy(sibling_page + kPayload + 4, pairs.data() + (left_count + 1) * stride,
              right_count * stride);
  set_count(sibling_page, right_count);
  char* writable = pages_.write_page(step.page);
  store_value(writable + kPayload, first_child);
  std::memcpy(writable + kPayload + 4, pairs.data(), left_count * stride);
  std::memset(writable + kPayload + 4 + left_count * stride, 0,
              kPayloadSize - 4 - left_count * stride);
  set_count(writable, left_count);
  // The parent may be full as well; this ends at a page with room or at a new root.
  insert_into_parent(path, up, sibling);
}

// Removes the entry and closes the gap. Pages are not merged, so a leaf goes only when its last
// entry does.
bool BTree::erase(std::string_view key) {
  std::vector<PathStep> path;
  const std::uint32_t leaf = descend(key, false, &path);
  const LeafView view{checked(leaf, kLeaf), entry_size(), key_length_};
  const std::uint32_t at = view.bound(key, false);
  const std::uint32_t count = count_of(view.page);
  if (at >= count || compare(view.key(at), key) != 0) return false;
  const std::size_t size = entry_size();
  char* page = pages_.write_page(leaf);
  std::memmove(page + kPayload + at * size, page + kPayload + (at + 1) * size,
               (count - at - 1) * size);
  std::memset(page + kPayload + (count - 1) * size, 0, size);
  set_count(page, count - 1);
  // With an empty path the leaf is the root, and it stays even without entries: that is what an
  // empty tree looks like.
  if (count - 1 > 0 || path.empty()) return true;

  // An empty leaf leaves the chain and its parent; underfull leaves are allowed.
  const std::uint32_t previous = previous_of(page);
  const std::uint32_t next = next_of(page);
  // The neighbours are joined before the page is freed; a link of 0 means that there is none on
  // that side.
  if (previous != 0) set_next(pages_.write_page(previous), next);
  if (next != 0) set_previous(pages_.write_page(next), previous);
  pages_.free_page(leaf);
  remove_from_parent(path);
  return true;
}

// Takes a freed child out of its parent, which is the last step of `path`; the path must not be
// empty. A parent left without children is freed in turn, and so on upward.
void BTree::remove_from_parent(std::vector<PathStep>& path) {
  const PathStep step = path.back();
  path.pop_back();
  const char* page = checked(step.page, kInternal);
  const std::uint32_t count = count_of(page);
  const std::size_t stride = key_length_ + 4;
  if (count == 0) {
    // Its only child is gone: the node goes too.
    pages_.free_page(step.page);
    if (path.empty()) {
      // Nothing is left above or below, so the tree starts again as one empty leaf.
      set_root(create(pages_));
      return;
    }
    remove_from_parent(path);
    return;
  }
  // Children c0 k0 c1 k1 c2 ...: dropping child i drops the key to its left (the right one for
  // i=0).
  std::vector<std::uint32_t> children;
  // The page is rewritten from the start below, so its keys are copied rather than viewed.
  std::vector<std::string> keys;
  const InternalView view{page, key_length_};
  for (std::uint32_t i = 0; i <= count; ++i) children.push_back(view.child(i));
  for (std::uint32_t i = 0; i < count; ++i) keys.emplace_back(view.key(i));
  children.erase(children.begin() + step.child);
  // From c0 k0 c1 k1 c2, dropping c1 leaves c0 k1 c2, and dropping c0 leaves c1 k1 c2. The
  // remaining child next to the gap takes over the range of the one that went.
  keys.erase(keys.begin() + (step.child == 0 ? 0 : step.child - 1));
  char* writable = pages_.write_page(step.page);
  std::memset(writable + kPayload, 0, kPayloadSize);
  set_internal_child(writable, key_length_, 0, children[0]);
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    std::memcpy(writable + kPayload + 4 + i * stride, keys[i].data(), key_length_);
    set_internal_child(writable, key_length_, i + 1, children[i + 1]);
  }
  set_count(writable, static_cast<std::uint32_t>(keys.size()));
  // A root with a single child hands the root to it.
  while (true) {
    // The child that becomes the root may have a single child itself, so this goes on until the
    // root is a leaf or has a separator. Each round takes one level off every leaf's depth.
    const char* root = checked(root_, 0);
    if (page_type(root) != kInternal || count_of(root) != 0) break;
    const std::uint32_t only = InternalView{root, key_length_}.child(0);
    pages_.free_page(root_);
    set_root(only);
  }
}

// Frees every page, with a list of pending pages in place of recursion. root_ still names a freed
// page afterwards, so the tree object must not be used again.
void BTree::destroy() {
  std::vector<std::uint32_t> pending{root_};
  while (!pending.empty()) {
    const std::uint32_t number = pending.back();
    pending.pop_back();
    const char* page = checked(number, 0);
    if (page_type(page) == kInternal) {
      const InternalView view{page, key_length_};
      // The child numbers are read before their page is freed.
      for (std::uint32_t i = 0; i <= count_of(page); ++i) pending.push_back(view.child(i));
    }
    pages_.free_page(number);
  }
}

// Checks the tree twice, from the root down for separators and depth, then along the leaf chain
// for links and order. A leaf that the parents reach correctly may still be linked wrongly, and
// the first check does not see that.
void BTree::verify() {
  int leaf_depth = -1;
  verify_node(root_, nullptr, nullptr, 0, &leaf_depth);
  // The leaf chain visits every entry in order.
  std::optional<std::string> previous;
  // The empty key sorts below every separator, so this arrives at the leftmost leaf, whose link
  // back has to be 0.
  std::uint32_t leaf = descend({}, false, nullptr);
  std::uint32_t back = 0;
  while (leaf != 0) {
    const char* page = checked(leaf, kLeaf);
    if (previous_of(page) != back) pages_.report_damage("leaf chain is broken");
    const LeafView view{page, entry_size(), key_length_};
    for (std::uint32_t i = 0; i < count_of(page); ++i) {
      // `previous` is carried from leaf to leaf, so the step across a page border is compared too.
      // Equal keys count as out of order, since keys are unique.
      if (previous && compare(*previous, view.key(i)) >= 0) {
        pages_.report_damage("leaf chain is out of order");
      }
      previous = std::string(view.key(i));
    }
    back = leaf;
    leaf = next_of(page);
  }
}

// The keys below a page must be at least `low` and less than `high`; null means no limit on that
// side. This is the range that InternalView::route assumes when it sends a key equal to a
// separator to the right.
void BTree::verify_node(std::uint32_t number, const std::string* low, const std::string* high,
                        int depth, int* leaf_depth) {
  if (depth > 64) pages_.report_damage("tree is deeper than any real tree");
  const char* page = checked(number, 0);
  if (page_type(page) == kLeaf) {
    // The first leaf reached sets the depth that all others have to match.
    if (*leaf_depth < 0) *leaf_depth = depth;
    if (*leaf_depth != depth) pages_.report_damage("leaves at different depths");
    const LeafView view{page, entry_size(), key_length_};
    for (std::uint32_t i = 0; i < count_of(page); ++i) {
      if ((low != nullptr && compare(view.key(i), *low) < 0) ||
          (high != nullptr && compare(view.key(i), *high) >= 0)) {
        pages_.report_damage("key outside its separators");
      }
    }
    return;
  }
  const InternalView view{page, key_length_};
  const std::uint32_t count = count_of(page);
  // The children get pointers into this vector, so it is filled completely before the first of
  // them is visited.
  std::vector<std::string> keys;
  for (std::uint32_t i = 0; i < count; ++i) keys.emplace_back(view.key(i));
  std::vector<std::uint32_t> children;
  for (std::uint32_t i = 0; i <= count; ++i) children.push_back(view.child(i));
  for (std::uint32_t i = 0; i <= count; ++i) {
    // With separators C and F, child 0 is checked from `low` to below C, child 1 from C to below
    // F, and child 2 from F to below `high`.
    const std::string* child_low = i == 0 ? low : &keys[i - 1];
    const std::string* child_high = i == count ? high : &keys[i];
    verify_node(children[i], child_low, child_high, depth + 1, leaf_depth);
  }
}

}  // namespace tresk::store
