#include "server/startup/refusal.hpp"

#include <algorithm>

namespace tessel::server {

namespace {
constexpr std::string_view kButton = "[OK]";
constexpr size_t kMargin = 2;
}  // namespace

std::string DrawMessageBox(std::string_view title, std::string_view text) {
  const size_t inner = std::max(text.size(), title.size() + 2) + 2 * kMargin;
  auto line = [&](std::string_view content, size_t left) {
    std::string row = "|";
    row.append(left, ' ');
    row += content;
    row.append(inner - left - content.size(), ' ');
    row += "|\n";
    return row;
  };
  std::string box = "+- ";
  box += title;
  box += ' ';
  box.append(inner - title.size() - 3, '-');
  box += "+\n";
  box += line("", 0);
  box += line(text, kMargin);
  box += line("", 0);
  box += line(kButton, (inner - kButton.size()) / 2);
  box += "+";
  box.append(inner, '-');
  box += "+\n";
  return box;
}

void ShowRefusal(std::FILE* out, std::FILE* in, bool waitForEnter) {
  const std::string box = DrawMessageBox(kApplicationTitle, kRefusalText);
  std::fputs(box.c_str(), out);
  std::fflush(out);
  if (!waitForEnter) return;
  for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
  }
}

}  // namespace tessel::server
