#pragma once
// The member tables behind every protocol record's from_json and to_json.
//
// A record is described by a specialisation of `Record<T>` listing its members in the order of
// declaration of the protocol's published type, generated from the record's list entry
// (record_pass.hpp):
//
//   template <> struct Record<Position> {
//     static constexpr std::string_view kName = "Position";
//     static constexpr auto kFields = std::tuple{member("line", &Position::line), ...};
//   };
//
// Decoding rules (those of serde's derived deserializers):
// - A record without mixed-in members accepts an object, or an array holding its members by
//   position; any other value is "invalid type: ..., expected struct Name".
// - A record with mixed-in (`flatten`) members accepts only an object. Its own members are read
//   first, as they come in the object (keys in ascending order); then its missing own members are
//   reported in declaration order; then each mixed-in record reads its members out of the
//   remaining keys, in the record's declaration order, from the buffered copy.
// - Members the record does not define are ignored; an optional member may be absent or null.
//
// Encoding writes every member under its protocol name, leaves out optional members that are
// absent (or writes null for those marked `nullable`), and writes a mixed-in record's members
// inline.

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/decode.hpp"
#include "protocol/json_writer.hpp"

namespace kovix::lsp::table {

enum class Kind { Member, Uri, Nullable, Flatten, FlattenMap };

template <typename Owner, typename M, Kind K>
struct Field {
  std::string_view name;
  M Owner::*ptr;
  static constexpr Kind kKind = K;
  using Member = M;
};

template <typename O, typename M>
constexpr Field<O, M, Kind::Member> member(std::string_view name, M O::*ptr) {
  return {name, ptr};
}
// A text member checked as a URI reference.
template <typename O, typename M>
constexpr Field<O, M, Kind::Uri> uri(std::string_view name, M O::*ptr) {
  return {name, ptr};
}
// An optional member written as null when absent.
template <typename O, typename M>
constexpr Field<O, M, Kind::Nullable> nullable(std::string_view name, M O::*ptr) {
  return {name, ptr};
}
// A record whose members are written inline in this record's object.
template <typename O, typename M>
constexpr Field<O, M, Kind::Flatten> flatten(M O::*ptr) {
  return {{}, ptr};
}
// A map that takes every member of the object that no other member claims.
template <typename O, typename M>
constexpr Field<O, M, Kind::FlattenMap> flatten_map(M O::*ptr) {
  return {{}, ptr};
}

template <typename T>
struct Record;

// The number of members of an aggregate: the most initialisers `T{...}` takes. The probe converts
// to a reference to any type, and on a prvalue only, which keeps the converting constructors of
// member types such as std::string and std::optional from competing with that conversion.
struct AnyMember {
  template <typename M>
  operator M&() const&&;
};

template <typename T, std::size_t... I>
constexpr bool takes_initialisers(std::index_sequence<I...>) {
  return requires { T{(void(I), AnyMember{})...}; };
}

template <typename T, std::size_t N = 0>
constexpr std::size_t aggregate_member_count() {
  static_assert(std::is_aggregate_v<T>);
  if constexpr (takes_initialisers<T>(std::make_index_sequence<N + 1>{})) {
    return aggregate_member_count<T, N + 1>();
  } else {
    return N;
  }
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsOptional<std::shared_ptr<T>> : std::true_type {};

template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <typename F>
constexpr bool kIsMixin = F::kKind == Kind::Flatten || F::kKind == Kind::FlattenMap;

template <typename T>
constexpr bool has_mixins() {
  return std::apply([](const auto&... f) { return (kIsMixin<std::remove_cvref_t<decltype(f)>> || ...); },
                    Record<T>::kFields);
}

template <typename T>
constexpr std::size_t own_field_count() {
  return std::apply(
      [](const auto&... f) { return (std::size_t{!kIsMixin<std::remove_cvref_t<decltype(f)>>} + ... + 0); },
      Record<T>::kFields);
}

template <typename Tuple, typename Fn>
constexpr void for_each_field(const Tuple& fields, Fn&& fn) {
  std::apply(
      [&](const auto&... f) {
        std::size_t index = 0;
        (fn(index++, f), ...);
      },
      fields);
}

// Switches the decoder to the buffered source for the lifetime of the guard.
class BufferedScope {
 public:
  explicit BufferedScope(Decoder& d) : d_(d), saved_(d.source) { d.source = Source::Buffered; }
  ~BufferedScope() { d_.source = saved_; }
  BufferedScope(const BufferedScope&) = delete;
  BufferedScope& operator=(const BufferedScope&) = delete;

 private:
  Decoder& d_;
  Source saved_;
};

template <typename F, typename T>
bool decode_member(const F& f, const Json& value, T& out, Decoder& d) {
  auto& target = out.*f.ptr;
  if constexpr (F::kKind == Kind::Uri) {
    using M = typename F::Member;
    if constexpr (IsOptional<M>::value) {
      if (value.is_null()) {
        target.reset();
        return true;
      }
      std::string text;
      if (!decode_uri(value, text, d)) return false;
      target = std::move(text);
      return true;
    } else {
      return decode_uri(value, target, d);
    }
  } else if constexpr (IsSharedPtr<typename F::Member>::value) {
    // A recursive optional member (a selection range's parent).
    if (value.is_null()) {
      target.reset();
      return true;
    }
    auto inner = std::make_shared<typename F::Member::element_type>();
    if (!from_json(value, *inner, d)) return false;
    target = std::move(inner);
    return true;
  } else {
    return from_json(value, target, d);
  }
}

template <typename F>
bool check_present(const F& f, bool seen, Decoder& d) {
  if (seen || IsOptional<typename F::Member>::value) return true;
  return d.fail(missing_field_message(f.name));
}

// One key of an object not claimed by the record's own members, left for its mixed-in records.
struct Pending {
  const std::string* key;
  const Json* value;
  bool taken = false;
};

template <typename T>
bool decode_mixin(std::vector<Pending>& pending, T& out, Decoder& d) {
  static_assert(!has_mixins<T>(), "a mixed-in record may not mix in records of its own");
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::kFields)>>;
  std::array<bool, n> seen{};
  for (Pending& p : pending) {
    if (p.taken) continue;
    bool ok = true;
    for_each_field(Record<T>::kFields, [&](std::size_t i, const auto& f) {
      if (p.taken || f.name != *p.key) return;
      p.taken = true;
      seen[i] = true;
      ok = decode_member(f, *p.value, out, d);
    });
    if (!ok) return false;
  }
  bool ok = true;
  for_each_field(Record<T>::kFields, [&](std::size_t i, const auto& f) {
    if (ok) ok = check_present(f, seen[i], d);
  });
  return ok;
}

template <typename T>
bool decode_object(const Json& j, T& out, Decoder& d) {
  constexpr auto& fields = Record<T>::kFields;
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
  constexpr bool mixins = has_mixins<T>();
  std::array<bool, n> seen{};
  std::vector<Pending> pending;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    bool matched = false;
    bool ok = true;
    for_each_field(fields, [&](std::size_t i, const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      if constexpr (!kIsMixin<F>) {
        if (matched || f.name != key) return;
        matched = true;
        seen[i] = true;
        ok = decode_member(f, it.value(), out, d);
      }
    });
    if (!ok) return false;
    if (mixins && !matched) pending.push_back({&key, &it.value()});
  }
  bool ok = true;
  for_each_field(fields, [&](std::size_t i, const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    if constexpr (!kIsMixin<F>) {
      if (ok) ok = check_present(f, seen[i], d);
    }
  });
  if (!ok) return false;
  if constexpr (mixins) {
    BufferedScope buffered(d);
    for_each_field(fields, [&](std::size_t, const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      if (!ok) return;
      if constexpr (F::kKind == Kind::Flatten) {
        ok = decode_mixin(pending, out.*f.ptr, d);
      } else if constexpr (F::kKind == Kind::FlattenMap) {
        // The map sees every key no mixed-in record claimed, and claims none itself.
        auto& map = out.*f.ptr;
        for (const Pending& p : pending) {
          if (p.taken) continue;
          typename std::remove_cvref_t<decltype(map)>::mapped_type value{};
          if (!(ok = from_json(*p.value, value, d))) return;
          map.insert_or_assign(*p.key, std::move(value));
        }
      }
    });
  }
  return ok;
}

