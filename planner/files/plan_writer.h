#pragma once
// The observing plan in Korvo's plan language: ";" comment lines, "#" directives and one target
// line per target. Rendered to Windows-1252 bytes with CR LF line ends; writing the file is the
// caller's one AtomicWriteFile call.

#include <string>
#include <string_view>

namespace korvo::core {
class Plan;
}

namespace korvo::files {

/// What the writers take from the machine rather than from the plan, injectable for tests.
struct WriterContext {
  std::string LoginName;  ///< "; For:" line
  std::string Version;    ///< "major.minor.revision" of this program
};

/// The login name of this user and the version this program was built as.
WriterContext DefaultWriterContext();

/// The flat plan named on the "#duskflats" and "#dawnflats" lines.
struct FlatReference {
  std::string Path;          ///< text after "#duskflats "; empty: Korvo's own flat plan
  bool NotPortable = false;  ///< the path lies outside the default plans folder
};

struct RenderedPlan {
  std::string Bytes;  ///< Windows-1252, CR LF
  /// A non-calibration target starts more than a day after now (timing enabled only).
  bool FarFuture = false;
};

/// Renders the whole plan file. `comments` is the comments dialog's text (empty for none).
RenderedPlan RenderPlan(const core::Plan& plan, std::string_view comments,
                        const FlatReference& flats, const WriterContext& context);

/// True when a folder carries a root that ties it to one machine: an absolute path ("/..."),
/// a drive letter ("C:") or a network share ("\\server\share"). A relative folder has none, nor
/// has "\Images": that folder is on whatever drive Korvo runs from.
bool HasRoot(std::string_view folder);

/// True when a chosen file name asks for the RTML export (".rtml" anywhere, any case).
bool IsRtmlName(std::string_view path);

}  // namespace korvo::files
