// A number kept per settings collection outside the setting store (the direct text format):
// 0 until set, and again once the collection is deleted.
#pragma once

#include <map>
#include <mutex>

namespace quenbase {

class SessionNumbers {
 public:
  static SessionNumbers& DirectTextFormat();
  int Get(int sid);
  void Set(int sid, int value);
  // Every number of a deleted collection, or (engine stop) of every collection, forgotten.
  static void Forget(int sid);
  static void ForgetAll();

 private:
  std::mutex m_lock;
  std::map<int, int> m_values;
};

}  // namespace quenbase
