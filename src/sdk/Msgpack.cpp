// The msgpack form of values (tfplugin5 value format), on top of msgpack-cxx.
#include <cmath>
#include <limits>
#include <msgpack.hpp>

#include "sdk/Codec.h"
#include "util/utf8.h"

namespace sdk {
namespace {

constexpr int kMaxDepth = 100;

// ---- encoding --------------------------------------------------------------------------------

using Packer = msgpack::packer<msgpack::sbuffer>;

void packString(Packer& pk, const std::string& s) {
  pk.pack_str(static_cast<uint32_t>(s.size()));
  pk.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
}

void packNumber(Packer& pk, const Number& n) {
  if (n.isInt64()) {
    pk.pack_int64(n.int64());
  } else if (n.isDouble() && (!n.isWhole() || !n.isFinite())) {
    pk.pack_double(n.toDouble());
  } else {
    packString(pk, n.exactText());
  }
}

void pack(Packer& pk, const Value& v, const Type& expected);

void packKnown(Packer& pk, const Value& v, const Type& type) {
  switch (type.kind()) {
    case Type::Kind::String:
      packString(pk, v.asString());
      return;
    case Type::Kind::Number:
      packNumber(pk, v.asNumber());
      return;
    case Type::Kind::Bool:
      if (v.asBool()) {
        pk.pack_true();
      } else {
        pk.pack_false();
      }
      return;
    case Type::Kind::List:
    case Type::Kind::Set:
      pk.pack_array(static_cast<uint32_t>(v.elements().size()));
      for (const auto& e : v.elements()) pack(pk, e, type.element());
      return;
    case Type::Kind::Map:
      pk.pack_map(static_cast<uint32_t>(v.attributes().size()));
      for (const auto& [key, e] : v.attributes()) {
        packString(pk, key);
        pack(pk, e, type.element());
      }
      return;
    case Type::Kind::Object:
      pk.pack_map(static_cast<uint32_t>(type.attributes().size()));
      for (const auto& [name, at] : type.attributes()) {
        packString(pk, name);
        pack(pk, v.attr(name), at);
      }
      return;
    case Type::Kind::Dynamic:
      pk.pack_nil();
      return;
  }
}

void pack(Packer& pk, const Value& v, const Type& expected) {
  if (expected.kind() == Type::Kind::Dynamic) {
    if (v.type().kind() == Type::Kind::Dynamic) {  // wholly null or unknown: never wrapped
      if (v.isKnown()) {
        pk.pack_nil();
      } else {
        pack(pk, v, Type::String());
      }
      return;
    }
    std::string typeJson = v.type().json();
    pk.pack_array(2);
    pk.pack_bin(static_cast<uint32_t>(typeJson.size()));
    pk.pack_bin_body(typeJson.data(), static_cast<uint32_t>(typeJson.size()));
    pack(pk, v, v.type());
    return;
  }
  if (v.isNull()) {
    pk.pack_nil();
  } else if (!v.isKnown()) {
    const char zero = 0;
    pk.pack_ext(1, 0);  // d4 00 00
    pk.pack_ext_body(&zero, 1);
  } else {
    packKnown(pk, v, expected);
  }
}

// ---- decoding --------------------------------------------------------------------------------

class Decoder {
 public:
  explicit Decoder(DecodeError* err) : err_(err) {}

  std::optional<Value> decode(const Type& type, const msgpack::object& o, int depth) {
    if (depth > kMaxDepth) return fail("the value is nested too deeply");
    if (o.type == msgpack::type::NIL) return Value::Null(type);
    if (o.type == msgpack::type::EXT) return Value::Unknown(type);  // refinements ignored
    switch (type.kind()) {
      case Type::Kind::String:
        if (std::optional<std::string> s = text(o)) {
          // Terraform's strings are always UTF-8 (as they are in JSON, where the parser
          // refuses anything else); other bytes would be stored by Terraform as U+FFFD.
          if (util::utf8::sanitize(*s) != *s) return fail("a string must be valid UTF-8");
          return Value::String(std::move(*s));
        }
        return fail("a string is required");
      case Type::Kind::Number:
        return number(o);
      case Type::Kind::Bool:
        if (o.type == msgpack::type::BOOLEAN) return Value::Bool(o.via.boolean);
        return fail("a bool is required");
      case Type::Kind::List:
      case Type::Kind::Set:
        return collection(type, o, depth);
      case Type::Kind::Map:
        return map(type, o, depth);
      case Type::Kind::Object:
        return object(type, o, depth);
      case Type::Kind::Dynamic:
        return dynamic(o, depth);
    }
    return fail("unsupported type");
  }

 private:
  std::nullopt_t fail(std::string message) {
    if (err_ && err_->message.empty()) {
      err_->message = std::move(message);
      err_->path = path_;
    }
    return std::nullopt;
  }

  std::optional<std::string> text(const msgpack::object& o) {
    if (o.type == msgpack::type::STR) return std::string(o.via.str.ptr, o.via.str.size);
    if (o.type == msgpack::type::BIN) return std::string(o.via.bin.ptr, o.via.bin.size);
    return std::nullopt;
  }

