// An environment's event manager: handlers registered by name with their (sender, event)
// rows, and delivery of raised events on the raising thread.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ComObject.h"

namespace duskmere {

class EventManager final : public TComObject<DM::IDMEventManager> {
 public:
  using Interface = DM::IDMEventManager;
  ~EventManager() override;

  STDMETHODIMP CreateEvent(const char* sender, const char* name, DM::IP<DM::_IDMEvent>* event) override;
  STDMETHODIMP RaiseEvent(DM::IP<DM::_IDMEvent> event) override;
  STDMETHODIMP IsRegistered(const char* name) override;
  STDMETHODIMP RegisterEventHandler(const char* name, DM::IP<DM::_IDMEventHandler> handler) override;
  STDMETHODIMP ReleaseEventHandler(const char* name) override;

  // Releases every handler (waiting for their running deliveries), as the environment's Uninit.
  void ReleaseAll();

 private:
  struct Row {
    std::string sender;
    std::string event;
    void* row;
  };
  struct Registration {
    std::string name;
    DM::IP<DM::_IDMEventHandler> handler;
    std::vector<Row> rows;
    bool released = false;
    std::vector<std::thread::id> deliveringOn;  // one entry per delivery running
  };
  using RegistrationPtr = std::shared_ptr<Registration>;
  struct Match {
    RegistrationPtr registration;
    void* row;
  };

  static HRESULT ReadRows(DM::_IDMEventHandler* handler, std::vector<Row>& rows);
  std::vector<Match> Matches(const char* sender, const char* event);
  void Deliver(const Match& match, const DM::IP<DM::_IDMEvent>& event, const char* name);
  // Marks the registration released and waits, with the lock held by lock, until only
  // deliveries of the calling thread are still running for it; returns its handler.
  DM::IP<DM::_IDMEventHandler> Retire(std::unique_lock<std::mutex>& lock, Registration& registration);

  std::mutex m_lock;
  std::condition_variable m_deliveryEnded;
  std::vector<RegistrationPtr> m_registrations;
};

}  // namespace duskmere
