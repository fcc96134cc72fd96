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

// ---- decoding: the parser's events straight into values of the expected type --------------

// Builds the value of one JSON text against its type as the parser goes, with go-cty's lenient
// rules; only a dynamic value (whose "type" may come after its "value") is first captured as a
// small tree, then decoded from its text once its type is known.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  ValueBuilder(Type type, JsonOptions options, AttributePath base)
      : root_(std::move(type)), options_(options), base_(std::move(base)) {}

  std::optional<Value> result;
  std::optional<DecodeError> failure;  // a value that does not fit (parsing stops there)
  std::string parseError;              // malformed JSON

  bool null() override {
    if (dropping()) return true;
    if (Frame* f = passing()) return f->pass([](TreeBuilder& t) { return t.null(); });
    return put(Value::Null(expected()));
  }
  bool boolean(bool b) override {
    if (dropping()) return true;
    if (Frame* f = passing()) return f->pass([&](TreeBuilder& t) { return t.boolean(b); });
    const Type& t = expected();
    switch (t.kind()) {
      case Type::Kind::String:
        return put(Value::String(b ? "true" : "false"));
      case Type::Kind::Bool:
        return put(Value::Bool(b));
      default:
        return misfit(t);
    }
  }
  bool number_integer(number_integer_t v) override { return number(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(std::to_string(v)); }
  bool number_float(number_float_t, const string_t& text) override { return number(text); }
  bool string(string_t& text) override {
    if (dropping()) return true;
    if (Frame* f = passing()) return f->pass([&](TreeBuilder& t) { return t.string(text); });
    const Type& t = expected();
    switch (t.kind()) {
      case Type::Kind::String:
        return put(Value::String(std::move(text)));
      case Type::Kind::Number:
        if (auto n = Number::parse(text)) return put(Value::NumberVal(*n));
        return misfit(t);
      case Type::Kind::Bool:
        if (text == "true" || text == "false") return put(Value::Bool(text == "true"));
        return misfit(t);
      default:
        return misfit(t);
    }
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& k) override {
    Frame& f = stack_.back();
    if (f.kind == Frame::Kind::Skip || f.kind == Frame::Kind::Capture) {
      return f.pass([&](TreeBuilder& t) { return t.key(k); });
    }
    f.key = std::move(k);
    f.dropNext = false;
    if (f.kind == Frame::Kind::Object) {
      f.index = f.type.attributeIndex(f.key);
      if (!f.index) {
        if (options_.dropUnknownAttributes) {
          f.dropNext = true;
          return true;
        }
        return fail("unsupported attribute \"" + f.key + "\"", stack_.size() - 1);
      }
    }
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    parseError = ex.what();
    return false;
  }

 private:
  // One open container: a value being built, or a value being skipped or captured.
  struct Frame {
    enum class Kind { List, Set, Map, Object, Skip, Capture };
    Kind kind;
    Type type;                          // List, Set, Map, Object
    Value::Elements values;             // List, Set; Object: by attribute index
    std::vector<bool> seen;             // Object
    Value::Attributes entries;          // Map
    std::string key;                    // Map, Object: the key of the value that comes next
    std::optional<size_t> index;        // Object: the attribute of `key`
    bool dropNext = false;              // Object: `key` is not an attribute and is dropped
    size_t items = 0;                   // List, Set: items read so far (for the path)
    size_t depth = 0;                   // Skip, Capture: containers open inside
    std::unique_ptr<TreeBuilder> tree;  // Capture

    // Hands an event inside a skipped or captured value over (to the tree, when capturing).
    template <typename Event>
    bool pass(Event&& event) {
      return kind == Kind::Skip || event(*tree);
    }
  };

  // The frame that takes events without building values: a skipped or captured value.
  Frame* passing() {
    if (stack_.empty()) return nullptr;
    Frame& f = stack_.back();
    return f.kind == Frame::Kind::Skip || f.kind == Frame::Kind::Capture ? &f : nullptr;
  }

  // True when the next value belongs to a key the object type lacks (and is dropped); a
  // container there is skipped as a whole.
  bool dropping() const {
    return !stack_.empty() && stack_.back().kind == Frame::Kind::Object && stack_.back().dropNext;
  }

  // The type the next value must have.
  const Type& expected() const {
    if (stack_.empty()) return root_;
    const Frame& f = stack_.back();
    if (f.kind == Frame::Kind::Object)
      return f.type.attributes().at(f.type.attributeNames()[*f.index]);
    return f.type.element();
  }

  // The path of the value being read, through the first `frames` open containers.
  AttributePath path(size_t frames) const {
    AttributePath out = base_;
    for (size_t i = 0; i < frames; ++i) {
      const Frame& f = stack_[i];
      if (f.kind == Frame::Kind::List || f.kind == Frame::Kind::Set) {
        out.push_back({PathStep::Kind::Index, "", static_cast<int64_t>(f.items)});
      } else if (f.kind == Frame::Kind::Map) {
        out.push_back({PathStep::Kind::Key, f.key, 0});
      } else if (f.kind == Frame::Kind::Object) {
        out.push_back({PathStep::Kind::Attribute, f.key, 0});
      }
    }
    return out;
  }

  bool fail(std::string message, size_t frames) {
    failure = DecodeError{std::move(message), path(frames)};
    return false;
  }
  // A JSON value of the wrong kind for `t`.
  bool misfit(const Type& t) {
    static const char* const kRequired[] = {
        "a string is required",  "a number is required",
        "a bool is required",    "a list is required",
        "a set is required",     "a map is required",
        "an object is required", "a dynamic value must be an object with \"value\" and \"type\""};
    size_t kind = static_cast<size_t>(t.kind());
    return fail(kind < std::size(kRequired) ? kRequired[kind] : "unsupported type", stack_.size());
  }

  bool number(const std::string& text) {
    if (dropping()) return true;
    if (Frame* f = passing()) {
      return f->pass([&](TreeBuilder& t) { return t.number_float(0, text); });
    }
    const Type& t = expected();
    switch (t.kind()) {
      case Type::Kind::String:
        return put(Value::String(text));
      case Type::Kind::Number:
        if (auto n = Number::parse(text)) return put(Value::NumberVal(*n));
        return misfit(t);
      default:
        return misfit(t);
    }
  }

  // Places a finished value: the result, the next item, or the value of the last key.
  bool put(Value v) {
    if (stack_.empty()) {
      result = std::move(v);
      return true;
    }
    Frame& f = stack_.back();
    switch (f.kind) {
      case Frame::Kind::List:
        f.values.push_back(std::move(v));
        break;
      case Frame::Kind::Set: {
        bool duplicate = false;
        for (const auto& seen : f.values) duplicate = duplicate || seen == v;
        if (!duplicate) f.values.push_back(std::move(v));  // duplicates merge
        break;
      }
      case Frame::Kind::Map:
        f.entries.insert_or_assign(f.key, std::move(v));
        break;
      case Frame::Kind::Object:
        f.values[*f.index] = std::move(v);
        f.seen[*f.index] = true;
        break;
      default:
        break;
    }
    ++f.items;
    return true;
  }

  bool open(bool object) {
    if (++nesting_ > kMaxDepth) {
      parseError = "the JSON value is nested too deeply";
      return false;
    }
    if (Frame* f = passing()) {
      ++f->depth;
      return f->pass([&](TreeBuilder& t) { return object ? t.start_object(0) : t.start_array(0); });
    }
    if (dropping()) {
      stack_.back().dropNext = false;
      stack_.push_back(Frame{.kind = Frame::Kind::Skip, .depth = 1});
      return true;
    }
    const Type& t = expected();
    Frame f{.kind = Frame::Kind::Object, .type = t};
    switch (t.kind()) {
      case Type::Kind::Object:
        if (!object) return misfit(t);
        f.values = Value::Elements(t.attributes().size());
        f.seen.assign(t.attributes().size(), false);
        break;
      case Type::Kind::Map:
        if (!object) return misfit(t);
        f.kind = Frame::Kind::Map;
        break;
      case Type::Kind::List:
      case Type::Kind::Set:
        if (object) return misfit(t);
        f.kind = t.kind() == Type::Kind::List ? Frame::Kind::List : Frame::Kind::Set;
        break;
      case Type::Kind::Dynamic:
        f.kind = Frame::Kind::Capture;
        f.depth = 1;
        f.tree = std::make_unique<TreeBuilder>();
        if (object) {
          f.tree->start_object(0);
        } else {
          f.tree->start_array(0);
        }
        break;
      default:
        return misfit(t);
    }
    stack_.push_back(std::move(f));
    return true;
  }

  bool close() {
    --nesting_;
    Frame& f = stack_.back();
    if (f.kind == Frame::Kind::Skip || f.kind == Frame::Kind::Capture) {
      if (f.kind == Frame::Kind::Capture) f.tree->end_object();  // ends either kind
      if (--f.depth > 0) return true;
      Frame done = std::move(f);
      stack_.pop_back();
      if (done.kind == Frame::Kind::Skip) return true;
      return dynamic(done.tree->root);
    }
    Value v;
    switch (f.kind) {
      case Frame::Kind::List:
        v = Value::Collection(f.type, std::move(f.values));
        break;
      case Frame::Kind::Set:
        v = Value::Collection(f.type, std::move(f.values));
        break;
      case Frame::Kind::Map:
        v = Value::Map(f.type.element(), std::move(f.entries));
        break;
      default: {  // Object: a missing attribute is null
        size_t i = 0;
        for (const auto& [name, at] : f.type.attributes()) {
          if (!f.seen[i]) f.values[i] = Value::Null(at);
          ++i;
        }
        v = Value::ObjectInTypeOrder(f.type, std::move(f.values));
      }
    }
    stack_.pop_back();
    return put(std::move(v));
  }

  // A captured dynamic value: {"value": ..., "type": ...}, decoded once its type is read.
  bool dynamic(const Node& n) {
    const Node* value = nullptr;
    const Node* typeNode = nullptr;
    if (n.kind == Node::Kind::Object) {
      for (const auto& [key, member] : n.members) {
        if (key == "value") value = &member;
        if (key == "type") typeNode = &member;
      }
    }
    if (!value || !typeNode || n.members.size() != 2) {
      return fail("a dynamic value must be an object with \"value\" and \"type\"", stack_.size());
    }
    std::optional<Type> type = Type::fromJson(rawJson(*typeNode));
    if (!type) return fail("invalid type JSON in a dynamic value", stack_.size());
    std::string text = rawJson(*value);
    ValueBuilder inner(*type, options_, path(stack_.size()));
    nlohmann::json::sax_parse(text.begin(), text.end(), &inner);
    if (inner.failure) {
      failure = std::move(inner.failure);
      return false;
    }
    if (!inner.result) return fail("invalid dynamic value", stack_.size());
    return put(std::move(*inner.result));
  }

  // Writes a captured value back as JSON text.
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

  Type root_;
  JsonOptions options_;
  AttributePath base_;
  std::vector<Frame> stack_;
  size_t nesting_ = 0;  // containers open, skipped and captured ones included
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
  ValueBuilder builder(type, options, {});
  bool ok = false;
  std::string thrown;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& ex) {
    thrown = ex.what();
  } catch (...) {
    thrown = "malformed JSON";
  }
  if (ok && builder.result) return std::move(builder.result);
  if (builder.failure) {
    *e = std::move(*builder.failure);
  } else {
    std::string why = !thrown.empty() ? thrown : builder.parseError;
    e->message = why.empty() ? "malformed JSON" : "malformed JSON: " + why;
  }
  return std::nullopt;
}

}  // namespace sdk
