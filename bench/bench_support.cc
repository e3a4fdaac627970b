/*
 * Replaces the process's global new and delete with versions that count bytes, and runs a
 * pseudo-terminal whose output a thread drains. The allocation functions keep a live total and its
 * peak; a HeapWindow reads both, so it measures the whole process, not one object.
 */
#include "bench/bench_support.h"

#include <malloc.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// The benchmarks do their work on one thread; the terminal's reader allocates nothing.
std::size_t live_heap_bytes = 0;
std::size_t peak_heap_bytes = 0;

// Counts the block's usable size, not the size asked for, because counted_free can ask for the
// same figure again from the pointer alone. Zero bytes become one, as malloc(0) may return null
// without having failed.
void* counted_allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  live_heap_bytes += malloc_usable_size(block);
  peak_heap_bytes = std::max(peak_heap_bytes, live_heap_bytes);
  return block;
}

void counted_free(void* block) noexcept {
  if (block == nullptr) return;
  live_heap_bytes -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  return counted_allocate(size);
}
void* operator new[](std::size_t size) {
  return counted_allocate(size);
}
void operator delete(void* block) noexcept {
  counted_free(block);
}
void operator delete[](void* block) noexcept {
  counted_free(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
  counted_free(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
  counted_free(block);
}

namespace tresk::bench {

double seconds_since(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

HeapWindow::HeapWindow() : base_(live_heap_bytes) {
  // Lowers the shared peak to the present level, which is why opening a second window spoils the
  // reading of the first.
  peak_heap_bytes = live_heap_bytes;
}

std::size_t HeapWindow::peak_bytes() const {
  return peak_heap_bytes - base_;
}

double HeapWindow::peak_mib() const {
  return static_cast<double>(peak_heap_bytes - base_) / kMiB;
}

DiscardedTerminal::DiscardedTerminal() {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    std::exit(1);
  }
  reader_ = std::thread([this] {
    char buffer[4096];
    // Without this draining, the terminal's buffer would fill and the writes being timed would
    // block.
    while (::read(master_, buffer, sizeof buffer) > 0) {
    }
  });
  terminal_ = std::make_unique<PosixTerminal>(slave_, slave_, "xterm");
}

DiscardedTerminal::~DiscardedTerminal() {
  // The terminal goes while its descriptor is still open. The join comes last, since the reader
  // sits in read until the descriptors close.
  terminal_.reset();
  ::close(slave_);
  ::close(master_);
  reader_.join();
}

}  // namespace tresk::bench
