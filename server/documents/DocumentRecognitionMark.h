// CKitDocument::RecognitionMark: the document's recognition-running mark held for the life
// of an operation.
#pragma once

#include "Document.h"

// Sets the recognition-running mark for the life of an operation; only the call that set it
// clears it, so an operation that overlaps another one leaves the other's mark alone.
class CKitDocument::RecognitionMark {
 public:
  explicit RecognitionMark(std::atomic<bool>& mark) : m_mark(mark), m_mine(!mark.exchange(true)) {}
  ~RecognitionMark() {
    if (m_mine) m_mark.store(false);
  }
  RecognitionMark(const RecognitionMark&) = delete;
  RecognitionMark& operator=(const RecognitionMark&) = delete;

 private:
  std::atomic<bool>& m_mark;
  const bool m_mine;
};
