// How the record lists (position.def, records.def, records_features.def) are read. Each record is
// written once, in a list, and every place that needs it reads the list in one pass:
//
//   // clang-format off
//   #define KOVIX_RECORD_PASS_TYPES      // or _CONVERSIONS, _TABLES, _DEFINITIONS
//   #include "protocol/record_pass.hpp"
//   #include "protocol/records.def"
//   #undef KOVIX_RECORD_PASS_TYPES
//   #include "protocol/record_pass.hpp"  // with no pass chosen: the list's words are undefined
//   // clang-format on
//
// (The formatter would sort the includes, and the lists must come after this header and in the
// order of their dependencies.)
//
// The words of a list:
//   KOVIX_RECORD(T) ... KOVIX_END_RECORD   a record compared member by member;
//   KOVIX_ORDERED_RECORD(T)                one ordered member by member too;
//   KOVIX_UNCOMPARED_RECORD(T)             one without comparison;
//   KOVIX_FIELD(type, name, "wireName", default...)  a member, with its initial value if not {};
//   KOVIX_URI(type, name, "wireName")      a text member checked as a URI reference;
//   KOVIX_NULLABLE(type, name, "wireName") an optional member written as null when absent;
//   KOVIX_FLATTEN(type, name)              a record whose members are written inline;
//   KOVIX_FLATTEN_MAP(type, name)          a map taking every member no other member claims;
//   KOVIX_CHOICE(T, alternatives...)       a choice of values (a variant), converted by hand.
// A type holding a comma must be spelt through an alias.
//
// The passes:
//   TYPES        the structs and choices (position.hpp, records.hpp);
//   CONVERSIONS  the declarations of their conversions (records.hpp);
//   TABLES       each record's member table, Record<T> of decode_table.hpp, checked against the
//                struct's members (records_tables.hpp, in namespace table);
//   DEFINITIONS  each record's from_json, to_json and append_value, from its table (records.cpp,
//                records_features.cpp).
//
// No include guard: the header is read once per pass.

#undef KOVIX_RECORD
#undef KOVIX_ORDERED_RECORD
#undef KOVIX_UNCOMPARED_RECORD
#undef KOVIX_END_RECORD
#undef KOVIX_FIELD
#undef KOVIX_URI
#undef KOVIX_NULLABLE
#undef KOVIX_FLATTEN
#undef KOVIX_FLATTEN_MAP
#undef KOVIX_CHOICE

// The macros open and close braces, which the formatter would split.
// clang-format off
#if defined(KOVIX_RECORD_PASS_TYPES)

#define KOVIX_RECORD(T) \
  struct T {            \
    friend bool operator==(const T&, const T&) = default;
#define KOVIX_ORDERED_RECORD(T) \
  struct T {                    \
    friend auto operator<=>(const T&, const T&) = default;
#define KOVIX_UNCOMPARED_RECORD(T) struct T {
#define KOVIX_END_RECORD };
#define KOVIX_FIELD(type, name, wire, ...) type name{__VA_ARGS__};
#define KOVIX_URI(type, name, wire) type name{};
#define KOVIX_NULLABLE(type, name, wire) type name{};
#define KOVIX_FLATTEN(type, name) type name{};
#define KOVIX_FLATTEN_MAP(type, name) type name{};
#define KOVIX_CHOICE(T, ...)             \
  struct T : std::variant<__VA_ARGS__> { \
    using variant::variant;              \
  };

#elif defined(KOVIX_RECORD_PASS_CONVERSIONS)

#define KOVIX_RECORD(T) KOVIX_LSP_CONVERSIONS(T)
#define KOVIX_ORDERED_RECORD(T) KOVIX_LSP_CONVERSIONS(T)
#define KOVIX_UNCOMPARED_RECORD(T) KOVIX_LSP_CONVERSIONS(T)
#define KOVIX_END_RECORD
#define KOVIX_FIELD(type, name, wire, ...)
#define KOVIX_URI(type, name, wire)
#define KOVIX_NULLABLE(type, name, wire)
#define KOVIX_FLATTEN(type, name)
#define KOVIX_FLATTEN_MAP(type, name)
#define KOVIX_CHOICE(T, ...) KOVIX_LSP_CONVERSIONS(T)

#elif defined(KOVIX_RECORD_PASS_TABLES)

// The check closing each table: a struct member without its entry would silently stay off the
// wire. A mixed-in record's member is one entry, its own members being checked by its own table.
#define KOVIX_RECORD(T)                           \
  template <>                                     \
  struct Record<T> {                              \
    using Self = T;                               \
    static constexpr std::string_view kName = #T; \
    static constexpr auto kFields = std::tuple{
#define KOVIX_ORDERED_RECORD(T) KOVIX_RECORD(T)
#define KOVIX_UNCOMPARED_RECORD(T) KOVIX_RECORD(T)
#define KOVIX_END_RECORD                                                                    \
  };                                                                                        \
  static_assert(std::tuple_size_v<decltype(kFields)> == aggregate_member_count<Self>(),     \
                "every member of the record needs its entry in the record's member table"); \
  };
#define KOVIX_FIELD(type, name, wire, ...) member(wire, &Self::name),
#define KOVIX_URI(type, name, wire) uri(wire, &Self::name),
#define KOVIX_NULLABLE(type, name, wire) nullable(wire, &Self::name),
#define KOVIX_FLATTEN(type, name) flatten(&Self::name),
#define KOVIX_FLATTEN_MAP(type, name) flatten_map(&Self::name),
#define KOVIX_CHOICE(T, ...)

#elif defined(KOVIX_RECORD_PASS_DEFINITIONS)

#define KOVIX_RECORD(T) KOVIX_TABLE_RECORD(T)
#define KOVIX_ORDERED_RECORD(T) KOVIX_TABLE_RECORD(T)
#define KOVIX_UNCOMPARED_RECORD(T) KOVIX_TABLE_RECORD(T)
#define KOVIX_END_RECORD
#define KOVIX_FIELD(type, name, wire, ...)
#define KOVIX_URI(type, name, wire)
#define KOVIX_NULLABLE(type, name, wire)
#define KOVIX_FLATTEN(type, name)
#define KOVIX_FLATTEN_MAP(type, name)
#define KOVIX_CHOICE(T, ...)

#endif
// clang-format on
