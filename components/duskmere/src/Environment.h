// The hub's root object: an environment with its parameters and its event manager.
#pragma once

#include <mutex>
#include <string>

#include "ComObject.h"

namespace duskmere {

class DLMManager;
class EventManager;
class Params;

class Environment final : public TComObject<DM::IDuskmere> {
 public:
  using Interface = DM::IDuskmere;
  Environment();
  ~Environment() override;

  // A new environment answering riid (E_OUTOFMEMORY when its parts cannot be made).
  static HRESULT Create(REFIID riid, void** ppv);

  // False when the environment's parts could not be made.
  bool IsComplete() const { return m_events && m_params && m_dlm; }

  STDMETHODIMP Init(const OLECHAR* folder) override;
  STDMETHODIMP Uninit() override;
  STDMETHODIMP GetEventManager(DM::IP<DM::IDMEventManager>* manager) override;
  STDMETHODIMP GetDLMManager(DM::IP<DM::IDMDLMManager>* manager) override;
  STDMETHODIMP GetParams(DM::IP<DM::IParams>* params) override;

 private:
  std::mutex m_lock;
  std::u16string m_folder;
  EventManager* m_events;  // counted
  Params* m_params;        // counted
  DLMManager* m_dlm;       // counted
};

}  // namespace duskmere
