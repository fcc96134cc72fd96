// The JSON rules of every document exchanged with the device, written once over per-record
// field tables.
//
// A wire record is a plain struct whose members are int64_t, std::string, a nested record,
// std::optional of a nested record, or std::vector of a record. Its table, a specialisation of
// `wire::fields<R>`, lists the fields in declaration order:
//
//   template <>
//   inline constexpr auto wire::fields<Priorities> = wire::table(
//       wire::field("Priority", "priority", &Priorities::Priority),
//       wire::field("PriorityAction", "priority-action", &Priorities::PriorityAction));
//
// Encoding: members in table order, no white space; a field marked kOmitEmpty is left out when
// it holds 0, "" or an empty list; a nested record is always written ({} when empty); an
// optional record only when present; kPrivate fields are never written nor read; kNotRead
// fields are written but never filled from a reply; "<", ">",
// "&" are escaped as \u003c \u003e \u0026 and invalid UTF-8 becomes U+FFFD.
// Decoding: one JSON value; keys matched exactly, else without regard to letter case; unknown
// keys ignored; null keeps the empty value; a value of the wrong kind fails the decode.
// Rendering: "{a 0 []}", every field (private ones too) in table order; an optional record
// renders as the record it holds, or as an empty one when absent.
// All functions are pure and thread-safe.
//
// A record header writes its tables in this one form (in namespace client, after the records):
//
//   template <>
//   inline constexpr auto wire::fields<Priorities> = wire::table(...);
//
// and declares `extern template struct wire::Codec<Doc>;` for its whole document (see Codec).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "client/Error.h"

namespace client::wire {

enum Mark : unsigned {
  kAlways = 0,     // written even when empty
  kOmitEmpty = 1,  // left out when 0, "" or an empty list
  kPrivate = 2,    // never on the wire (a lower-case field, or the key "-"); still rendered
  kNotRead = 4,    // written by the rules above, but a reply never fills it (it stays empty)
};

template <class R, class M>
struct Field {
  const char* name;  // the record field's name, as the mapper knows it
  const char* key;   // the JSON key
  M R::*member;
  unsigned marks;
};

template <class R, class M>
constexpr Field<R, M> field(const char* name, const char* key, M R::*member,
                            unsigned marks = kOmitEmpty) {
  return {name, key, member, marks};
}

template <class... F>
constexpr auto table(F... f) {
  return std::tuple<F...>(f...);
}

// Specialised for each wire record; the primary template marks "not a record".
template <class R>
inline constexpr int fields = 0;

template <class R>
concept Record = !std::is_same_v<std::remove_cv_t<decltype(fields<R>)>, int>;

// ---- encoding --------------------------------------------------------------------------------

void appendString(std::string& out, std::string_view text);  // JSON string, the rules above
bool keyEquals(std::string_view a, std::string_view b, bool foldCase);

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class M>
bool isEmptyValue(const M& v) {
  if constexpr (std::is_same_v<M, int64_t>) {
    return v == 0;
  } else if constexpr (std::is_same_v<M, std::string>) {
    return v.empty();
  } else if constexpr (IsVector<M>::value) {
    return v.empty();
  } else if constexpr (IsOptional<M>::value) {
    return !v.has_value();
  } else {
    return false;  // a nested record is never left out
  }
}

template <class M>
void appendValue(std::string& out, const M& v);

template <Record R>
void appendRecord(std::string& out, const R& r) {
  out += '{';
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          if (fd.marks & kPrivate) return;
          const auto& v = r.*(fd.member);
          if (IsOptional<std::remove_cvref_t<decltype(v)>>::value) {
            if (isEmptyValue(v)) return;
          } else if ((fd.marks & kOmitEmpty) && isEmptyValue(v)) {
            return;
          }
          if (!first) out += ',';
          first = false;
          appendString(out, fd.key);
          out += ':';
          appendValue(out, v);
        };
        (one(f), ...);
      },
      fields<R>);
  out += '}';
}

template <class M>
void appendValue(std::string& out, const M& v) {
  if constexpr (std::is_same_v<M, int64_t>) {
    out += std::to_string(v);
  } else if constexpr (std::is_same_v<M, std::string>) {
    appendString(out, v);
  } else if constexpr (IsVector<M>::value) {
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      appendValue(out, v[i]);
    }
    out += ']';
  } else if constexpr (IsOptional<M>::value) {
    appendValue(out, *v);
  } else {
    appendRecord(out, v);
  }
}

template <Record R>
struct Codec;

// The document's JSON text by the rules above.
template <Record R>
std::string encode(const R& r);

// ---- decoding --------------------------------------------------------------------------------

std::string kindOf(const nlohmann::json& v);  // "string", "number", "object", ...

// The deepest nesting of arrays and objects a reply may have. The device's documents are a few
// levels deep; each further level costs the parsed tree about 70 bytes for its one byte of text.
inline constexpr int kMaxDepth = 64;
// True when `text` opens more than kMaxDepth arrays or objects inside one another (brackets in
// strings do not count); such text is not parsed at all.
bool nestedTooDeeply(std::string_view text);

// One JSON value (invalid UTF-8 in strings repaired), or the error that describes why not.
std::optional<Error> parseDocument(std::string_view text, nlohmann::json& out);

template <class M>
std::optional<Error> decodeValue(const nlohmann::json& v, M& out, const std::string& where);

