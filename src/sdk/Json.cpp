// The JSON form of values (go-cty's rules), on top of nlohmann-json's SAX parser, which hands
// over the original text of every number so that no precision is lost.
#include <nlohmann/json.hpp>
#include <vector>

#include "sdk/Codec.h"

namespace sdk {
namespace {

constexpr size_t kMaxDepth = 100;

// ---- encoding --------------------------------------------------------------------------------

std::string quoted(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class Encoder {
 public:
  explicit Encoder(DecodeError* err) : err_(err) {}

  bool write(const Value& v, const Type& expected, std::string& out) {
    if (expected.kind() == Type::Kind::Dynamic && v.type().kind() != Type::Kind::Dynamic) {
      out += "{\"value\":";
      if (!write(v, v.type(), out)) return false;
      out += ",\"type\":" + v.type().json() + "}";
      return true;
    }
    if (!v.isKnown()) return fail("value is not known");
    if (v.isNull()) {
      out += "null";
      return true;
    }
    switch (expected.kind()) {
      case Type::Kind::String:
        out += quoted(v.asString());
        return true;
      case Type::Kind::Number:
        if (!v.asNumber().isFinite()) return fail("an infinite number cannot be written as JSON");
        out += v.asNumber().text();
        return true;
      case Type::Kind::Bool:
        out += v.asBool() ? "true" : "false";
        return true;
      case Type::Kind::List:
      case Type::Kind::Set: {
        out += '[';
        for (size_t i = 0; i < v.elements().size(); ++i) {
          if (i) out += ',';
          path_.push_back({PathStep::Kind::Index, "", static_cast<int64_t>(i)});
          if (!write(v.elements()[i], expected.element(), out)) return false;
          path_.pop_back();
        }
        out += ']';
        return true;
      }
      case Type::Kind::Map: {
        out += '{';
        bool first = true;
        for (const auto& [key, e] : v.attributes()) {
          if (!first) out += ',';
          first = false;
          out += quoted(key) + ':';
          path_.push_back({PathStep::Kind::Key, key, 0});
          if (!write(e, expected.element(), out)) return false;
          path_.pop_back();
        }
        out += '}';
        return true;
      }
      case Type::Kind::Object: {
        out += '{';
        bool first = true;
        for (const auto& [name, at] : expected.attributes()) {
          if (!first) out += ',';
          first = false;
          out += quoted(name) + ':';
          path_.push_back({PathStep::Kind::Attribute, name, 0});
          if (!write(v.attr(name), at, out)) return false;
          path_.pop_back();
        }
        out += '}';
        return true;
      }
      case Type::Kind::Dynamic:
        out += "null";
        return true;
    }
    return fail("unsupported type");
  }

 private:
  bool fail(std::string message) {
    if (err_) *err_ = {std::move(message), path_};
    return false;
  }
  DecodeError* err_;
  AttributePath path_;
};

// ---- parsing: a small tree that keeps number texts ------------------------------------------

struct Member;  // a key and its value

struct Node {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  std::string text;  // number text or string
  std::vector<Node> items;
  std::vector<Member> members;
};
// Not a std::pair: clang cannot instantiate a pair holding Node while Node is being defined.
struct Member {
  std::string first;
  Node second;
};

class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  Node root;
  std::string error;

  bool null() override { return put(Node{}); }
  bool boolean(bool b) override {
    Node n{Node::Kind::Bool};
    n.boolean = b;
    return put(std::move(n));
  }
  bool number_integer(number_integer_t v) override { return number(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(std::to_string(v)); }
  bool number_float(number_float_t, const string_t& s) override { return number(s); }
  bool string(string_t& s) override {
    Node n{Node::Kind::String};
    n.text = std::move(s);
    return put(std::move(n));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Node{Node::Kind::Object}); }
  bool key(string_t& k) override {
    stack_.back()->members.emplace_back(std::move(k), Node{});
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Node{Node::Kind::Array}); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    error = ex.what();
    return false;
  }

