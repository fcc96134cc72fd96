// DynamicValue: which of the two wire forms a request carries, and the form of every answer.
#include "sdk/Codec.h"

namespace sdk {

std::string DecodeError::describe() const {
  if (path.empty()) return message;
  return "at " + pathText(path) + ": " + message;
}

// Only the pointers are kept, so both strings must outlive the view and stay unchanged until
// release.
DynamicValueView DynamicValueView::Given(std::string* msgpackBytes, std::string* jsonText) {
  DynamicValueView v(*msgpackBytes, *jsonText);
  v.givenMsgpack_ = msgpackBytes;
  v.givenJson_ = jsonText;
  return v;
}

// Swapping with a temporary gives the buffer back, where clear() could keep its capacity.
void DynamicValueView::release() const {
  if (givenMsgpack_) std::string().swap(*givenMsgpack_);
  if (givenJson_) std::string().swap(*givenJson_);
}

std::optional<Value> decodeDynamic(const Type& type, DynamicValueView dv, DecodeError* err,
                                   const Value* like) {
  if (!dv.msgpack.empty()) return decodeMsgpack(type, dv.msgpack, err, like);
  if (!dv.json.empty()) return decodeJson(type, dv.json, err);
  // Resets an error left from an earlier decode, since an absent value is a valid null.
  if (err) *err = {};
  return Value::Null(type);
}

DynamicValue encodeDynamic(const Value& v) { return DynamicValue{encodeMsgpack(v), ""}; }

}  // namespace sdk
