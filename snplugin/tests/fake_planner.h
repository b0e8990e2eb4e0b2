#pragma once
// A scripted Planner on a private bus: it owns Orrelin.Planner, serves /Planner from a thread
// of its own and keeps a small plan. Any member or property can be told to answer with an
// error or a value of another type instead.

#include <systemd/sd-bus.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvo::lumisk::testing {

class FakePlanner {
 public:
  struct Row {
    std::string Name;  ///< UTF-8
    double StartJd = 0;
    double Hours = 0;
  };
  /// What a member answers instead of its own result.
  struct Answer {
    std::string ErrorName;  ///< an error reply when set
    std::string ErrorMessage;
    char Type = 0;  ///< else a reply of this type: 's', 'd', 'b', 'n', 'i'
    std::string Text;
    double Number = 0;
  };

  /// Connects to `address` and owns the name; Serving() is false when that failed.
  explicit FakePlanner(const std::string& address);
  ~FakePlanner();
  bool Serving() const { return serving_; }

  // Everything below is guarded; use from the test thread.
  void SetAnswer(const std::string& member, const Answer& answer);
  void ClearAnswer(const std::string& member);
  /// The next call of `member` is answered only after `ms` milliseconds (the planner is busy
  /// with a question on its screen); nothing else is served meanwhile.
  void StallNext(const std::string& member, int ms);
  void SetStrict(bool strict);
  void AddRow(const Row& row);
  /// Each call as "Get X", "Set X=value", "name(0)", "AddObject(name,ra,dec,...)".
  std::vector<std::string> Calls();
  std::vector<Row> Rows();
  /// How many different clients called.
  std::size_t ClientCount();

 private:
  int Handle(sd_bus_message* m);
  int Reply(sd_bus_message* m, const std::string& member, const std::string& log);

  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  bool serving_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> stalls_;
  std::vector<std::string> calls_;
  std::vector<Row> rows_;
  std::vector<std::string> clients_;
  bool strict_ = true;
  int lastChanged_ = -1;
};

}  // namespace korvo::lumisk::testing
