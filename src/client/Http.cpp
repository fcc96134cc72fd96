#include "client/Http.h"

#include "util/customlogger.h"

namespace client {

// Placeholder until the libcurl exchange lands: every exchange fails.
HttpResult DoHttp(const std::string&, const std::string&, const std::optional<std::string>&,
                  const Headers&) {
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] inside do http");
  log.Println("[INFO] error ");
  return {std::nullopt, Error{"exchange not available"}};
}

}  // namespace client