  std::optional<Value> number(const msgpack::object& o) {
    switch (o.type) {
      case msgpack::type::POSITIVE_INTEGER:
        if (o.via.u64 <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
          return Value::Int(static_cast<int64_t>(o.via.u64));
        }
        return Value::NumberVal(*Number::parse(std::to_string(o.via.u64)));
      case msgpack::type::NEGATIVE_INTEGER:
        return Value::Int(o.via.i64);
      case msgpack::type::FLOAT32:
      case msgpack::type::FLOAT64:
        if (std::isnan(o.via.f64)) return fail("a number is required, not NaN");
        return Value::NumberVal(Number::fromDouble(o.via.f64));
      case msgpack::type::STR:
        if (auto n = Number::parse(std::string_view(o.via.str.ptr, o.via.str.size))) {
          return Value::NumberVal(*n);
        }
        return fail("a number is required");
      default:
        return fail("a number is required");
    }
  }

  std::optional<Value> collection(const Type& type, const msgpack::object& o, int depth) {
    bool isSet = type.kind() == Type::Kind::Set;
    if (o.type != msgpack::type::ARRAY)
      return fail(isSet ? "a set is required" : "a list is required");
    Value::Elements elements;
    elements.reserve(o.via.array.size);
    for (uint32_t i = 0; i < o.via.array.size; ++i) {
      path_.push_back({PathStep::Kind::Index, "", static_cast<int64_t>(i)});
      std::optional<Value> e = decode(type.element(), o.via.array.ptr[i], depth + 1);
      path_.pop_back();
      if (!e) return std::nullopt;
      if (isSet) {
        bool duplicate = false;
        for (const auto& seen : elements) duplicate = duplicate || seen == *e;
        if (duplicate) continue;  // duplicates merge
      }
      elements.push_back(std::move(*e));
    }
    if (isSet) return Value::Set(type.element(), std::move(elements));
    return Value::List(type.element(), std::move(elements));
  }

  std::optional<Value> map(const Type& type, const msgpack::object& o, int depth) {
    if (o.type != msgpack::type::MAP) return fail("a map is required");
    Value::Attributes entries;
    for (uint32_t i = 0; i < o.via.map.size; ++i) {
      std::optional<std::string> key = text(o.via.map.ptr[i].key);
      if (!key) return fail("a map key must be a string");
      path_.push_back({PathStep::Kind::Key, *key, 0});
      std::optional<Value> e = decode(type.element(), o.via.map.ptr[i].val, depth + 1);
      path_.pop_back();
      if (!e) return std::nullopt;
      entries.insert_or_assign(*key, std::move(*e));
    }
    return Value::Map(type.element(), std::move(entries));
  }

  std::optional<Value> object(const Type& type, const msgpack::object& o, int depth) {
    const Type::Attributes& want = type.attributes();
    if (o.type != msgpack::type::MAP) return fail("an object is required");
    if (o.via.map.size != want.size()) {
      return fail("an object with " + std::to_string(want.size()) + " attributes is required (" +
                  std::to_string(o.via.map.size) + " given)");
    }
    Value::Attributes attrs;
    for (uint32_t i = 0; i < o.via.map.size; ++i) {
      std::optional<std::string> key = text(o.via.map.ptr[i].key);
      if (!key) return fail("an attribute name must be a string");
      auto it = want.find(*key);
      if (it == want.end()) return fail("unsupported attribute \"" + *key + "\"");
      if (attrs.count(*key)) return fail("duplicate attribute \"" + *key + "\"");
      path_.push_back({PathStep::Kind::Attribute, *key, 0});
      std::optional<Value> a = decode(it->second, o.via.map.ptr[i].val, depth + 1);
      path_.pop_back();
      if (!a) return std::nullopt;
      attrs.emplace(*key, std::move(*a));
    }
    return Value::Object(type, std::move(attrs));
  }

  std::optional<Value> dynamic(const msgpack::object& o, int depth) {
    if (o.type != msgpack::type::ARRAY || o.via.array.size != 2) {
      return fail("a dynamic value must be a two-element array");
    }
    std::optional<std::string> typeJson = text(o.via.array.ptr[0]);
    if (!typeJson) return fail("the type of a dynamic value must be its type JSON");
    std::optional<Type> type = Type::fromJson(*typeJson);
    if (!type) return fail("invalid type JSON in a dynamic value");
    return decode(*type, o.via.array.ptr[1], depth + 1);
  }

  DecodeError* err_;
  AttributePath path_;
};

}  // namespace

std::string encodeMsgpack(const Value& v) {
  msgpack::sbuffer buffer;
  Packer pk(buffer);
  pack(pk, v, v.type());
  return std::string(buffer.data(), buffer.size());
}

std::optional<Value> decodeMsgpack(const Type& type, std::string_view bytes, DecodeError* err) {
  DecodeError local;
  DecodeError* e = err ? err : &local;
  *e = {};
  if (bytes.empty()) {
    e->message = "no msgpack bytes";
    return std::nullopt;
  }
  try {
    // Every count is bounded by the input size, so a forged length cannot make us allocate
    // more than the bytes could hold.
    size_t n = bytes.size();
    msgpack::unpack_limit limit(n, n, n, n, n, kMaxDepth);
    size_t offset = 0;
    msgpack::object_handle handle =
        msgpack::unpack(bytes.data(), bytes.size(), offset, nullptr, nullptr, limit);
    if (offset != bytes.size()) {
      e->message = "unexpected bytes after the value";
      return std::nullopt;
    }
    return Decoder(e).decode(type, handle.get(), 0);
  } catch (const std::exception& ex) {
    e->message = std::string("malformed msgpack: ") + ex.what();
  } catch (...) {
    e->message = "malformed msgpack";
  }
  return std::nullopt;
}

}  // namespace sdk
