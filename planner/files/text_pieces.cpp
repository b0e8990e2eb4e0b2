#include "planner/files/text_pieces.h"

#include "platform/text/number.h"

namespace korvo::files {
namespace {

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (IsControl(c)) c = ' ';
  }
  return out;
}

std::string CommentBlock(std::string_view text, std::string_view indent) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
      out += indent;
    } else if (c != '\t' && IsControl(c)) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string PortableForm(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.remove_suffix(1);
  if (folder.empty() || path.size() <= folder.size() + 1) return std::string(path);
  // The folder must end at a separator: "Plans2/x" does not lie under "Plans".
  if (!IsSeparator(path[folder.size()])) return std::string(path);
  if (text::ToLower1252(path.substr(0, folder.size())) != text::ToLower1252(folder)) {
    return std::string(path);
  }
  return std::string(path.substr(folder.size() + 1));
}

}  // namespace korvo::files
