// The msgpack form of values (tfplugin5 value format): written with msgpack-cxx's packer, read
// item by item straight into values (no intermediate object tree).
#include <cmath>
#include <cstring>
#include <limits>
#include <msgpack.hpp>

#include "sdk/Codec.h"
#include "util/utf8.h"

namespace sdk {
namespace {

constexpr int kMaxDepth = 100;

// ---- encoding --------------------------------------------------------------------------------

// Where packing goes: straight into the answer's string, or (without one) nowhere but counted,
// so that the string can be given its exact size before the bytes are written.
struct StringStream {
  std::string* out = nullptr;
  size_t size = 0;
  void write(const char* data, size_t n) {
    size += n;
    if (out) out->append(data, n);
  }
};
using Packer = msgpack::packer<StringStream>;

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

// One msgpack item: a scalar, the header of an array or map (its items follow), or the bytes of
// a string, binary or extension.
struct Item {
  enum class Kind { Nil, Bool, Unsigned, Signed, Float, Str, Bin, Array, Map, Ext };
  Kind kind = Kind::Nil;
  bool boolean = false;
  uint64_t u = 0;          // Unsigned
  int64_t i = 0;           // Signed (always negative: non-negative integers are Unsigned)
  double f = 0;            // Float (float32 widened)
  std::string_view bytes;  // Str, Bin, Ext (the data after the extension's type code)
  uint32_t count = 0;      // Array items, Map pairs
};

// Reads the items of msgpack bytes in order, without building anything. Lengths and counts are
// checked against the bytes left, so that a forged one cannot make a reader allocate more than
// the bytes could hold.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool atEnd() const { return pos_ == bytes_.size(); }
  size_t left() const { return bytes_.size() - pos_; }

  // The next item; nullopt (with `problem` set) when the bytes end early or are not msgpack.
  std::optional<Item> next() {
    uint64_t b = 0;
    if (!take(1, b)) return std::nullopt;
    Item it;
    if (b <= 0x7f) return unsignedItem(b);
    if (b >= 0xe0) return signedItem(static_cast<int8_t>(b));
    if (b <= 0x8f) return header(Item::Kind::Map, b & 0x0f);
    if (b <= 0x9f) return header(Item::Kind::Array, b & 0x0f);
    if (b <= 0xbf) return data(Item::Kind::Str, b & 0x1f);
    uint64_t n = 0;
    switch (b) {
      case 0xc0:
        return it;
      case 0xc2:
      case 0xc3:
        it.kind = Item::Kind::Bool;
        it.boolean = b == 0xc3;
        return it;
      case 0xc4:
      case 0xc5:
      case 0xc6:
        if (!take(size_t{1} << (b - 0xc4), n)) return std::nullopt;
        return data(Item::Kind::Bin, n);
      case 0xc7:
      case 0xc8:
      case 0xc9:
        if (!take(size_t{1} << (b - 0xc7), n)) return std::nullopt;
        return extension(n);
      case 0xca: {
        if (!take(4, n)) return std::nullopt;
        float f;
        uint32_t bits = static_cast<uint32_t>(n);
        std::memcpy(&f, &bits, sizeof f);
        return floatItem(f);
      }
      case 0xcb: {
        if (!take(8, n)) return std::nullopt;
        double d;
        std::memcpy(&d, &n, sizeof d);
        return floatItem(d);
      }
      case 0xcc:
      case 0xcd:
      case 0xce:
      case 0xcf:
        if (!take(size_t{1} << (b - 0xcc), n)) return std::nullopt;
        return unsignedItem(n);
      case 0xd0:
      case 0xd1:
      case 0xd2:
      case 0xd3: {
        size_t width = size_t{1} << (b - 0xd0);
        if (!take(width, n)) return std::nullopt;
        int64_t v = width == 8 ? static_cast<int64_t>(n) : signExtended(n, width);
        return v < 0 ? signedItem(v) : unsignedItem(static_cast<uint64_t>(v));
      }
      case 0xd4:
      case 0xd5:
      case 0xd6:
      case 0xd7:
      case 0xd8:
        return extension(size_t{1} << (b - 0xd4));
      case 0xd9:
      case 0xda:
      case 0xdb:
        if (!take(size_t{1} << (b - 0xd9), n)) return std::nullopt;
        return data(Item::Kind::Str, n);
      case 0xdc:
      case 0xdd:
        if (!take(size_t{2} << (b - 0xdc), n)) return std::nullopt;
        return header(Item::Kind::Array, n);
      case 0xde:
      case 0xdf:
        if (!take(size_t{2} << (b - 0xde), n)) return std::nullopt;
        return header(Item::Kind::Map, n);
      default:  // 0xc1 is never used
        return malformed("parse error");
    }
  }

