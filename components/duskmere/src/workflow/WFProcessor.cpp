#include "WFProcessor.h"

#include "RunThreads.h"
#include "StepRunner.h"
#include "WFEvents.h"

namespace duskmere::workflow {
namespace {

bool Active(LONG state) { return state >= DM::DM_WFS_ACTIVE && state <= DM::DM_WFS_PAUSING; }

}  // namespace

WFProcessor::WFProcessor()
    : m_settled(CreateEventW(nullptr, TRUE, TRUE, nullptr)), m_finished(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

WFProcessor::~WFProcessor() {
  {
    std::lock_guard guard(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) {
    if (OnRunThread()) {
      RunThreads::Keep(*m_run, std::move(m_thread));  // the run's last reference went on its own thread
    } else {
      m_thread.join();
      RunThreads::Forget(m_run);
    }
  }
  if (m_settled) CloseHandle(m_settled);
  if (m_finished) CloseHandle(m_finished);
}

STDMETHODIMP WFProcessor::Init(DM::IP<DM::IDuskmere> environment, DM::IP<DM::IDMWFDescription> description) {
  if (FAILED(environment.resolve()) || FAILED(description.resolve())) return E_INVALIDARG;
  if (!WFDescription::From(description.get())) return E_INVALIDARG;
  if (!m_settled || !m_finished) return E_OUTOFMEMORY;
  DM::IP<IWFManager> manager;
  HRESULT hr = WFManager::For(environment.get(), manager);
  if (FAILED(hr)) return hr;
  std::lock_guard guard(m_lock);
  if (m_thread.joinable()) return E_UNEXPECTED;
  m_environment = environment;
  m_description = description;
  m_manager = manager;
  return S_OK;
}

STDMETHODIMP WFProcessor::SetProcMode(LONG mode) {
  if (mode < 1 || mode > 4) return E_INVALIDARG;
  std::lock_guard guard(m_lock);
  m_mode = mode;
  return S_OK;
}

STDMETHODIMP WFProcessor::Start() {
  std::unique_lock guard(m_lock);
  if (!m_description) return E_UNEXPECTED;
  if (m_state == DM::DM_WFS_PAUSED) {  // a paused run goes on
    m_pause = false;
    m_state = DM::DM_WFS_ACTIVE;
    ResetEvent(m_settled);
    guard.unlock();
    Manager()->SetExecState(DM::DM_WFS_ACTIVE);
    RaiseState(DM::DM_WFS_PAUSED, DM::DM_WFS_ACTIVE);
    m_changed.notify_all();
    return S_OK;
  }
  if (m_thread.joinable() || m_state != DM::DM_WFS_IDLE) return E_UNEXPECTED;  // one run per processor
  m_state = DM::DM_WFS_ACTIVE;
  m_pause = m_stop = false;
  ResetEvent(m_settled);
  Manager()->SetExecState(DM::DM_WFS_ACTIVE);
  AddRef();  // the run holds the processor until it ends
  try {
    m_run = RunThreads::Begin();
    if (!m_run) throw std::bad_alloc();
    m_thread = std::thread([this, run = m_run] {
      RunThreads::Started(*run);
      // The run calls event sinks, some of them marshalled: the thread joins the
      // multi-threaded apartment for its length.
      HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      Run();
      if (SUCCEEDED(joined)) CoUninitialize();
      SetEvent(m_finished);
      Release();
      RunThreads::Ended(*run);
    });
  } catch (...) {
    if (m_run) RunThreads::Forget(m_run);
    m_state = DM::DM_WFS_IDLE;
    SetEvent(m_settled);
    Release();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void WFProcessor::Run() {
  auto* description = WFDescription::From(m_description.get());
  auto begin = WFEvents::Make("WFProc", "WFProcBegin");
  RaiseState(DM::DM_WFS_READY, DM::DM_WFS_ACTIVE);
  WFEvents::Raise(m_environment.get(), begin);
  Manager()->ClearPages();
  Manager()->ClearTags();  // the previous run's tags stay readable until this one begins
  StepRunner runner(*this, *description);
  HRESULT hr = runner.Run();
  description->SetState(DM::DM_WFD_PROCESSED);
  bool stopped;
  LONG last;
  {
    std::lock_guard guard(m_lock);
    stopped = m_stop || runner.Stopped();
    m_result = hr;
    last = m_state;
  }
  // The state the run ends in is announced before "WFProcEnd", which comes last; the run
  // counts as active until that event has been delivered.
  const LONG final = stopped ? DM::DM_WFS_STOPPED : DM::DM_WFS_FINISHED;
  RaiseState(last, final);
  auto end = WFEvents::Make("WFProc", "WFProcEnd");
  end.Set("result", static_cast<LONG>(hr));
  WFEvents::Raise(m_environment.get(), end);
  {
    std::lock_guard guard(m_lock);
    m_state = final;
  }
  Manager()->SetExecState(final);
  Manager()->ClearPages();
  SetEvent(m_settled);
}

LONG WFProcessor::Mode() {
  std::lock_guard guard(m_lock);
  return m_mode;
}

bool WFProcessor::StopAsked() {
  std::lock_guard guard(m_lock);
  return m_stop;
}

bool WFProcessor::Checkpoint() {
  std::unique_lock guard(m_lock);
  if (m_stop) return false;
  if (!m_pause) return true;
  m_state = DM::DM_WFS_PAUSED;
  guard.unlock();
  Manager()->SetExecState(DM::DM_WFS_PAUSED);
  // Settled before the state is announced: a sink may resume the run from the announcement,
  // and the resumption's reset must come after.
  SetEvent(m_settled);
  RaiseState(DM::DM_WFS_PAUSING, DM::DM_WFS_PAUSED);
  guard.lock();
  m_changed.wait(guard, [this] { return m_stop || !m_pause; });
  return !m_stop;
}

STDMETHODIMP WFProcessor::Wait(LONG, DWORD milliseconds) {
  {
    std::lock_guard guard(m_lock);
    if (!m_thread.joinable() || OnRunThread()) return m_result;  // never waits on its own thread
  }
  DWORD index = 0;
  HANDLE settled = m_settled;
  HRESULT hr = CoWaitForMultipleHandles(0, milliseconds, 1, &settled, &index);
  if (FAILED(hr)) return hr;
  std::lock_guard guard(m_lock);
  return Active(m_state) && m_state != DM::DM_WFS_PAUSED ? RPC_S_CALLPENDING : m_result;
}

void WFProcessor::RaiseState(LONG old, LONG now) {
  auto state = WFEvents::Make("WFProc", "WFState");
  state.Set("wfos", old).Set("wfns", now);
  WFEvents::Raise(m_environment.get(), state);
}

STDMETHODIMP WFProcessor::Command(LONG command) {
  LONG old = DM::DM_WFS_IDLE;
  {
    std::lock_guard guard(m_lock);
    old = m_state;
    if (!Active(m_state) && m_state != DM::DM_WFS_PAUSED) return static_cast<HRESULT>(0x8004DD07u);
    if (command == 1) {
      if (m_state == DM::DM_WFS_PAUSED) return S_OK;
      m_pause = true;
      m_state = DM::DM_WFS_PAUSING;
    } else if (command == 2) {
      m_stop = true;
      m_state = DM::DM_WFS_CANCELLING;
    } else {
      return E_INVALIDARG;
    }
    if (m_state == DM::DM_WFS_CANCELLING) ResetEvent(m_settled);
  }
  const LONG now = command == 1 ? DM::DM_WFS_PAUSING : DM::DM_WFS_CANCELLING;
  Manager()->SetExecState(now);
  if (old != now) RaiseState(old, now);
  m_changed.notify_all();
  return S_OK;
}

STDMETHODIMP WFProcessor::GetExecState(LONG* state) {
  if (!state) return E_POINTER;
  std::lock_guard guard(m_lock);
  *state = m_state;
  return S_OK;
}

STDMETHODIMP WFProcessor::Shutdown() {
  std::thread running;
  std::shared_ptr<RunThreads::Run> run;
  {
    std::lock_guard guard(m_lock);
    m_stop = true;
    if (m_thread.joinable() && !OnRunThread()) {
      running = std::move(m_thread);
      run = m_run;
    }
  }
  m_changed.notify_all();
  if (running.joinable()) {
    // The run's last events may be marshalled to this very thread: wait for them while
    // dispatching its messages, then join.
    DWORD index = 0;
    HANDLE finished = m_finished;
    CoWaitForMultipleHandles(0, INFINITE, 1, &finished, &index);
    running.join();
    RunThreads::Forget(run);
  }
  return S_OK;
}

STDMETHODIMP WFProcessor::Uninit() {
  DM::IP<DM::IDMWFDescription> description;
  DM::IP<DM::IDuskmere> environment;
  std::lock_guard guard(m_lock);
  // On the run's own thread (its last client let go from inside an event) the run still
  // works on the description and the environment: they go with the processor.
  if (m_thread.joinable() && OnRunThread()) return S_OK;
  if (m_thread.joinable()) return E_UNEXPECTED;  // Shutdown first
  description = m_description;
  environment = m_environment;
  m_description.clear();
  m_environment.clear();
  return S_OK;
}

}  // namespace duskmere::workflow
