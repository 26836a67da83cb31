// One raised hub event: sender, name and named values.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ComObject.h"

namespace duskmere {

class Event final : public TComObject<DM::_IDMEvent> {
 public:
  using Interface = DM::_IDMEvent;
  // Both texts are copied and must not be null, which EventManager::CreateEvent checks.
  Event(const char* sender, const char* name) : m_sender(sender), m_name(name) {}

  const std::string& Sender() const { return m_sender; }
  const std::string& Name() const { return m_name; }

  STDMETHODIMP GetSender(const char** sender) override;
  STDMETHODIMP GetName(const char** name) override;
  STDMETHODIMP GetParam(const char* name, DM::IP<DM::ICVVar>* value) override;
  STDMETHODIMP GetParamForWrite(const char* name, DM::IP<DM::ICVVar>* value) override;
  STDMETHODIMP GetParamCount(LONG* count) override;
  STDMETHODIMP GetParamName(LONG index, const char** name) override;
  STDMETHODIMP KeepForPost() override;
  STDMETHODIMP GetParams(DM::IP<DM::ICVC_Map>* values) override;

 private:
  // Constant after construction, so sender and name are read without the lock.
  const std::string m_sender;
  const std::string m_name;
  // Guards m_values, since handlers and raisers may use the event on different threads.
  std::mutex m_lock;
  // Names are unique: GetParamForWrite is the only place that adds one, and it searches again
  // under the lock first.
  std::vector<std::pair<std::string, DM::IP<DM::ICVVar>>> m_values;  // in the order added
};

}  // namespace duskmere