template <typename T>
bool decode_array(const Json& j, T& out, Decoder& d) {
  constexpr std::size_t n = own_field_count<T>();
  const std::size_t length = j.size();
  std::size_t i = 0;
  bool ok = true;
  for_each_field(Record<T>::kFields, [&](std::size_t, const auto& f) {
    if (!ok) return;
    if (i >= length) {
      ok = d.fail(invalid_length_message(i, struct_with_elements(Record<T>::kName, n)));
      return;
    }
    ok = decode_member(f, j[i], out, d);
    ++i;
  });
  if (!ok) return false;
  if (length > n) {
    if (d.source == Source::Direct) return d.fail(invalid_length_message(length, "fewer elements in array"));
    return d.fail(invalid_length_message(
        length, n == 1 ? "1 element in sequence" : std::to_string(n) + " elements in sequence"));
  }
  return true;
}

template <typename T>
bool decode_record(const Json& j, T& out, Decoder& d) {
  if (j.is_object()) return decode_object(j, out, d);
  if constexpr (!has_mixins<T>()) {
    if (j.is_array()) return decode_array(j, out, d);
  }
  if (d.quiet) return false;
  return d.invalid_type(j, "struct " + std::string(Record<T>::kName));
}

// Untagged choices: the first alternative that decodes wins; the attempts' own failures are
// not reported, only that none matched.
template <typename V, typename... Alternatives>
bool decode_untagged(const Json& j, V& out, Decoder& d, std::string_view enum_name) {
  bool matched = false;
  auto attempt = [&](auto tag) {
    using A = typename decltype(tag)::type;
    if (matched) return;
    Decoder scratch{Source::Buffered, true, {}};
    A value{};
    if (from_json(j, value, scratch)) {
      out = std::move(value);
      matched = true;
    }
  };
  (attempt(std::type_identity<Alternatives>{}), ...);
  if (!matched) return d.fail(untagged_mismatch_message(enum_name));
  return true;
}

