#include "sdk/Value.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

namespace sdk {

// ---- Type ------------------------------------------------------------------------------------

Type Type::List(Type element) {
  Type t(Kind::List);
  t.element_ = std::make_shared<const Type>(std::move(element));
  return t;
}

Type Type::Set(Type element) {
  Type t(Kind::Set);
  t.element_ = std::make_shared<const Type>(std::move(element));
  return t;
}

Type Type::Map(Type element) {
  Type t(Kind::Map);
  t.element_ = std::make_shared<const Type>(std::move(element));
  return t;
}

Type Type::Object(Attributes attributes) {
  Type t(Kind::Object);
  t.attributes_ = std::make_shared<const Attributes>(std::move(attributes));
  return t;
}

bool Type::isPrimitive() const {
  return kind_ == Kind::String || kind_ == Kind::Number || kind_ == Kind::Bool;
}

bool Type::isCollection() const {
  return kind_ == Kind::List || kind_ == Kind::Set || kind_ == Kind::Map;
}

const Type& Type::element() const {
  static const Type dynamic = Type::Dynamic();
  return element_ ? *element_ : dynamic;
}

const Type::Attributes& Type::attributes() const {
  static const Attributes none;
  return attributes_ ? *attributes_ : none;
}

bool Type::operator==(const Type& other) const {
  if (kind_ != other.kind_) return false;
  if (isCollection()) return element() == other.element();
  if (kind_ == Kind::Object) return attributes() == other.attributes();
  return true;
}

namespace {

nlohmann::json typeToJson(const Type& t) {
  switch (t.kind()) {
    case Type::Kind::String:
      return "string";
    case Type::Kind::Number:
      return "number";
    case Type::Kind::Bool:
      return "bool";
    case Type::Kind::Dynamic:
      return "dynamic";
    case Type::Kind::List:
      return nlohmann::json::array({"list", typeToJson(t.element())});
    case Type::Kind::Set:
      return nlohmann::json::array({"set", typeToJson(t.element())});
    case Type::Kind::Map:
      return nlohmann::json::array({"map", typeToJson(t.element())});
    case Type::Kind::Object: {
      nlohmann::json attrs = nlohmann::json::object();
      for (const auto& [name, at] : t.attributes()) attrs[name] = typeToJson(at);
      return nlohmann::json::array({"object", attrs});
    }
  }
  return "dynamic";
}

std::optional<Type> typeFromJson(const nlohmann::json& j, int depth) {
  if (depth > 64) return std::nullopt;
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    if (s == "string") return Type::String();
    if (s == "number") return Type::Number();
    if (s == "bool") return Type::Bool();
    if (s == "dynamic") return Type::Dynamic();
    return std::nullopt;
  }
  if (!j.is_array() || j.size() != 2 || !j[0].is_string()) return std::nullopt;
  const auto& kind = j[0].get_ref<const std::string&>();
  if (kind == "object") {
    if (!j[1].is_object()) return std::nullopt;
    Type::Attributes attrs;
    for (const auto& [name, at] : j[1].items()) {
      auto t = typeFromJson(at, depth + 1);
      if (!t) return std::nullopt;
      attrs.emplace(name, *t);
    }
    return Type::Object(std::move(attrs));
  }
  auto element = typeFromJson(j[1], depth + 1);
  if (!element) return std::nullopt;
  if (kind == "list") return Type::List(*element);
  if (kind == "set") return Type::Set(*element);
  if (kind == "map") return Type::Map(*element);
  return std::nullopt;
}

}  // namespace

std::string Type::json() const { return typeToJson(*this).dump(); }

std::optional<Type> Type::fromJson(std::string_view text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return typeFromJson(j, 0);
}

