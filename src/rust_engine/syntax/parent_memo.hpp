#pragma once

#include <tree_sitter/api.h>

#include <unordered_map>

namespace kovix::rust_engine {

// While one is alive on a thread, parent_of answers there for the nodes of its tree from what one
// walk down from the root to a node learns of all the node's ancestors: ts_node_parent walks down
// from the root on every call, so going up from a node d deep costs d walks without it. For a
// reading that goes up from many nodes of one tree, which outlives it. They nest.
class ParentMemo {
 public:
  explicit ParentMemo(TSNode root);
  ~ParentMemo();
  ParentMemo(const ParentMemo&) = delete;
  ParentMemo& operator=(const ParentMemo&) = delete;
  // The node's parent, learnt from the walk down to it when not known yet.
  TSNode parent(TSNode node);
  const TSTree* tree() const { return root_.tree; }

 private:
  TSNode root_;
  std::unordered_map<const void*, TSNode> parents_;  // by node id: a node's place in the tree
  ParentMemo* outer_;
};

}  // namespace kovix::rust_engine