template <Record R>
std::optional<Error> decodeRecord(const nlohmann::json& v, R& r, const std::string& where) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_object()) {
    return Error{"json: cannot unmarshal " + kindOf(v) + " into " +
                 (where.empty() ? std::string("document") : where) + " of type object"};
  }
  std::optional<Error> err;
  for (auto it = v.begin(); it != v.end() && !err; ++it) {
    const std::string& key = it.key();
    bool done = false;
    for (bool fold : {false, true}) {
      std::apply(
          [&](const auto&... f) {
            auto one = [&](const auto& fd) {
              if (done || (fd.marks & (kPrivate | kNotRead)) || !keyEquals(fd.key, key, fold)) {
                return;
              }
              done = true;
              err = decodeValue(*it, r.*(fd.member), where.empty() ? key : where + "." + key);
            };
            (one(f), ...);
          },
          fields<R>);
      if (done) break;
    }
  }
  return err;
}

template <class M>
std::optional<Error> decodeValue(const nlohmann::json& v, M& out, const std::string& where) {
  auto mismatch = [&](const char* type) {
    return Error{"json: cannot unmarshal " + kindOf(v) + " into field " + where + " of type " +
                 type};
  };
  if (v.is_null()) return std::nullopt;
  if constexpr (std::is_same_v<M, int64_t>) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      out = v.get<int64_t>();
    } else if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
      out = static_cast<int64_t>(v.get<uint64_t>());
    } else {
      return mismatch("int64");
    }
  } else if constexpr (std::is_same_v<M, std::string>) {
    if (!v.is_string()) return mismatch("string");
    out = v.get<std::string>();
  } else if constexpr (IsVector<M>::value) {
    if (!v.is_array()) return mismatch("array");
    M list(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      if (auto e = decodeValue(v[i], list[i], where)) return e;
    }
    out = std::move(list);
  } else if constexpr (IsOptional<M>::value) {
    typename M::value_type inner{};
    if (auto e = decodeValue(v, inner, where)) return e;
    out = std::move(inner);
  } else {
    return decodeRecord(v, out, where);
  }
  return std::nullopt;
}

// Decodes `text` into `out` (a fresh record); on failure `out` is left unspecified.
template <Record R>
std::optional<Error> decode(std::string_view text, R& out);

// ---- the name-matching mapper's access ---------------------------------------------------------

// Assigns `v` (decoded by the rules above) to the field whose JSON key is `key`. Returns false
// when the record has no such field; `err` is set when the value does not fit the field.
template <Record R>
bool assignByKey(R& r, std::string_view key, const nlohmann::json& v, std::optional<Error>& err) {
  bool found = false;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          if (found || (fd.marks & kPrivate) || std::string_view(fd.key) != key) return;
          found = true;
          auto value = r.*(fd.member);
          err = decodeValue(v, value, std::string(key));
          if (!err) r.*(fd.member) = std::move(value);
        };
        (one(f), ...);
      },
      fields<R>);
  return found;
}

// ---- plain rendering -------------------------------------------------------------------------

template <class M>
void appendRendering(std::string& out, const M& v) {
  if constexpr (std::is_same_v<M, int64_t>) {
    out += std::to_string(v);
  } else if constexpr (std::is_same_v<M, std::string>) {
    out += v;
  } else if constexpr (IsVector<M>::value) {
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ' ';
      appendRendering(out, v[i]);
    }
    out += ']';
  } else if constexpr (IsOptional<M>::value) {
    // An optional block renders like the nested record it stands for.
    appendRendering(out, v ? *v : typename M::value_type{});
  } else {
    out += '{';
    bool first = true;
    std::apply(
        [&](const auto&... f) {
          ((out += (first ? "" : " "), appendRendering(out, v.*(f.member)), first = false), ...);
        },
        fields<M>);
    out += '}';
  }
}

// ---- a document's entry points, compiled once -------------------------------------------------

// The whole-document functions of one record. Each document's header declares
//   extern template struct wire::Codec<Doc>;
// and its .cpp file instantiates it (`template struct wire::Codec<Doc>;`), so the table walks of
// the document and of every record nested in it are compiled in that one file; every other
// file that encodes, decodes or renders the document calls them.
template <Record R>
struct Codec {
  static std::string encode(const R& r);
  static std::optional<Error> decode(std::string_view text, R& out);
  // The document already parsed (by parseDocument).
  static std::optional<Error> decodeParsed(const nlohmann::json& doc, R& out);
  static std::string render(const R& r);
};

template <Record R>
std::string Codec<R>::encode(const R& r) {
  std::string out;
  appendRecord(out, r);
  return out;
}

template <Record R>
std::optional<Error> Codec<R>::decode(std::string_view text, R& out) {
  nlohmann::json doc;
  if (auto e = parseDocument(text, doc)) return e;
  return decodeParsed(doc, out);
}

template <Record R>
std::optional<Error> Codec<R>::decodeParsed(const nlohmann::json& doc, R& out) {
  return decodeRecord(doc, out, "");
}

template <Record R>
std::string Codec<R>::render(const R& r) {
  std::string out;
  appendRendering(out, r);
  return out;
}

template <Record R>
std::string encode(const R& r) {
  return Codec<R>::encode(r);
}

template <Record R>
std::optional<Error> decode(std::string_view text, R& out) {
  return Codec<R>::decode(text, out);
}

template <Record R>
std::string render(const R& r) {
  return Codec<R>::render(r);
}

}  // namespace client::wire

namespace client {
// Records print in their plain rendering on the diagnostic channels.
template <wire::Record R>
std::string toText(const R& r) {
  return wire::render(r);
}
}  // namespace client
