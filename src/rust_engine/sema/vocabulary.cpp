/*
 * Builds a question's view of a stored file, tells whether two symbols reached by different routes
 * are one, and settles literal types that no use decided. decided calls undecided first, and both
 * recurse through every nested part of a type: element, deref target, pointee, tuple elements and
 * type arguments.
 */
#include "rust_engine/sema/vocabulary.hpp"

#include <algorithm>

namespace kovix::rust_engine {

FileView view_of(const Db& db, FileId file) {
  const ParsedFile* parsed = db.file(file);
  // A file the database has not parsed gives a view that keeps the id but has empty text, a null
  // root and no tree to keep.
  if (!parsed) return FileView{file, {}, TSNode{}, true, nullptr};
  auto tree = db.tree(file);
  return FileView{file, parsed->text(), tree->root(), true, tree};
}

bool same_symbol(const Symbol& a, const Symbol& b) {
  // Modules compare by crate and module index alone, since the same module can be placed at its
  // `mod` declaration or at its whole file.
  if (a.def && b.def && a.def->kind == Def::Kind::kModule && b.def->kind == Def::Kind::kModule)
    return a.def->crate == b.def->crate && a.def->module == b.def->module;
  if (a.nav.file != b.nav.file) return false;
  // When both sides have a focus range in one file, that range alone decides; otherwise the whole
  // range and the name must both match.
  if (a.nav.focus_range && b.nav.focus_range) return *a.nav.focus_range == *b.nav.focus_range;
  return a.nav.full_range == b.nav.full_range && a.nav.name == b.nav.name;
}

bool undecided(const Ty& ty) {
  if (ty.open != Ty::Open::kNo) return true;
  if ((ty.elem && undecided(*ty.elem)) || (ty.deref && undecided(*ty.deref)) ||
      (ty.pointee && undecided(*ty.pointee)))
    return true;
  if (ty.tuple && std::any_of(ty.tuple->begin(), ty.tuple->end(), [](const Ty& t) { return undecided(t); }))
    return true;
  return std::any_of(ty.args.begin(), ty.args.end(), [](const Ty& t) { return undecided(t); });
}

Ty decided(Ty ty) {
  // A type with nothing open is returned as it came, without rebuilding its shared parts.
  if (!undecided(ty)) return ty;
  ty.open = Ty::Open::kNo;
  // Shared parts are const, so each one that is open is replaced by a freshly decided copy rather
  // than changed in place.
  if (ty.elem) ty.elem = std::make_shared<const Ty>(decided(*ty.elem));
  if (ty.deref) ty.deref = std::make_shared<const Ty>(decided(*ty.deref));
  if (ty.pointee) ty.pointee = std::make_shared<const Ty>(decided(*ty.pointee));
  if (ty.tuple) {
    std::vector<Ty> elems;
    for (const Ty& t : *ty.tuple) elems.push_back(decided(t));
    ty.tuple = std::make_shared<const std::vector<Ty>>(std::move(elems));
  }
  for (Ty& a : ty.args) a = decided(std::move(a));
  return ty;
}

}  // namespace kovix::rust_engine
