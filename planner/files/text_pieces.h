#pragma once
// Small text rules shared by the writers.

#include <string>
#include <string_view>

namespace korvo::files {

/// A value that must stay on its own line of a plan: every control character (line breaks, tabs,
/// NUL) becomes a blank, so no name or folder can start a directive line of its own.
std::string OneLine(std::string_view text);

/// A multi-line comment as one piece of text: every line break (CR LF, CR or LF) becomes CR LF
/// followed by `indent`; other control characters but TAB become blanks.
std::string CommentBlock(std::string_view text, std::string_view indent);

/// The path in the portable form: the part after `folder` and its separator when `path` lies
/// under `folder` (compared without regard to case); otherwise `path` unchanged.
std::string PortableForm(std::string_view path, std::string_view folder);

}  // namespace korvo::files
