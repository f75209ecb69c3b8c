/*
 * Lays out a message box as plain text and shows the program's refusal in it. ShowRefusal asks the
 * output stream for its column count, DrawMessageBox derives a text width from that, wraps the
 * text and builds equally long rows around the widest line. Sizes count bytes, so the edges line
 * up for text of one byte per character.
 */
#include "server/startup/refusal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace tessel::server {

namespace {

constexpr std::string_view kButton = "[OK]";
constexpr size_t kMargin = 2;
// The frame's two edges.
constexpr size_t kFrame = 2;

// Lines of at most `width` characters, broken at spaces.
std::vector<std::string_view> Wrap(std::string_view text, size_t width) {
  std::vector<std::string_view> lines;
  while (text.size() > width) {
    // A space at index `width` itself counts, since the line before it is then exactly `width`
    // long. With no usable space the cut moves to the next one, which keeps a long word whole.
    size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = text.find(' ', width);
    if (cut == std::string_view::npos) break;
    lines.push_back(text.substr(0, cut));
    text.remove_prefix(cut + 1);
  }
  lines.push_back(text);
  return lines;
}

size_t TerminalColumns(std::FILE* out) {
  winsize ws{};
  if (isatty(fileno(out)) == 1 && ioctl(fileno(out), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
    return ws.ws_col;
  return kUnlimitedWidth;
}

}  // namespace

std::string DrawMessageBox(std::string_view title, std::string_view text, size_t maxWidth) {
  // The top edge needs "- ", the title and " " inside the frame.
  const size_t least = std::max(title.size() + 3, kButton.size()) + 2 * kMargin;
  size_t textWidth = text.size();
  // Of 80 columns the frame takes 2 and the margins 4, which leaves 74 for the text.
  if (maxWidth != kUnlimitedWidth && maxWidth > least + kFrame)
    textWidth = std::min(textWidth, maxWidth - kFrame - 2 * kMargin);
  const std::vector<std::string_view> lines = Wrap(text, textWidth);
  size_t widest = 0;
  for (std::string_view l : lines) widest = std::max(widest, l.size());
  // Covers the widest line, the title and the button, so the unsigned subtractions below cannot
  // wrap around.
  const size_t inner = std::max(widest + 2 * kMargin, least);

  auto row = [&](std::string_view content, size_t left) {
    std::string r = "|";
    r.append(left, ' ');
    r += content;
    r.append(inner - left - content.size(), ' ');
    r += "|\n";
    return r;
  };
  std::string box = "+- ";
  box += title;
  box += ' ';
  box.append(inner - title.size() - 3, '-');
  box += "+\n";
  box += row("", 0);
  for (std::string_view l : lines) box += row(l, kMargin);
  box += row("", 0);
  box += row(kButton, (inner - kButton.size()) / 2);
  box += "+";
  box.append(inner, '-');
  box += "+\n";
  return box;
}

void ShowRefusal(std::FILE* out, std::FILE* in, bool waitForEnter) {
  const std::string box = DrawMessageBox(kApplicationTitle, kRefusalText, TerminalColumns(out));
  std::fputs(box.c_str(), out);
  // The box has to be visible before the wait below blocks.
  std::fflush(out);
  if (!waitForEnter) return;
  for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
  }
}

}  // namespace tessel::server