  const std::string& problem() const { return problem_; }

 private:
  std::nullopt_t malformed(const char* what) {
    problem_ = what;
    return std::nullopt;
  }
  // Reads a big-endian unsigned integer of `width` bytes.
  bool take(size_t width, uint64_t& out) {
    if (left() < width) {
      malformed("insufficient bytes");
      return false;
    }
    out = 0;
    for (size_t k = 0; k < width; ++k) out = out << 8 | static_cast<uint8_t>(bytes_[pos_ + k]);
    pos_ += width;
    return true;
  }
  static int64_t signExtended(uint64_t n, size_t width) {
    uint64_t sign = uint64_t{1} << (width * 8 - 1);
    return static_cast<int64_t>((n ^ sign) - sign);
  }
  static Item unsignedItem(uint64_t v) {
    Item it;
    it.kind = Item::Kind::Unsigned;
    it.u = v;
    return it;
  }
  static Item signedItem(int64_t v) {
    Item it;
    it.kind = Item::Kind::Signed;
    it.i = v;
    return it;
  }
  static Item floatItem(double v) {
    Item it;
    it.kind = Item::Kind::Float;
    it.f = v;
    return it;
  }
  std::optional<Item> header(Item::Kind kind, uint64_t count) {
    // Every item takes at least one byte (a map pair two).
    if (count > left() / (kind == Item::Kind::Map ? 2 : 1)) return malformed("insufficient bytes");
    Item it;
    it.kind = kind;
    it.count = static_cast<uint32_t>(count);
    return it;
  }
  std::optional<Item> data(Item::Kind kind, uint64_t size) {
    if (size > left()) return malformed("insufficient bytes");
    Item it;
    it.kind = kind;
    it.bytes = bytes_.substr(pos_, size);
    pos_ += size;
    return it;
  }
  std::optional<Item> extension(uint64_t size) {
    uint64_t code = 0;
    if (!take(1, code)) return std::nullopt;
    return data(Item::Kind::Ext, size);
  }

  std::string_view bytes_;
  size_t pos_ = 0;
  std::string problem_;
};

bool isUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = util::utf8::validSequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Decodes values straight from the reader's items, against the expected type. With `like` (a
// value of the same type), every part that comes out equal to the part of `like` at the same
// place is that part itself: the decoded value shares it instead of holding a copy. Parts that
// hold a number other than a whole int64 are never swapped (numbers that are equal in value may
// differ in how they are written).
class Decoder {
 public:
  Decoder(Reader& in, DecodeError* err) : in_(in), err_(err) {}

  std::optional<Value> decode(const Type& type, int depth, const Value* like = nullptr) {
    if (like && (!like->isKnown() || like->isNull() || !(like->type() == type))) like = nullptr;
    const bool inexactBefore = inexact_;
    inexact_ = false;
    std::optional<Value> v = decodeItem(type, depth, like);
    if (v && like && !inexact_ && *v == *like) v = *like;
    inexact_ = inexact_ || inexactBefore;
    return v;
  }

