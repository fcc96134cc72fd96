/*
 * Rethrows the exception being handled to read its text; one not derived from std::exception, or
 * none at all, is reported as "unknown exception".
 */
#include "sdk/InternalError.h"

#include <exception>

namespace sdk {

Diagnostics InternalError(const std::string& subject) {
  std::string what = "unknown exception";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
  }
  return Error("Internal error in the provider", subject + " failed unexpectedly: " + what + ".");
}

}  // namespace sdk
