// The value wire formats of plugin protocol 5: msgpack (what every answer carries) and JSON
// (what stored state and some requests carry). Decoding walks the bytes together with the
// expected type and is total: malformed bytes or a value of the wrong shape give an error (with
// the path of the offending value), never an exception or a crash.
// Stateless; every function may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sdk/AttributePath.h"
#include "sdk/Value.h"

namespace sdk {

// Why a value did not decode, and where.
struct DecodeError {
  std::string message;  // "a number is required"
  AttributePath path;   // empty for the whole value
  // "at port_list[0].port: a number is required" (or just the message for the whole value).
  std::string describe() const;
};

// A value on the wire: msgpack bytes, or JSON text when msgpack is empty.
struct DynamicValue {
  std::string msgpack;
  std::string json;
};

// A request's value where it lies (in the request message, which outlives its decoding).
// A view of bytes that the caller gives up (Given) lets the SDK free them as soon as it has
// decoded the value, so that a large request's bytes are not held beside the value made of
// them; a plain view leaves them alone.
struct DynamicValueView {
  std::string_view msgpack;
  std::string_view json;
  DynamicValueView() = default;  // no value: null
  DynamicValueView(std::string_view msgpackBytes, std::string_view jsonText)
      : msgpack(msgpackBytes), json(jsonText) {}
  DynamicValueView(const DynamicValue& v)  // NOLINT: implicit, a value is viewed where it is
      : msgpack(v.msgpack), json(v.json) {}
  // A view of two strings that the SDK empties once the value is decoded.
  static DynamicValueView Given(std::string* msgpackBytes, std::string* jsonText);
  // Frees the given-up strings (nothing for a plain view); the view must not be read after.
  void release() const;

 private:
  std::string* givenMsgpack_ = nullptr;
  std::string* givenJson_ = nullptr;
};

// msgpack (tfplugin5 value format): null is nil, unknown is an extension (any code; a refined
// unknown's refinements are ignored), numbers as the most compact integer, a float64 when the
// double is exact, or decimal text; objects carry every attribute of their type.
// With `like` (a value of `type` decoded before, such as the prior state of a request that
// also carries the planned one), every part of the result that equals the part of `like` at the
// same place (attribute, list position, map key) is that part, shared: two large values of one
// request that differ in a few attributes are then held about once. The result is the same
// value either way.
std::string encodeMsgpack(const Value& v);
std::optional<Value> decodeMsgpack(const Type& type, std::string_view bytes, DecodeError* err,
                                   const Value* like = nullptr);

// JSON (go-cty's rules): objects with every attribute, keys sorted; numbers as exact decimal
// text. Unknown values and infinities cannot be written (nullopt with `err`).
std::optional<std::string> encodeJson(const Value& v, DecodeError* err = nullptr);
struct JsonOptions {
  // Attributes the object type does not have are dropped at any depth instead of refused
  // (state written under another version of the schema).
  bool dropUnknownAttributes = false;
};
// Lenient where go-cty is: a missing object attribute is null, a number may come as a string
// holding one, a string as a number or bool, a bool as "true"/"false".
std::optional<Value> decodeJson(const Type& type, std::string_view text, DecodeError* err,
                                JsonOptions options = {});

// A DynamicValue of a request: msgpack when present, else JSON, else (both empty) null; `like`
// as for decodeMsgpack (msgpack only).
std::optional<Value> decodeDynamic(const Type& type, DynamicValueView dv, DecodeError* err,
                                   const Value* like = nullptr);
// Every answer is msgpack.
DynamicValue encodeDynamic(const Value& v);

}  // namespace sdk