// Encoding.

Json encode(bool v);
Json encode(const std::string& v);
Json encode(std::uint32_t v);
Json encode(std::int32_t v);
Json encode(float v);
Json encode(const Json& v);
Json encode(const std::array<std::uint32_t, 2>& v);
template <typename T>
Json encode(const std::vector<T>& v);
template <typename T>
Json encode(const std::map<std::string, T>& v);
template <typename T>
Json encode(const std::optional<T>& v);
template <typename T>
Json encode(const std::shared_ptr<T>& v);
template <typename T>
  requires requires(const T& t) { to_json(t); }
Json encode(const T& v) {
  return to_json(v);
}

inline Json encode(bool v) { return Json(v); }
inline Json encode(const std::string& v) { return Json(v); }
inline Json encode(std::uint32_t v) { return Json(v); }
inline Json encode(std::int32_t v) { return Json(v); }
// Printed with the shortest digits that read back as the same f32, as the protocol's f32
// members are by the Rust stack.
inline Json encode(float v) { return json_f32(v); }
inline Json encode(const Json& v) { return v; }
inline Json encode(const std::array<std::uint32_t, 2>& v) { return Json::array({v[0], v[1]}); }
template <typename T>
Json encode(const std::vector<T>& v) {
  Json out = Json::array();
  for (const T& e : v) out.push_back(encode(e));
  return out;
}
template <typename T>
Json encode(const std::map<std::string, T>& v) {
  Json out = Json::object();
  for (const auto& [k, e] : v) out[k] = encode(e);
  return out;
}
template <typename T>
Json encode(const std::optional<T>& v) {
  return v ? encode(*v) : Json(nullptr);
}
template <typename T>
Json encode(const std::shared_ptr<T>& v) {
  return v ? encode(*v) : Json(nullptr);
}

template <typename T>
void encode_into(const T& v, Json& out) {
  for_each_field(Record<T>::kFields, [&](std::size_t, const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    const auto& value = v.*f.ptr;
    if constexpr (F::kKind == Kind::Flatten) {
      encode_into(value, out);
    } else if constexpr (F::kKind == Kind::FlattenMap) {
      for (const auto& [k, e] : value) out[k] = encode(e);
    } else if constexpr (IsOptional<typename F::Member>::value) {
      if (value) {
        out[std::string(f.name)] = encode(*value);
      } else if constexpr (F::kKind == Kind::Nullable) {
        out[std::string(f.name)] = nullptr;
      }
    } else {
      out[std::string(f.name)] = encode(value);
    }
  });
}

template <typename T>
Json encode_record(const T& v) {
  Json out = Json::object();
  encode_into(v, out);
  return out;
}