 private:
  std::optional<Value> decodeItem(const Type& type, int depth, const Value* like) {
    if (depth > kMaxDepth) return fail("the value is nested too deeply");
    std::optional<Item> item = in_.next();
    if (!item) return malformed();
    const Item& o = *item;
    if (o.kind == Item::Kind::Nil) return Value::Null(type);
    if (o.kind == Item::Kind::Ext) return Value::Unknown(type);  // refinements ignored
    switch (type.kind()) {
      case Type::Kind::String:
        if (const std::string_view* s = text(o)) {
          // Terraform's strings are always UTF-8 (as they are in JSON, where the parser
          // refuses anything else); other bytes would be stored by Terraform as U+FFFD.
          if (!isUtf8(*s)) return fail("a string must be valid UTF-8");
          if (like && like->asString() == *s) return *like;
          return Value::String(std::string(*s));
        }
        return fail("a string is required");
      case Type::Kind::Number:
        return number(o);
      case Type::Kind::Bool:
        if (o.kind == Item::Kind::Bool) return Value::Bool(o.boolean);
        return fail("a bool is required");
      case Type::Kind::List:
      case Type::Kind::Set:
        return collection(type, o, depth, like);
      case Type::Kind::Map:
        return map(type, o, depth, like);
      case Type::Kind::Object:
        return object(type, o, depth, like);
      case Type::Kind::Dynamic:
        return dynamic(o, depth);
    }
    return fail("unsupported type");
  }

  std::nullopt_t fail(std::string message) {
    if (err_ && err_->message.empty()) {
      err_->message = std::move(message);
      err_->path = path_;
    }
    return std::nullopt;
  }
  // Malformed bytes are reported for the whole value, as a parser would before any decoding.
  std::nullopt_t malformed() {
    if (err_) *err_ = {"malformed msgpack: " + in_.problem(), {}};
    return std::nullopt;
  }

  static const std::string_view* text(const Item& o) {
    return o.kind == Item::Kind::Str || o.kind == Item::Kind::Bin ? &o.bytes : nullptr;
  }

  std::optional<Value> number(const Item& o) {
    std::optional<Value> v = numberOf(o);
    if (v && !v->asNumber().isInt64()) inexact_ = true;
    return v;
  }

  std::optional<Value> numberOf(const Item& o) {
    switch (o.kind) {
      case Item::Kind::Unsigned:
        if (o.u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
          return Value::Int(static_cast<int64_t>(o.u));
        }
        return Value::NumberVal(*Number::parse(std::to_string(o.u)));
      case Item::Kind::Signed:
        return Value::Int(o.i);
      case Item::Kind::Float:
        if (std::isnan(o.f)) return fail("a number is required, not NaN");
        return Value::NumberVal(Number::fromDouble(o.f));
      case Item::Kind::Str:
        if (auto n = Number::parse(o.bytes)) return Value::NumberVal(*n);
        return fail("a number is required");
      default:
        return fail("a number is required");
    }
  }

  std::optional<Value> collection(const Type& type, const Item& o, int depth, const Value* like) {
    bool isSet = type.kind() == Type::Kind::Set;
    if (o.kind != Item::Kind::Array)
      return fail(isSet ? "a set is required" : "a list is required");
    // A list's elements are matched by position; a set's have none to match by.
    const Value::Elements* likeElements = like && !isSet ? &like->elements() : nullptr;
    Value::Elements elements;
    elements.reserve(o.count);
    for (uint32_t i = 0; i < o.count; ++i) {
      path_.push_back({PathStep::Kind::Index, "", static_cast<int64_t>(i)});
      const Value* likeElement =
          likeElements && i < likeElements->size() ? &(*likeElements)[i] : nullptr;
      std::optional<Value> e = decode(type.element(), depth + 1, likeElement);
      path_.pop_back();
      if (!e) return std::nullopt;
      if (isSet) {
        bool duplicate = false;
        for (const auto& seen : elements) duplicate = duplicate || seen == *e;
        if (duplicate) continue;  // duplicates merge
      }
      elements.push_back(std::move(*e));
    }
    return Value::Collection(type, std::move(elements));
  }

  // A map key or an attribute name: a string (or binary) item; nullopt after failing with
  // `notText` when it is another item.
  std::optional<std::string_view> name(const char* notText) {
    std::optional<Item> key = in_.next();
    if (!key) return malformed();
    if (const std::string_view* s = text(*key)) return *s;
    return fail(notText);
  }