std::string Type::friendlyName() const {
  switch (kind_) {
    case Kind::String:
      return "string";
    case Kind::Number:
      return "number";
    case Kind::Bool:
      return "bool";
    case Kind::Dynamic:
      return "dynamic";
    case Kind::List:
      return "list of " + element().friendlyName();
    case Kind::Set:
      return "set of " + element().friendlyName();
    case Kind::Map:
      return "map of " + element().friendlyName();
    case Kind::Object:
      return "object";
  }
  return "dynamic";
}

// ---- Number ----------------------------------------------------------------------------------

namespace {

constexpr long kMaxExponent = 10000;  // beyond 10^±10000 a number text is refused
constexpr size_t kMaxPlain = 400;     // longer plain decimal texts are written with an exponent

// Canonical decimal: value = (negative ? -1 : 1) * 0.digits * 10^exponent, digits without
// leading or trailing zeros; zero has no digits.
struct Decimal {
  bool negative = false;
  std::string digits;
  long exponent = 0;
  bool operator==(const Decimal&) const = default;
  bool whole() const { return digits.empty() || exponent >= static_cast<long>(digits.size()); }
};

bool isDecimal(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t exp = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

// Reads a text that isDecimal accepted; nullopt when the exponent is absurd.
std::optional<Decimal> toDecimal(std::string_view s) {
  Decimal d;
  size_t i = 0;
  if (s[i] == '-' || s[i] == '+') d.negative = s[i++] == '-';
  std::string mantissa;
  long pointAt = -1;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      pointAt = static_cast<long>(mantissa.size());
    } else {
      mantissa += s[i];
    }
  }
  if (pointAt < 0) pointAt = static_cast<long>(mantissa.size());
  long exp = 0;
  if (i < s.size()) {
    ++i;
    bool negExp = false;
    if (s[i] == '-' || s[i] == '+') negExp = s[i++] == '-';
    for (; i < s.size(); ++i) {
      exp = exp * 10 + (s[i] - '0');
      if (exp > 10 * kMaxExponent) return std::nullopt;
    }
    if (negExp) exp = -exp;
  }
  size_t first = mantissa.find_first_not_of('0');
  if (first == std::string::npos) return Decimal{};  // zero, whatever its sign
  size_t last = mantissa.find_last_not_of('0');
  d.digits = mantissa.substr(first, last - first + 1);
  d.exponent = pointAt - static_cast<long>(first) + exp;
  if (d.exponent > kMaxExponent || d.exponent < -kMaxExponent) return std::nullopt;
  return d;
}

// The exact decimal value of a finite double (glibc prints every digit exactly).
Decimal exactDecimal(double v) {
  std::vector<char> buf(1200);
  std::snprintf(buf.data(), buf.size(), "%.1100f", v);
  return *toDecimal(buf.data());
}

std::string plainText(const Decimal& d) {
  if (d.digits.empty()) return "0";
  std::string out = d.negative ? "-" : "";
  long n = static_cast<long>(d.digits.size());
  if (d.exponent > static_cast<long>(kMaxPlain) || d.exponent < -static_cast<long>(kMaxPlain)) {
    out += d.digits.substr(0, 1);
    if (n > 1) out += "." + d.digits.substr(1);
    return out + "e" + std::to_string(d.exponent - 1);
  }
  if (d.exponent <= 0) return out + "0." + std::string(-d.exponent, '0') + d.digits;
  if (d.exponent >= n) return out + d.digits + std::string(d.exponent - n, '0');
  return out + d.digits.substr(0, d.exponent) + "." + d.digits.substr(d.exponent);
}

// Canonical decimal text of a finite double, shortest form that reads back exactly.
std::string shortestDouble(double v) {
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

}  // namespace

Number Number::fromDouble(double v) {
  Number n;
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18) {
    n.rep_ = Rep::Int;
    n.int_ = static_cast<int64_t>(v);
  } else {
    n.rep_ = Rep::Float;
    n.float_ = v;
  }
  return n;
}

