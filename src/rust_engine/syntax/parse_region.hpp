#pragma once
// What the parses of syntax.cpp need of the parse region allocator (parse_region.cpp): its
// allocator hooks, the parsers a thread may use in and out of a transient scope, and the owning of
// trees parsed in one. The scope itself, TransientParseScope, is declared in syntax.hpp.

#include <tree_sitter/api.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kovix::rust_engine {

// Routes all of tree-sitter's memory, process-wide, through the region's hooks; before any parser.
void install_parse_region_allocator();

// Frees a block tree-sitter allocated (the list of a reparse's changed ranges), whoever made it.
void region_free(void* p);

// The id of the transient scope open on this thread; 0 when none is.
std::uint64_t open_parse_scope_id();

// The thread's parser, kept from parse to parse; asking for it in a transient scope stops the process.
TSParser* thread_parser();

// A parse in the open scope, by a parser made for it and deleted before the scope ends; of the
// `included` ranges of the text alone when there are some.
TSTree* parse_transient(const std::string& text, const std::vector<TSRange>& included = {});

// A tree just parsed on this thread, owned: it goes with the region of the scope it was parsed in.
std::shared_ptr<TSTree> own_tree(TSTree* tree);

// Deletes a tree parsed in the scope `made_in` (0 for none); see parse_region.cpp.
void delete_tree(TSTree* tree, std::uint64_t made_in);

}  // namespace kovix::rust_engine
