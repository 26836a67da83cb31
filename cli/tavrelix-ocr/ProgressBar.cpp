/*
 * Keeps one terminal line current by redrawing it from running totals. The constructor draws the
 * empty bar, FileDone adds a finished file and redraws, and the destructor ends the line.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <cstdio>

namespace ocr {

ProgressBar::ProgressBar(size_t files, bool enabled) : m_files(files), m_enabled(enabled && isatty(STDERR_FILENO)) {
  if (m_enabled) Draw();
}

ProgressBar::~ProgressBar() {
  if (m_enabled) std::fputs("\n", stderr);
}

void ProgressBar::FileDone(LONG pages) {
  // Held through Draw as well, so totals and output from several threads do not mix.
  std::lock_guard<std::mutex> hold(m_lock);
  ++m_done;
  m_pages += pages;
  if (m_enabled) Draw();
}

void ProgressBar::Draw() {
  constexpr int kWidth = 30;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  const double share = m_files ? static_cast<double>(m_done) / static_cast<double>(m_files) : 1.0;
  const int filled = static_cast<int>(share * kWidth);
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  // Files left are taken to cost the average so far: 3 of 12 done in 6 s gives 6 / 3 * 9 = 18 s.
  const double remaining = m_done ? elapsed / static_cast<double>(m_done) * static_cast<double>(m_files - m_done) : 0;
  std::fprintf(stderr, "\r[%s] %zu/%zu files, %d pages, %.1f s elapsed, %.1f s left ", bar, m_done, m_files,
               m_pages, elapsed, remaining);
  std::fflush(stderr);
}

}  // namespace ocr
