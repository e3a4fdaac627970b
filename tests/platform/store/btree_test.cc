/*
 * Runs the B-tree without a store, over pages kept in a hash map, and compares it with std::map
 * under random work, then tries prefix searches and ascending fills. The tree is handed the number
 * of its root page and the address of the test's `root`, so `pages` and `root` have to be declared
 * before the tree and outlive it. Counting the live pages shows whether splits and erases use and
 * give back the pages they should.
 */
#include "platform/store/btree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <unordered_map>

namespace tresk::store {
namespace {

// Pages in memory, enough to exercise the tree without a store around it.
class MemoryPages final : public PageAccess {
 public:
  // `at` throws for a page that was freed or never allocated, so a stale page number fails the
  // test. The pointer stays good while other pages come and go, since an unordered_map does not
  // move its elements.
  const char* read_page(std::uint32_t number) override { return pages_.at(number).data(); }
  char* write_page(std::uint32_t number) override { return pages_.at(number).data(); }
  std::uint32_t allocate_page() override {
    // Numbers start at 1 and are not used again after a page is freed.
    pages_[next_].assign(kPageSize, '\0');
    return next_++;
  }
  void free_page(std::uint32_t number) override { pages_.erase(number); }
  [[noreturn]] void report_damage(const std::string& what) override {
    throw std::runtime_error(what);
  }
  std::size_t live_pages() const { return pages_.size(); }

 private:
  std::unordered_map<std::uint32_t, std::string> pages_;
  std::uint32_t next_ = 1;
};

// Writes `n` in decimal at the right end, with spaces before it: 42 in length 5 gives three spaces
// and "42". A space sorts below the digits, so byte order is numeric order. Zero gives all spaces,
// the lowest key.
std::string key_of(std::uint64_t n, std::size_t length) {
  std::string key(length, ' ');
  for (std::size_t i = length; i-- > 0 && n > 0;) {
    key[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  return key;
}

TEST(BTree, AgreesWithAnOrderedMapOverRandomInsertsAndErases) {
  for (const std::size_t key_length : {4U, 19U, 200U}) {
    const std::uint64_t seed = 1234 + key_length;
    std::mt19937_64 random(seed);
    MemoryPages pages;
    std::uint32_t root = BTree::create(pages);
    BTree tree(pages, static_cast<std::uint32_t>(key_length), root, &root);
    std::map<std::string, std::uint64_t> model;
    for (int step = 0; step < 20000; ++step) {
      // With 3000 possible keys over 20000 steps, many inserts meet a key already there and many
      // erases meet none; the return values must tell these cases apart as the map does.
      const std::string key = key_of(random() % 3000, key_length);
      if (random() % 3 != 0) {
        EXPECT_EQ(tree.insert(key, step), model.emplace(key, step).second) << seed;
      } else {
        EXPECT_EQ(tree.erase(key), model.erase(key) == 1) << seed;
      }
      if (step % 997 == 0) {
        tree.verify();
        const std::string probe = key_of(random() % 3000, key_length);
        auto expected = model.lower_bound(probe);
        auto found = tree.find_greater_or_equal(probe);
        ASSERT_EQ(found.has_value(), expected != model.end());
        if (found) {
          EXPECT_EQ(found->key, expected->first);
        }
        auto below = tree.find_less(probe);
        // `expected` is the first key not below the probe, so the one before it is the greatest
        // key below. At `begin` there is none, which covers an empty map too.
        ASSERT_EQ(below.has_value(), expected != model.begin());
        if (below) {
          EXPECT_EQ(below->key, std::prev(expected)->first);
        }
      }
    }
    tree.verify();
    std::vector<std::string> walked;
    for (auto entry = tree.first(); entry; entry = tree.find_greater(entry->key)) {
      walked.push_back(entry->key);
      EXPECT_EQ(entry->value, model.at(entry->key));
    }
    ASSERT_EQ(walked.size(), model.size());
    for (auto it = model.rbegin(); it != model.rend(); ++it) {
      tree.erase(it->first);
    }
    tree.verify();
    EXPECT_FALSE(tree.first().has_value());
    EXPECT_EQ(pages.live_pages(), 1U) << "emptying the tree frees every page but the root";
  }
}

TEST(BTree, PrefixSearchFindsTheFirstKeyThatBeginsWithIt) {
  MemoryPages pages;
  std::uint32_t root = BTree::create(pages);
  BTree tree(pages, 10, root, &root);
  for (int account = 0; account < 2000; ++account) {
    for (const char* serial : {"00001", "00002"}) {
      tree.insert(key_of(static_cast<std::uint64_t>(account), 5) + serial,
                  static_cast<std::uint64_t>(account));
    }
  }
  // The five-byte probe is shorter than the ten-byte keys and sorts just before those it begins,
  // so the search lands on serial 00001 of account 777 and `find_less` on serial 00002 of 776.
  const auto found = tree.find_greater_or_equal(key_of(777, 5));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->key, key_of(777, 5) + "00001");
  const auto before = tree.find_less(key_of(777, 5));
  ASSERT_TRUE(before);
  EXPECT_EQ(before->key, key_of(776, 5) + "00002");
  EXPECT_EQ(tree.last()->key, key_of(1999, 5) + "00002");
}

TEST(BTree, KeysInAscendingOrderFillTheirLeaves) {
  MemoryPages pages;
  std::uint32_t root = BTree::create(pages);
  constexpr std::uint32_t kKeyLength = 10;
  constexpr std::uint64_t kPerLeaf = (kPageSize - 16) / (kKeyLength + kValueLength);
  constexpr std::uint64_t kLeaves = 20;
  BTree tree(pages, kKeyLength, root, &root);
  for (std::uint64_t n = 0; n < kLeaves * kPerLeaf; ++n) {
    // Even numbers only, which leaves a gap between neighbours for 1001 further down.
    ASSERT_TRUE(tree.insert(key_of(2 * n, kKeyLength), n));
  }
  tree.verify();
  // Twenty leaves and the root make 21 pages. Splitting each full leaf in half would leave
  // half-empty leaves behind and need nearly twice as many.
  EXPECT_EQ(pages.live_pages(), kLeaves + 1) << "full leaves under one root";
  // A key inside a full leaf still splits it, and the order holds.
  ASSERT_TRUE(tree.insert(key_of(1001, kKeyLength), 0));
  tree.verify();
  EXPECT_EQ(pages.live_pages(), kLeaves + 2);
  EXPECT_EQ(tree.find_greater(key_of(1000, kKeyLength))->key, key_of(1001, kKeyLength));
  EXPECT_EQ(tree.find_greater(key_of(1001, kKeyLength))->key, key_of(1002, kKeyLength));
  EXPECT_EQ(tree.last()->key, key_of(2 * (kLeaves * kPerLeaf - 1), kKeyLength));
}

}  // namespace
}  // namespace tresk::store
