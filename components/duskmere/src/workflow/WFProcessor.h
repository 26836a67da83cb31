// The processor of one run: a thread of its own that runs the description's steps and
// raises the run's events on it. Pause and stop take effect at the next page boundary.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "../ComObject.h"
#include "RunThreads.h"
#include "WFDescription.h"
#include "WFManager.h"

namespace duskmere::workflow {

class WFProcessor final : public TComObject<DM::IDMWFProcessor> {
 public:
  using Interface = DM::IDMWFProcessor;
  WFProcessor();
  ~WFProcessor() override;

  STDMETHODIMP Init(DM::IP<DM::IDuskmere> environment, DM::IP<DM::IDMWFDescription> description) override;
  STDMETHODIMP SetProcMode(LONG mode) override;
  STDMETHODIMP Start() override;
  STDMETHODIMP Wait(LONG reserved, DWORD milliseconds) override;
  STDMETHODIMP Command(LONG command) override;
  STDMETHODIMP GetExecState(LONG* state) override;
  STDMETHODIMP Shutdown() override;
  STDMETHODIMP Uninit() override;

  // Called by the steps between pages: waits while paused; false when the run is to stop.
  bool Checkpoint();
  // True once the run has been told to stop (for work that polls within a page).
  bool StopAsked();
  // The processing mode (1 flat, 2 real, 3 linear, 4).
  LONG Mode();
  DM::IDuskmere* Environment() const { return m_environment.get(); }
  WFManager* Manager() const { return WFManager::Of(m_manager); }

 private:
  // Raises ("WFProc", "WFState") for a change of the run's state, on the calling thread.
  void RaiseState(LONG old, LONG now);
  void Run();
  bool OnRunThread() const { return m_thread.get_id() == std::this_thread::get_id(); }

  std::mutex m_lock;
  std::condition_variable m_changed;
  HANDLE m_settled = nullptr;  // set while the run is over or paused (what Wait waits for)
  HANDLE m_finished = nullptr;  // set when the run's thread has raised its last event
  std::thread m_thread;
  std::shared_ptr<RunThreads::Run> m_run;  // the run's thread as the engine's stop waits for it
  DM::IP<DM::IDuskmere> m_environment;
  DM::IP<DM::IDMWFDescription> m_description;
  DM::IP<IWFManager> m_manager;
  LONG m_mode = 2;
  LONG m_state = DM::DM_WFS_IDLE;
  bool m_pause = false;
  bool m_stop = false;
  HRESULT m_result = S_OK;
};

}  // namespace duskmere::workflow
