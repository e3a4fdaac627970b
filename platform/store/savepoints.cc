// Nested scopes: what an inner scope changed is kept as it was, so that leaving the scope undoes
// it, or handed to the enclosing scope when the inner one commits.
#include "platform/store/store_internals.h"

namespace tresk::store {

void Store::Impl::undo_scope(Savepoint& undo) {
  // What the scope made afresh goes first; what it changed then comes back, the latest first.
  for (const Created& created : undo.created) {
    auto file = pending_.find(*created.file);
    if (file != pending_.end()) file->second.writes.erase(created.offset);
  }
  for (auto it = undo.kept.rbegin(); it != undo.kept.rend(); ++it) {
    auto file = pending_.find(it->file);
    if (file == pending_.end()) continue;
    PendingFile& changes = file->second;
    if (it->offset == kFileFlags) {
      if (!it->flags) {
        pending_.erase(file);
        continue;
      }
      changes.removed = it->flags->removed;
      changes.recreated = it->flags->recreated;
      changes.paged = it->flags->paged;
      changes.size = it->flags->size;
      changes.size_on_disk = it->flags->size_on_disk;
      changes.saved_scope = it->flags->saved_scope;
    } else if (it->unit) {
      changes.writes.insert_or_assign(it->offset, std::move(*it->unit));
    } else {
      changes.writes.erase(it->offset);
    }
  }
  ++pending_generation_;
}

void Store::Impl::merge_scope() {
  Savepoint inner = std::move(savepoints_.back());
  savepoints_.pop_back();
  const auto depth = static_cast<std::uint32_t>(depth_);
  const std::uint32_t outer = depth - 1;
  for (const Created& created : inner.created) {
    auto file = pending_.find(*created.file);
    if (file == pending_.end()) continue;
    auto unit = file->second.writes.find(created.offset);
    if (unit != file->second.writes.end() && unit->second.saved_scope == depth) {
      unit->second.saved_scope = outer;
    }
    // Made afresh in the outer scope too, when that one is nested.
    if (outer >= 2) savepoints_.back().created.push_back(created);
  }
  for (Undo& undo : inner.kept) {
    auto file = pending_.find(undo.file);
    if (file != pending_.end()) {
      if (undo.offset == kFileFlags) {
        if (file->second.saved_scope == depth) file->second.saved_scope = outer;
      } else {
        auto unit = file->second.writes.find(undo.offset);
        if (unit != file->second.writes.end() && unit->second.saved_scope == depth) {
          unit->second.saved_scope = outer;
        }
      }
    }
    // What the outer scope kept already is older: the inner copy is not needed.
    if (outer >= 2 && undo.scope_before < outer) savepoints_.back().kept.push_back(std::move(undo));
  }
}

}  // namespace tresk::store
