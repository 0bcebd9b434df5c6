#include "setup/startpage.h"

#include "common/text.h"

namespace startpage {

std::string withLogo(std::string_view page, std::span<const std::uint8_t> png) {
  const auto at = page.find(logoMark);
  if (at == std::string_view::npos) return std::string(page);
  std::string out(page.substr(0, at));
  out += "data:image/png;base64,";
  out += text::base64(png);
  out += page.substr(at + logoMark.size());
  return out;
}

}  // namespace startpage
