#pragma once
// Requests to the observatory's web server off the window's thread: the request runs on a
// worker thread while the window keeps painting; after a moment a modal progress box names the
// server and offers Cancel, which aborts the transfer at once.

#include <memory>
#include <string>

#include "planner/files/upload.h"

class QProgressDialog;
class QWidget;

namespace korvo::ui {

/// The object name of the progress box (tests find it by it).
inline constexpr const char* kTransferProgressName = "dlgTransfer";

/// The progress box: `what` above a busy bar and Cancel, modal, titled "Korvo Planner".
std::unique_ptr<QProgressDialog> MakeTransferBox(const std::string& what, QWidget* owner);

class QtTransferRunner final : public files::TransferRunner {
 public:
  /// The progress box is modal over `owner` (may be null) and shows once the request has run
  /// `showAfterMs` without an answer. Until then the window paints but takes no input.
  explicit QtTransferRunner(QWidget* owner, int showAfterMs = 500);

  http::Response Run(const std::string& what, http::Request request) override;

 private:
  QWidget* owner_;
  int showAfterMs_;
};

}  // namespace korvo::ui
