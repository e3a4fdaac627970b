// A B+tree of fixed-length keys, each with a 64-bit value, kept in 4 KiB pages of an index file.
// Keys are unique byte strings compared with memcmp; a search key may be shorter than the stored
// keys and then sorts before every key that begins with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tresk::store {

inline constexpr std::size_t kPageSize = 4096;
// Values are kept in six bytes: they are record numbers, far below 2^48.
inline constexpr std::size_t kValueLength = 6;

// Where the tree's pages come from. Pointers stay valid until the store call that asked for them
// ends; write_page gives the transaction's own copy of a page.
class PageAccess {
 public:
  virtual ~PageAccess() = default;
  virtual const char* read_page(std::uint32_t number) = 0;
  virtual char* write_page(std::uint32_t number) = 0;
  // A fresh page, zero-filled and writable.
  virtual std::uint32_t allocate_page() = 0;
  virtual void free_page(std::uint32_t number) = 0;
  // Raised as a damaged index: names the file.
  [[noreturn]] virtual void report_damage(const std::string& what) = 0;
};

struct TreeEntry {
  std::string key;
  std::uint64_t value = 0;
};

class BTree {
 public:
  // `root` is the tree's root page number as the caller stores it; set_root is called whenever
  // the root moves.
  BTree(PageAccess& pages, std::uint32_t key_length, std::uint32_t root, std::uint32_t* root_out);

  // Makes an empty tree; returns its root page.
  static std::uint32_t create(PageAccess& pages);

  std::optional<TreeEntry> first();
  std::optional<TreeEntry> last();
  std::optional<TreeEntry> find_greater_or_equal(std::string_view key);
  std::optional<TreeEntry> find_greater(std::string_view key);
  std::optional<TreeEntry> find_less(std::string_view key);
  // False when the key is there already.
  bool insert(std::string_view key, std::uint64_t value);
  // False when the key is not there.
  bool erase(std::string_view key);
  // Frees every page of the tree.
  void destroy();

  // Checks the tree's order and links, for tests and for the rebuild's verification.
  void verify();

 private:
  struct PathStep {
    std::uint32_t page;
    std::uint32_t child;
  };

  std::uint32_t leaf_capacity() const;
  std::uint32_t internal_capacity() const;
  std::size_t entry_size() const { return key_length_ + kValueLength; }
  const char* checked(std::uint32_t number, int expected_type);
  std::uint32_t descend(std::string_view key, bool upper, std::vector<PathStep>* path);
  std::optional<TreeEntry> entry_at(std::uint32_t leaf, std::uint32_t index);
  std::optional<TreeEntry> next_from(std::uint32_t leaf, std::uint32_t index);
  std::optional<TreeEntry> previous_from(std::uint32_t leaf, std::int64_t index);
  void insert_into_parent(std::vector<PathStep>& path, std::string_view separator,
                          std::uint32_t right);
  void remove_from_parent(std::vector<PathStep>& path);
  void set_root(std::uint32_t root);
  void verify_node(std::uint32_t number, const std::string* low, const std::string* high, int depth,
                   int* leaf_depth);

  PageAccess& pages_;
  std::uint32_t key_length_;
  std::uint32_t root_;
  std::uint32_t* root_out_;
};

}  // namespace tresk::store