  std::optional<Value> map(const Type& type, const Item& o, int depth, const Value* like) {
    if (o.kind != Item::Kind::Map) return fail("a map is required");
    Value::Attributes entries;
    for (uint32_t i = 0; i < o.count; ++i) {
      std::optional<std::string_view> key = name("a map key must be a string");
      if (!key) return std::nullopt;
      path_.push_back({PathStep::Kind::Key, std::string(*key), 0});
      std::optional<Value> e =
          decode(type.element(), depth + 1, like ? &like->attr(*key) : nullptr);
      path_.pop_back();
      if (!e) return std::nullopt;
      entries.insert_or_assign(std::string(*key), std::move(*e));
    }
    return Value::Map(type.element(), std::move(entries));
  }

  std::optional<Value> object(const Type& type, const Item& o, int depth, const Value* like) {
    const Type::Attributes& want = type.attributes();
    if (o.kind != Item::Kind::Map) return fail("an object is required");
    if (o.count != want.size()) {
      return fail("an object with " + std::to_string(want.size()) + " attributes is required (" +
                  std::to_string(o.count) + " given)");
    }
    Value::Elements values(want.size());
    std::vector<bool> seen(want.size());
    for (uint32_t i = 0; i < o.count; ++i) {
      std::optional<std::string_view> key = name("an attribute name must be a string");
      if (!key) return std::nullopt;
      std::optional<size_t> index = type.attributeIndex(*key);
      if (!index) return fail("unsupported attribute \"" + std::string(*key) + "\"");
      if (seen[*index]) return fail("duplicate attribute \"" + std::string(*key) + "\"");
      seen[*index] = true;
      const std::string& attribute = type.attributeNames()[*index];
      path_.push_back({PathStep::Kind::Attribute, attribute, 0});
      const Value* likeAttribute = nullptr;
      if (like && *index < like->attributes().size()) {
        likeAttribute = &like->attributes()[*index].second;
      }
      std::optional<Value> a = decode(want.at(attribute), depth + 1, likeAttribute);
      path_.pop_back();
      if (!a) return std::nullopt;
      values[*index] = std::move(*a);
    }
    return Value::ObjectInTypeOrder(type, std::move(values));
  }

  std::optional<Value> dynamic(const Item& o, int depth) {
    if (o.kind != Item::Kind::Array || o.count != 2) {
      return fail("a dynamic value must be a two-element array");
    }
    std::optional<Item> typeItem = in_.next();
    if (!typeItem) return malformed();
    const std::string_view* typeJson = text(*typeItem);
    if (!typeJson) return fail("the type of a dynamic value must be its type JSON");
    std::optional<Type> type = Type::fromJson(*typeJson);
    if (!type) return fail("invalid type JSON in a dynamic value");
    return decode(*type, depth + 1);
  }

  Reader& in_;
  DecodeError* err_;
  AttributePath path_;
  bool inexact_ = false;  // the part being decoded holds a number other than a whole int64
};

}  // namespace

std::string encodeMsgpack(const Value& v) {
  StringStream counted;
  Packer counter(counted);
  pack(counter, v, v.type());
  std::string out;
  out.reserve(counted.size);
  StringStream stream{&out};
  Packer pk(stream);
  pack(pk, v, v.type());
  return out;
}

std::optional<Value> decodeMsgpack(const Type& type, std::string_view bytes, DecodeError* err,
                                   const Value* like) {
  DecodeError local;
  DecodeError* e = err ? err : &local;
  *e = {};
  if (bytes.empty()) {
    e->message = "no msgpack bytes";
    return std::nullopt;
  }
  Reader in(bytes);
  std::optional<Value> v = Decoder(in, e).decode(type, 0, like);
  if (v && !in.atEnd()) {
    e->message = "unexpected bytes after the value";
    return std::nullopt;
  }
  return v;
}

}  // namespace sdk