std::optional<Number> Number::parse(std::string_view text) {
  if (!isDecimal(text)) return std::nullopt;
  std::optional<Decimal> d = toDecimal(text);
  if (!d) return std::nullopt;
  std::string plain = plainText(*d);
  if (d->whole() && plain.size() <= 20) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(plain.c_str(), &end, 10);
    if (errno == 0 && end && *end == '\0') return Number(static_cast<int64_t>(v));
  }
  double f = std::strtod(std::string(text).c_str(), nullptr);
  if (std::isfinite(f) && exactDecimal(f) == *d) return fromDouble(f);
  Number n;
  n.rep_ = Rep::Text;
  n.text_ = plain;
  return n;
}

bool Number::isInt64() const { return rep_ == Rep::Int; }

int64_t Number::int64() const { return int_; }

bool Number::isWhole() const {
  switch (rep_) {
    case Rep::Int:
      return true;
    case Rep::Float:
      return std::isfinite(float_) && float_ == std::trunc(float_);
    case Rep::Text:
      return toDecimal(text_)->whole();
  }
  return false;
}

bool Number::isDouble() const { return rep_ == Rep::Float; }

bool Number::isFinite() const { return rep_ != Rep::Float || std::isfinite(float_); }

double Number::toDouble() const {
  switch (rep_) {
    case Rep::Int:
      return static_cast<double>(int_);
    case Rep::Float:
      return float_;
    case Rep::Text:
      return std::strtod(text_.c_str(), nullptr);
  }
  return 0;
}

std::string Number::text() const {
  switch (rep_) {
    case Rep::Int:
      return std::to_string(int_);
    case Rep::Float:
      if (!std::isfinite(float_)) return shortestDouble(float_);
      if (float_ == std::trunc(float_)) return plainText(exactDecimal(float_));
      return plainText(*toDecimal(shortestDouble(float_)));
    case Rep::Text:
      return text_;
  }
  return "0";
}

std::string Number::exactText() const {
  if (rep_ == Rep::Float && std::isfinite(float_)) return plainText(exactDecimal(float_));
  return text();
}

bool Number::operator==(const Number& other) const {
  if (rep_ == Rep::Int && other.rep_ == Rep::Int) return int_ == other.int_;
  if (!isFinite() || !other.isFinite()) {
    return rep_ == Rep::Float && other.rep_ == Rep::Float && float_ == other.float_;
  }
  auto decimal = [](const Number& n) {
    if (n.rep_ == Rep::Float) return exactDecimal(n.float_);
    return *toDecimal(n.text());
  };
  return decimal(*this) == decimal(other);
}