 private:
  bool number(std::string text) {
    Node n{Node::Kind::Number};
    n.text = std::move(text);
    return put(std::move(n));
  }
  // Places a node where the parser is: the root, the next array item, or the last key's value.
  Node* place(Node n) {
    if (stack_.empty()) {
      root = std::move(n);
      return &root;
    }
    Node* parent = stack_.back();
    if (parent->kind == Node::Kind::Array) {
      parent->items.push_back(std::move(n));
      return &parent->items.back();
    }
    parent->members.back().second = std::move(n);
    return &parent->members.back().second;
  }
  bool put(Node n) {
    place(std::move(n));
    return true;
  }
  bool open(Node n) {
    if (stack_.size() >= kMaxDepth) {
      error = "the JSON value is nested too deeply";
      return false;
    }
    stack_.push_back(place(std::move(n)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  // Pointers stay valid: a node's children are only appended to while it is the innermost open
  // container, and the parent's vector is not touched again until the child is closed.
  std::vector<Node*> stack_;
};

// ---- decoding against a type -----------------------------------------------------------------

class Decoder {
 public:
  Decoder(DecodeError* err, JsonOptions options) : err_(err), options_(options) {}

  std::optional<Value> decode(const Type& type, const Node& n) {
    if (n.kind == Node::Kind::Null) return Value::Null(type);
    switch (type.kind()) {
      case Type::Kind::String:
        if (n.kind == Node::Kind::String || n.kind == Node::Kind::Number) {
          return Value::String(n.text);
        }
        if (n.kind == Node::Kind::Bool) return Value::String(n.boolean ? "true" : "false");
        return fail("a string is required");
      case Type::Kind::Number:
        if (n.kind == Node::Kind::Number || n.kind == Node::Kind::String) {
          if (auto num = Number::parse(n.text)) return Value::NumberVal(*num);
        }
        return fail("a number is required");
      case Type::Kind::Bool:
        if (n.kind == Node::Kind::Bool) return Value::Bool(n.boolean);
        if (n.kind == Node::Kind::String && (n.text == "true" || n.text == "false")) {
          return Value::Bool(n.text == "true");
        }
        return fail("a bool is required");
      case Type::Kind::List:
      case Type::Kind::Set:
        return collection(type, n);
      case Type::Kind::Map:
        return map(type, n);
      case Type::Kind::Object:
        return object(type, n);
      case Type::Kind::Dynamic:
        return dynamic(n);
    }
    return fail("unsupported type");
  }

 private:
  std::nullopt_t fail(std::string message) {
    if (err_ && err_->message.empty()) *err_ = {std::move(message), path_};
    return std::nullopt;
  }

  std::optional<Value> collection(const Type& type, const Node& n) {
    bool isSet = type.kind() == Type::Kind::Set;
    if (n.kind != Node::Kind::Array)
      return fail(isSet ? "a set is required" : "a list is required");
    Value::Elements elements;
    for (size_t i = 0; i < n.items.size(); ++i) {
      path_.push_back({PathStep::Kind::Index, "", static_cast<int64_t>(i)});
      std::optional<Value> e = decode(type.element(), n.items[i]);
      path_.pop_back();
      if (!e) return std::nullopt;
      bool duplicate = false;
      if (isSet) {
        for (const auto& seen : elements) duplicate = duplicate || seen == *e;
      }
      if (!duplicate) elements.push_back(std::move(*e));
    }
    if (isSet) return Value::Set(type.element(), std::move(elements));
    return Value::List(type.element(), std::move(elements));
  }

  std::optional<Value> map(const Type& type, const Node& n) {
    if (n.kind != Node::Kind::Object) return fail("a map is required");
    Value::Attributes entries;
    for (const auto& [key, member] : n.members) {
      path_.push_back({PathStep::Kind::Key, key, 0});
      std::optional<Value> e = decode(type.element(), member);
      path_.pop_back();
      if (!e) return std::nullopt;
      entries.insert_or_assign(key, std::move(*e));
    }
    return Value::Map(type.element(), std::move(entries));
  }

  std::optional<Value> object(const Type& type, const Node& n) {
    if (n.kind != Node::Kind::Object) return fail("an object is required");
    const Type::Attributes& want = type.attributes();
    Value::Attributes attrs;
    for (const auto& [key, member] : n.members) {
      auto it = want.find(key);
      if (it == want.end()) {
        if (options_.dropUnknownAttributes) continue;
        return fail("unsupported attribute \"" + key + "\"");
      }
      path_.push_back({PathStep::Kind::Attribute, key, 0});
      std::optional<Value> a = decode(it->second, member);
      path_.pop_back();
      if (!a) return std::nullopt;
      attrs.insert_or_assign(key, std::move(*a));
    }
    for (const auto& [name, at] : want) {
      if (!attrs.count(name)) attrs.emplace(name, Value::Null(at));  // missing: null
    }
    return Value::Object(type, std::move(attrs));
  }

  std::optional<Value> dynamic(const Node& n) {
    const Node* value = nullptr;
    const Node* typeNode = nullptr;
    if (n.kind == Node::Kind::Object) {
      for (const auto& [key, member] : n.members) {
        if (key == "value") value = &member;
        if (key == "type") typeNode = &member;
      }
    }
    if (!value || !typeNode || n.members.size() != 2) {
      return fail("a dynamic value must be an object with \"value\" and \"type\"");
    }
    std::optional<Type> type = Type::fromJson(rawJson(*typeNode));
    if (!type) return fail("invalid type JSON in a dynamic value");
    return decode(*type, *value);
  }

  // Writes a parsed type description back as JSON text for Type::fromJson.
  static std::string rawJson(const Node& n) {
    switch (n.kind) {
      case Node::Kind::Null:
        return "null";
      case Node::Kind::Bool:
        return n.boolean ? "true" : "false";
      case Node::Kind::Number:
        return n.text;
      case Node::Kind::String:
        return quoted(n.text);
      case Node::Kind::Array: {
        std::string out = "[";
        for (size_t i = 0; i < n.items.size(); ++i) out += (i ? "," : "") + rawJson(n.items[i]);
        return out + "]";
      }
      case Node::Kind::Object: {
        std::string out = "{";
        for (size_t i = 0; i < n.members.size(); ++i) {
          out += (i ? "," : "") + quoted(n.members[i].first) + ":" + rawJson(n.members[i].second);
        }
        return out + "}";
      }
    }
    return "null";
  }

  DecodeError* err_;
  JsonOptions options_;
  AttributePath path_;
};

}  // namespace

std::optional<std::string> encodeJson(const Value& v, DecodeError* err) {
  std::string out;
  if (!Encoder(err).write(v, v.type(), out)) return std::nullopt;
  return out;
}

std::optional<Value> decodeJson(const Type& type, std::string_view text, DecodeError* err,
                                JsonOptions options) {
  DecodeError local;
  DecodeError* e = err ? err : &local;
  *e = {};
  TreeBuilder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& ex) {
    builder.error = ex.what();
  } catch (...) {
    builder.error = "malformed JSON";
  }
  if (!ok) {
    e->message = builder.error.empty() ? "malformed JSON" : "malformed JSON: " + builder.error;
    return std::nullopt;
  }
  return Decoder(e, options).decode(type, builder.root);
}

}  // namespace sdk