template <typename... Ts>
Json encode_variant(const std::variant<Ts...>& v) {
  return std::visit([](const auto& alternative) { return encode(alternative); }, v);
}

// Writing straight to text: the same bytes as append_json(out, encode(v)), without building the
// JSON tree. A record's members are written in ascending order of their names, mixed-in members
// among its own, from a table sorted once at compile time.

void write(std::string& out, bool v);
void write(std::string& out, const std::string& v);
void write(std::string& out, std::uint32_t v);
void write(std::string& out, std::int32_t v);
void write(std::string& out, float v);
void write(std::string& out, const Json& v);
void write(std::string& out, const std::array<std::uint32_t, 2>& v);
template <typename T>
void write(std::string& out, const std::vector<T>& v);
template <typename T>
void write(std::string& out, const std::map<std::string, T>& v);
// An optional value, or a shared one (a selection range's parent): null when absent.
template <typename P>
  requires IsOptional<P>::value
void write(std::string& out, const P& v);
template <typename T>
  requires requires(std::string& o, const T& t) { append_value(o, t); }
void write(std::string& out, const T& v) {
  append_value(out, v);
}

inline void write(std::string& out, bool v) { out += v ? "true" : "false"; }
inline void write(std::string& out, const std::string& v) { append_json_string(out, v); }
inline void write(std::string& out, std::uint32_t v) { append_json_unsigned(out, v); }
inline void write(std::string& out, std::int32_t v) { append_json_integer(out, v); }
inline void write(std::string& out, float v) { append_json_f32(out, v); }
inline void write(std::string& out, const Json& v) { append_json(out, v); }
inline void write(std::string& out, const std::array<std::uint32_t, 2>& v) {
  out.push_back('[');
  append_json_unsigned(out, v[0]);
  out.push_back(',');
  append_json_unsigned(out, v[1]);
  out.push_back(']');
}
template <typename T>
void write(std::string& out, const std::vector<T>& v) {
  out.push_back('[');
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out.push_back(',');
    write(out, v[i]);
  }
  out.push_back(']');
}
template <typename T>
void write(std::string& out, const std::map<std::string, T>& v) {
  // std::map over std::string iterates in ascending byte order, as the JSON object would.
  out.push_back('{');
  bool first = true;
  for (const auto& [k, e] : v) {
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, k);
    out.push_back(':');
    write(out, e);
  }
  out.push_back('}');
}
template <typename P>
  requires IsOptional<P>::value
void write(std::string& out, const P& v) {
  if (v) {
    write(out, *v);
  } else {
    out += "null";
  }
}

// `"name":`, after a comma unless it is the object's first member.
inline void write_key(std::string& out, std::string_view name, bool& first) {
  if (!first) out.push_back(',');
  first = false;
  out.push_back('"');
  out.append(name);
  out.append("\":");
}

template <typename F, typename M>
void write_member(std::string& out, const F& f, const M& value, bool& first) {
  if constexpr (IsOptional<M>::value) {
    if (value) {
      write_key(out, f.name, first);
      write(out, *value);
    } else if constexpr (F::kKind == Kind::Nullable) {
      write_key(out, f.name, first);
      out += "null";
    }
  } else {
    write_key(out, f.name, first);
    write(out, value);
  }
}

// One member of a record's object, own or mixed in.
template <typename T>
struct MemberWriter {
  std::string_view name;
  void (*write)(std::string& out, const T& value, bool& first) = nullptr;
};

template <typename T, std::size_t I>
void write_own_member(std::string& out, const T& v, bool& first) {
  const auto& f = std::get<I>(Record<T>::kFields);
  write_member(out, f, v.*f.ptr, first);
}

template <typename T, std::size_t I, std::size_t J>
void write_mixed_member(std::string& out, const T& v, bool& first) {
  const auto& outer = std::get<I>(Record<T>::kFields);
  using M = typename std::remove_cvref_t<decltype(outer)>::Member;
  const auto& f = std::get<J>(Record<M>::kFields);
  write_member(out, f, (v.*outer.ptr).*f.ptr, first);
}

template <typename T>
using FieldsOf = std::remove_cvref_t<decltype(Record<T>::kFields)>;

