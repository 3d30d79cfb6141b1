// The native "save as" dialog behind an interface, so that tests and the
// command-line runner can script the user's choice.
#pragma once

#include <optional>
#include <string>

namespace host {

struct SaveRequest {
  std::string title;           // window title
  std::string default_name;    // proposed file name
  std::string filter_name;     // e.g. "CSV"
  std::string filter_pattern;  // e.g. "*.csv"
};

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Shows the dialog modally; the chosen path, or nullopt when cancelled.
  virtual std::optional<std::string> Choose(const SaveRequest& request) = 0;
};

// Answers with a path fixed in advance (nullopt: the user cancels) and keeps
// the last request it was shown.
class ScriptedSaveDialog : public SaveDialog {
 public:
  explicit ScriptedSaveDialog(std::optional<std::string> answer) : answer_(std::move(answer)) {}
  std::optional<std::string> Choose(const SaveRequest& request) override {
    last_request = request;
    ++shown;
    return answer_;
  }
  std::optional<SaveRequest> last_request;
  int shown = 0;

 private:
  std::optional<std::string> answer_;
};

}  // namespace host
