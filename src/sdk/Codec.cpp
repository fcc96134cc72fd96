// DynamicValue: which of the two wire forms a request carries, and the form of every answer.
#include "sdk/Codec.h"

namespace sdk {

std::string pathText(const AttributePath& path) {
  std::string out;
  for (const auto& step : path) {
    switch (step.kind) {
      case PathStep::Kind::Attribute:
        if (!out.empty()) out += '.';
        out += step.name;
        break;
      case PathStep::Kind::Index:
        out += '.' + std::to_string(step.index);
        break;
      case PathStep::Kind::Key:
        out += "[\"" + step.name + "\"]";
        break;
    }
  }
  return out;
}

std::string DecodeError::describe() const {
  if (path.empty()) return message;
  return "at " + pathText(path) + ": " + message;
}

std::optional<Value> decodeDynamic(const Type& type, const DynamicValue& dv, DecodeError* err) {
  if (!dv.msgpack.empty()) return decodeMsgpack(type, dv.msgpack, err);
  if (!dv.json.empty()) return decodeJson(type, dv.json, err);
  if (err) *err = {};
  return Value::Null(type);
}

DynamicValue encodeDynamic(const Value& v) { return DynamicValue{encodeMsgpack(v), ""}; }

}  // namespace sdk