template <typename T, std::size_t I>
constexpr auto member_writers_of_field() {
  using F = std::remove_cvref_t<std::tuple_element_t<I, FieldsOf<T>>>;
  if constexpr (F::kKind == Kind::Flatten) {
    using M = typename F::Member;
    static_assert(!has_mixins<M>(), "a mixed-in record may not mix in records of its own");
    return []<std::size_t... J>(std::index_sequence<J...>) {
      return std::array<MemberWriter<T>, sizeof...(J)>{
          MemberWriter<T>{std::get<J>(Record<M>::kFields).name, &write_mixed_member<T, I, J>}...};
    }(std::make_index_sequence<std::tuple_size_v<FieldsOf<M>>>{});
  } else {
    static_assert(F::kKind != Kind::FlattenMap, "records with a flattened map are written from their tree");
    return std::array<MemberWriter<T>, 1>{
        MemberWriter<T>{std::get<I>(Record<T>::kFields).name, &write_own_member<T, I>}};
  }
}

template <typename E, std::size_t... N>
constexpr auto concat_arrays(const std::array<E, N>&... parts) {
  std::array<E, (N + ... + 0)> out{};
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + at), at += N), ...);
  return out;
}

// Member names are written without escaping: they must be plain identifiers.
constexpr bool is_plain_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return true;
}

template <typename T>
constexpr auto sorted_member_writers() {
  auto all = []<std::size_t... I>(std::index_sequence<I...>) {
    return concat_arrays(member_writers_of_field<T, I>()...);
  }(std::make_index_sequence<std::tuple_size_v<FieldsOf<T>>>{});
  std::sort(all.begin(), all.end(),
            [](const MemberWriter<T>& a, const MemberWriter<T>& b) { return a.name < b.name; });
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!is_plain_name(all[i].name)) throw "a member name that would need escaping";
    if (i > 0 && all[i - 1].name == all[i].name) throw "two members of one name";
  }
  return all;
}

template <typename T>
inline constexpr auto kSortedMemberWriters = sorted_member_writers<T>();

template <typename T>
constexpr bool has_flatten_map() {
  return std::apply(
      [](const auto&... f) { return ((std::remove_cvref_t<decltype(f)>::kKind == Kind::FlattenMap) || ...); },
      Record<T>::kFields);
}

// The record's object; `tag` and `tag_value`, when given, are one more member, a text, written in
// its place among the others (the "kind" of a file operation).
template <typename T>
void write_record(std::string& out, const T& v, std::string_view tag = {}, std::string_view tag_value = {}) {
  if constexpr (has_flatten_map<T>()) {
    Json tree = encode_record(v);
    if (!tag.empty()) tree[std::string(tag)] = std::string(tag_value);
    append_json(out, tree);
  } else {
    out.push_back('{');
    bool first = true;
    bool tag_pending = !tag.empty();
    for (const MemberWriter<T>& member : kSortedMemberWriters<T>) {
      if (tag_pending && tag < member.name) {
        write_key(out, tag, first);
        append_json_string(out, tag_value);
        tag_pending = false;
      }
      member.write(out, v, first);
    }
    if (tag_pending) {
      write_key(out, tag, first);
      append_json_string(out, tag_value);
    }
    out.push_back('}');
  }
}

// A record's text: the table's writer, unless the record has one of its own, written by hand (an
// explicit specialisation, declared beside the tables in records_tables.hpp).
template <typename T>
void append_record(std::string& out, const T& v) {
  write_record(out, v);
}

template <typename... Ts>
void write_variant(std::string& out, const std::variant<Ts...>& v) {
  std::visit([&out](const auto& alternative) { write(out, alternative); }, v);
}

}  // namespace kovix::lsp::table

// The from_json and to_json of a record described by its table, and of an untagged choice of the
// listed alternatives; used in namespace kovix::lsp by the files that define the conversions.
#define KOVIX_TABLE_RECORD(T)                                                                   \
  bool from_json(const Json& j, T& out, Decoder& d) { return table::decode_record(j, out, d); } \
  Json to_json(const T& value) { return table::encode_record(value); }                          \
  void append_value(std::string& out, const T& value) { table::append_record(out, value); }

#define KOVIX_UNTAGGED(T, ...)                                          \
  bool from_json(const Json& j, T& out, Decoder& d) {                   \
    return table::decode_untagged<T, __VA_ARGS__>(j, out, d, #T);       \
  }                                                                     \
  Json to_json(const T& value) { return table::encode_variant(value); } \
  void append_value(std::string& out, const T& value) { table::write_variant(out, value); }
