/*
 * Keeps the per-revision tables of worked-out body types. Each BodyTypes is a map from node keys
 * to entries, guarded by its own mutex, and body_types finds or makes the one table of the
 * revision a Db reads, keyed by the address of its DbState.
 */
#include "rust_engine/sema/body_types.hpp"

namespace kovix::rust_engine::sema {

std::optional<BodyTypes::Entry> BodyTypes::find(const Key& key) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void BodyTypes::keep(const Key& key, Entry entry) {
  std::lock_guard lock(mutex_);
  // Once the table holds kMaxEntries, new entries are dropped and later find calls miss, so
  // callers work the type out again; emplace also keeps an existing entry for a repeated key.
  if (entries_.size() < kMaxEntries) entries_.emplace(key, std::move(entry));
}

std::size_t BodyTypes::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::shared_ptr<BodyTypes> body_types(const Db& db) {
  // By revision, while it lives: the tables of revisions let go are dropped at the next look-up.
  struct Kept {
    std::weak_ptr<const DbState> state;
    std::shared_ptr<BodyTypes> table;
  };
  static std::mutex mutex;
  static std::map<const DbState*, Kept> kept;
  const std::shared_ptr<const DbState>& state = db.state();
  std::lock_guard lock(mutex);
  // Entries whose revision is gone are dropped first, under the same lock, so their tables are
  // released here.
  std::erase_if(kept, [](const auto& entry) { return entry.second.state.expired(); });
  Kept& slot = kept[state.get()];
  // A new slot has no table yet; comparing the live state also keeps a table from being handed to
  // a different state that landed at the same address.
  if (!slot.table || slot.state.lock() != state) slot = Kept{state, std::make_shared<BodyTypes>()};
  return slot.table;
}

BodyTypes::Key body_key(const FileView& view, TSNode node, bool placed) {
  const TextRange r = range_of(node);
  // The same offsets in the stored parse and in the expanded reading give different keys, through
  // the macro_args flag.
  return BodyTypes::Key{view.file, view.expanded != nullptr, r.start, r.end, ts_node_symbol(node), placed};
}

}  // namespace kovix::rust_engine::sema