namespace {

// A JSON string literal; invalid UTF-8 is replaced rather than refused.
std::string quoted(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// ---- Value -----------------------------------------------------------------------------------

Value Value::Null(Type type) {
  Value v;
  v.type_ = std::move(type);
  v.state_ = State::Null;
  return v;
}

Value Value::Unknown(Type type) {
  Value v = Null(std::move(type));
  v.state_ = State::Unknown;
  return v;
}

Value Value::String(std::string s) {
  Value v = Null(Type::String());
  v.state_ = State::Known;
  v.string_ = std::move(s);
  return v;
}

Value Value::NumberVal(sdk::Number n) {
  Value v = Null(Type::Number());
  v.state_ = State::Known;
  v.number_ = std::move(n);
  return v;
}

Value Value::Bool(bool b) {
  Value v = Null(Type::Bool());
  v.state_ = State::Known;
  v.bool_ = b;
  return v;
}

Value Value::List(Type element, Elements elements) {
  Value v = Null(Type::List(std::move(element)));
  v.state_ = State::Known;
  v.elements_ = std::move(elements);
  return v;
}

Value Value::Set(Type element, Elements elements) {
  Value v = Null(Type::Set(std::move(element)));
  v.state_ = State::Known;
  v.elements_ = std::move(elements);
  return v;
}

Value Value::Map(Type element, Attributes entries) {
  Value v = Null(Type::Map(std::move(element)));
  v.state_ = State::Known;
  v.attributes_ = std::move(entries);
  return v;
}

Value Value::Object(Type type, Attributes attributes) {
  Value v = Null(std::move(type));
  v.state_ = State::Known;
  v.attributes_ = std::move(attributes);
  return v;
}

Value Value::Zero(const Type& type) {
  switch (type.kind()) {
    case Type::Kind::String:
      return String("");
    case Type::Kind::Number:
      return Int(0);
    case Type::Kind::Bool:
      return Bool(false);
    case Type::Kind::List:
      return List(type.element(), {});
    case Type::Kind::Set:
      return Set(type.element(), {});
    case Type::Kind::Map:
      return Map(type.element(), {});
    case Type::Kind::Object: {
      Attributes attrs;
      for (const auto& [name, at] : type.attributes()) attrs.emplace(name, Zero(at));
      return Object(type, std::move(attrs));
    }
    case Type::Kind::Dynamic:
      return Null(type);
  }
  return Null(type);
}

bool Value::isWhollyKnown() const {
  if (state_ == State::Unknown) return false;
  for (const auto& e : elements_) {
    if (!e.isWhollyKnown()) return false;
  }
  for (const auto& [name, a] : attributes_) {
    if (!a.isWhollyKnown()) return false;
  }
  return true;
}

const Value& Value::attr(std::string_view name) const {
  static const Value absent = Null(Type::Dynamic());
  auto it = attributes_.find(std::string(name));
  return it == attributes_.end() ? absent : it->second;
}

Value Value::withAttr(const std::string& name, Value v) const {
  Value copy = *this;
  copy.attributes_[name] = std::move(v);
  return copy;
}

bool Value::operator==(const Value& other) const {
  if (!(type_ == other.type_) || state_ != other.state_) return false;
  if (state_ != State::Known) return true;
  switch (type_.kind()) {
    case Type::Kind::String:
      return string_ == other.string_;
    case Type::Kind::Number:
      return number_ == other.number_;
    case Type::Kind::Bool:
      return bool_ == other.bool_;
    case Type::Kind::List:
    case Type::Kind::Set:
      return elements_ == other.elements_;
    case Type::Kind::Map:
    case Type::Kind::Object:
      return attributes_ == other.attributes_;
    case Type::Kind::Dynamic:
      return true;
  }
  return false;
}

std::string Value::debugString() const {
  if (state_ == State::Null) return "cty.NullVal(cty." + type_.friendlyName() + ")";
  if (state_ == State::Unknown) return "cty.UnknownVal(cty." + type_.friendlyName() + ")";
  switch (type_.kind()) {
    case Type::Kind::String:
      return "cty.StringVal(" + quoted(string_) + ")";
    case Type::Kind::Number:
      if (number_.isInt64()) return "cty.NumberIntVal(" + number_.text() + ")";
      return "cty.MustParseNumberVal(\"" + number_.text() + "\")";
    case Type::Kind::Bool:
      return bool_ ? "cty.True" : "cty.False";
    case Type::Kind::List:
    case Type::Kind::Set: {
      std::string out = type_.kind() == Type::Kind::List ? "cty.ListVal([" : "cty.SetVal([";
      for (size_t i = 0; i < elements_.size(); ++i) {
        if (i) out += ", ";
        out += elements_[i].debugString();
      }
      return out + "])";
    }
    case Type::Kind::Map:
    case Type::Kind::Object: {
      std::string out = type_.kind() == Type::Kind::Map ? "cty.MapVal({" : "cty.ObjectVal({";
      bool first = true;
      for (const auto& [name, a] : attributes_) {
        if (!first) out += ", ";
        first = false;
        out += quoted(name) + ": " + a.debugString();
      }
      return out + "})";
    }
    case Type::Kind::Dynamic:
      return "cty.DynamicVal";
  }
  return "cty.DynamicVal";
}

}  // namespace sdk
