#include "planner/editor/help_catalog.h"

#include <exception>
#include <sstream>
#include <system_error>

#include "platform/text/number.h"
#include "platform/text/text.h"

namespace korvo::editor {

std::vector<HelpEntry> ReadHelpEntries(const std::filesystem::path& file) {
  std::vector<HelpEntry> entries;
  std::string content;
  try {
    content = text::ReadTextFile(file);
  } catch (const std::exception&) {
    return entries;
  }
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos || line[indent] == '#') continue;
    HelpEntry e;
    e.Level = static_cast<int>(indent / 2);
    const std::string body = line.substr(indent);
    const std::size_t bar = body.find('|');
    e.Title = std::string(text::TrimBlanks(body.substr(0, bar)));
    if (bar != std::string::npos) e.Target = std::string(text::TrimBlanks(body.substr(bar + 1)));
    entries.push_back(std::move(e));
  }
  return entries;
}

HelpTopic SplitTopic(std::string_view topic) {
  const std::size_t hash = topic.find('#');
  if (hash == std::string_view::npos) return {std::string(topic), {}};
  return {std::string(topic.substr(0, hash)), std::string(topic.substr(hash + 1))};
}

std::filesystem::path FindHelpPage(const std::filesystem::path& folder, std::string_view page) {
  if (page.empty() || page.find('/') != std::string_view::npos) return {};
  const std::string wanted = text::ToLowerAscii(page);
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    if (text::ToLowerAscii(item.path().filename().string()) == wanted) return item.path();
  }
  return {};
}

namespace {

/// The quoted values of `attribute="..."` in the page, any case of the attribute name.
std::vector<std::string> AttributeValues(std::string_view html, std::string_view attribute) {
  std::vector<std::string> values;
  const std::string lower = text::ToLowerAscii(html);
  const std::string key = std::string(attribute) + "=\"";
  for (std::size_t pos = lower.find(key); pos != std::string::npos; pos = lower.find(key, pos)) {
    // The attribute must start a word ("id" is not the end of "grid").
    const bool wordStart = pos == 0 || lower[pos - 1] == ' ' || lower[pos - 1] == '\n' ||
                           lower[pos - 1] == '\t' || lower[pos - 1] == '\r';
    pos += key.size();
    const std::size_t end = html.find('"', pos);
    if (end == std::string::npos) break;
    if (wordStart) values.emplace_back(html.substr(pos, end - pos));
    pos = end;
  }
  return values;
}

}  // namespace

std::vector<std::string> PageLinks(std::string_view html) { return AttributeValues(html, "href"); }

bool PageHasAnchor(std::string_view html, std::string_view anchor) {
  for (const char* attribute : {"id", "name"}) {
    for (const std::string& v : AttributeValues(html, attribute)) {
      if (v == anchor) return true;
    }
  }
  return false;
}

bool IsWebLink(std::string_view link) {
  const std::string lower = text::ToLowerAscii(link.substr(0, 8));
  return lower.starts_with("http:") || lower.starts_with("https:") || lower.starts_with("mailto:");
}

}  // namespace korvo::editor
